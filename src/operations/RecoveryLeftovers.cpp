/*
 * Keeps one process-wide table of notes per folder, guarded by a mutex. post() adds a note unless
 * that folder already holds the same text; take() removes the folder's whole list and returns it
 * joined, so a note posted again later is handed out again.
 */
#include "operations/RecoveryLeftovers.h"

#include <QHash>
#include <QStringList>
#include <mutex>

namespace sorvandel::RecoveryLeftovers {

namespace {

struct Pending {
    std::mutex lock;
    QHash<QString, QStringList> notes; // by folder, each note once
};

Pending& pending() {
    // Never deleted, so a worker still posting during static destruction finds a live mutex and
    // table.
    static auto* notes = new Pending; // posted by listing workers until the process ends
    return *notes;
}

} // namespace

void post(const QString& folder) {
    post(folder, message());
}

void post(const QString& folder, const QString& note) {
    Pending& pendingNotes = pending();
    const std::lock_guard guard(pendingNotes.lock);
    QStringList& notes = pendingNotes.notes[folder];
    if (!notes.contains(note))
        notes.append(note);
}

std::optional<QString> take(const QString& folder) {
    Pending& pendingNotes = pending();
    const std::lock_guard guard(pendingNotes.lock);
    const QStringList notes = pendingNotes.notes.take(folder);
    if (notes.isEmpty())
        return std::nullopt;
    return notes.join(u'\n');
}

QString message() {
    return QStringLiteral(
        u"中断された操作の途中の項目が、このフォルダに隠しファイルとして残っています。"
        u"中断されたときにほかのユーザーも書き込めるフォルダだったため、自動では削除していません。"
        u"中身を確かめて、不要なら削除してください。");
}

} // namespace sorvandel::RecoveryLeftovers
