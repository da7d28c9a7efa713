#include "operations/RecoveryLeftovers.h"

#include <QSet>
#include <mutex>

namespace sorvandel::RecoveryLeftovers {

namespace {

struct Pending {
    std::mutex lock;
    QSet<QString> folders;
};

Pending& pending() {
    static auto* notes = new Pending; // posted by listing workers until the process ends
    return *notes;
}

} // namespace

void post(const QString& folder) {
    Pending& notes = pending();
    const std::lock_guard guard(notes.lock);
    notes.folders.insert(folder);
}

std::optional<QString> take(const QString& folder) {
    Pending& notes = pending();
    const std::lock_guard guard(notes.lock);
    if (!notes.folders.remove(folder))
        return std::nullopt;
    return message();
}

QString message() {
    return QStringLiteral(u"中断された操作の途中の項目が、このフォルダに隠しファイルとして残っています。"
                          u"ほかのユーザーも書き込めるフォルダなので、自動では削除していません。"
                          u"中身を確かめて、不要なら削除してください。");
}

} // namespace sorvandel::RecoveryLeftovers
