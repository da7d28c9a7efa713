#include "operations/WorkNames.h"

#include <QByteArray>
#include <QStringView>
#include <unistd.h>

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString kRenameJournalSuffix = u".json"_s;
// Rename work names are always the engine's own hidden names: a journal never moves anything else out of
// the way.
const QString kRenameWorkMarker = u".sorvandel-"_s;

QString upperUuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString WorkNames::backupMarker() {
    return u".sorvandel-replacement-"_s;
}

QString WorkNames::journalMarker() {
    return u".sorvandel-replacement-transaction-"_s;
}

QString WorkNames::partialPrefix() {
    return u".sorvandel-partial-"_s;
}

QString WorkNames::partialTransferName(const QString& destinationName) {
    return PathCodec::boundedName(partialPrefix() + QString::number(::getpid()) + u'-' +
                                      upperUuidText(QUuid::createUuid()) + u'-',
                                  destinationName, {});
}

QString WorkNames::partialDestinationName(const QString& workName) {
    if (!workName.startsWith(partialPrefix()))
        return {};
    // The process id, then the UUID (which holds hyphens of its own), each followed by "-".
    const QString rest = workName.mid(partialPrefix().size());
    const qsizetype hyphen = rest.indexOf(u'-');
    if (hyphen <= 0)
        return {};
    constexpr qsizetype uuidLength = 36;
    if (rest.size() > hyphen + uuidLength + 2 && rest[hyphen + uuidLength + 1] == u'-' &&
        !QUuid::fromString(QStringView(rest).mid(hyphen + 1, uuidLength)).isNull())
        return rest.mid(hyphen + uuidLength + 2);
    const qsizetype next = rest.indexOf(u'-', hyphen + 1);
    return next < 0 ? QString() : rest.mid(next + 1);
}

QString WorkNames::archiveWorkPrefix() {
    return u".sorvandel-archive-"_s;
}

QString WorkNames::extractWorkPrefix() {
    return u".sorvandel-extract-"_s;
}

QStringList WorkNames::workItemPrefixes() {
    return {partialPrefix(), archiveWorkPrefix(), extractWorkPrefix()};
}

bool WorkNames::isReservedName(const QString& name) {
    return name.startsWith(u".sorvandel-"_s) || isWorkItemName(PathCodec::encode(name)) ||
           isRenameWorkName(name);
}

bool WorkNames::isWorkItemName(QByteArrayView nativeName) {
    // Every work item is hidden; a visible name holding a marker is the user's own.
    if (!nativeName.startsWith('.'))
        return false;
    if (isRenameJournalName(nativeName))
        return true;
    static const QByteArray prefixes[] = {partialPrefix().toUtf8(), archiveWorkPrefix().toUtf8(),
                                          extractWorkPrefix().toUtf8(),
                                          FileSystemCalls::removalFolderPrefix().toUtf8()};
    for (const QByteArray& prefix : prefixes) {
        if (nativeName.startsWith(prefix))
            return true;
    }
    // The journal marker begins with the backup marker, so this finds both.
    static const QByteArray marker = backupMarker().toUtf8();
    return nativeName.indexOf(marker) >= 0;
}

bool WorkNames::isRenameWorkName(const QString& name) {
    constexpr qsizetype uuidLength = 36;
    // A hidden name ending in ".sorvandel-", a word, "-" and a UUID, the old name before the marker or (as
    // earlier versions named them) none.
    const qsizetype at = name.lastIndexOf(kRenameWorkMarker);
    const qsizetype uuidAt = name.size() - uuidLength;
    if (!name.startsWith(u'.') || at < 0 || uuidAt - 1 <= at + kRenameWorkMarker.size() ||
        name.at(uuidAt - 1) != u'-' || QUuid::fromString(QStringView(name).sliced(uuidAt)).isNull())
        return false;
    // Work items of other kinds are never a plan's work name.
    return !isWorkItemName(PathCodec::encode(name));
}

QString WorkNames::renameJournalPrefix() {
    return u".sorvandel-rename-plan-"_s;
}

QString WorkNames::renameJournalName(const QUuid& identifier) {
    return renameJournalPrefix() + upperUuidText(identifier) + kRenameJournalSuffix;
}

bool WorkNames::isRenameJournalName(QByteArrayView nativeName) {
    static const QByteArray prefix = renameJournalPrefix().toUtf8();
    return nativeName.startsWith(prefix);
}

QUuid WorkNames::renameJournalIdentifier(const QString& name) {
    if (!name.startsWith(renameJournalPrefix()) || !name.endsWith(kRenameJournalSuffix))
        return {};
    const QUuid identifier = QUuid::fromString(
        QStringView(name).sliced(renameJournalPrefix().size()).chopped(kRenameJournalSuffix.size()));
    if (identifier.isNull() || name != renameJournalName(identifier))
        return {};
    return identifier;
}

} // namespace sorvandel
