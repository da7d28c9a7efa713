/*
 * Fills in history records and names them for the menus. Each factory sets `kind` and the fields
 * that kind uses and leaves the others at their defaults, so the defaulted equality is not
 * disturbed by fields that mean nothing for the kind. The finished operation is a member of
 * FileOperationHistoryEntry, whose actionName() reads it back by `kind`.
 */
#include "operations/FileOperationHistoryEntry.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

using OpKind = FileOperationHistoryOperation::Kind;

} // namespace

FileOperationHistoryOperation FileOperationHistoryOperation::rename(const QString& from, const QString& to) {
    FileOperationHistoryOperation op;
    op.kind = Kind::rename;
    op.from = from;
    op.to = to;
    return op;
}

FileOperationHistoryOperation FileOperationHistoryOperation::createEmptyFolder(const QString& at) {
    FileOperationHistoryOperation op;
    op.kind = Kind::createEmptyFolder;
    op.at = at;
    return op;
}

FileOperationHistoryOperation FileOperationHistoryOperation::createEmptyFile(const QString& at) {
    FileOperationHistoryOperation op;
    op.kind = Kind::createEmptyFile;
    op.at = at;
    return op;
}

// Keeps only the records whose key equals a transfer's source, compared as an exact string. With
// transfers from /t/files/a and /home/b and records for /t/files/a and /t/files/c, only the record
// of a is kept; a source without a record gets none.
FileOperationHistoryOperation
FileOperationHistoryOperation::move(const QList<FileOperationTransfer>& transfers,
                                    const QHash<QString, QByteArray>& trashRecords) {
    FileOperationHistoryOperation op;
    op.kind = Kind::move;
    op.transfers = transfers;
    for (const FileOperationTransfer& transfer : transfers) {
        if (const auto record = trashRecords.constFind(transfer.sourceURL); record != trashRecords.cend())
            op.trashRecords.insert(transfer.sourceURL, *record);
    }
    return op;
}

FileOperationHistoryOperation
FileOperationHistoryOperation::copy(const QList<FileOperationTransfer>& transfers,
                                    const QString& actionName) {
    FileOperationHistoryOperation op;
    op.kind = Kind::copy;
    op.transfers = transfers;
    op.actionName = actionName;
    return op;
}

FileOperationHistoryOperation
FileOperationHistoryOperation::trash(const QList<FileOperationTransfer>& transfers,
                                     const QSet<QString>& recoveryURLs) {
    FileOperationHistoryOperation op;
    op.kind = Kind::trash;
    op.transfers = transfers;
    op.recoveryURLs = recoveryURLs;
    return op;
}

FileOperationHistoryOperation
FileOperationHistoryOperation::batchRename(const QList<FileOperationTransfer>& transfers) {
    FileOperationHistoryOperation op;
    op.kind = Kind::batchRename;
    op.transfers = transfers;
    return op;
}

// A copy brings its own name, as two differently named actions are both recorded as Kind::copy;
// the other kinds have fixed texts.
QString FileOperationHistoryEntry::actionName() const {
    switch (operation.kind) {
    case OpKind::rename:
        return u"名前の変更"_s;
    case OpKind::createEmptyFolder:
        return u"新規フォルダ"_s;
    case OpKind::createEmptyFile:
        return u"新規ファイル"_s;
    case OpKind::move:
        return u"移動"_s;
    case OpKind::copy:
        return operation.actionName;
    case OpKind::trash:
        // A noun, as the menus put it before "を取り消す" and "をやり直す".
        return u"ゴミ箱への移動"_s;
    case OpKind::batchRename:
        return u"一括名前変更"_s;
    }
    // No enumerator gets here. The switch has no default, so a compiler can warn when a kind is
    // added without a name.
    return {};
}

} // namespace sorvandel
