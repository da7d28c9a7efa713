/*
 * Turns a share into its JSON record and back, and hashes it. The mount path is held as a local
 * path but written as a file URL, so both directions convert it.
 */
#include "NetworkShare.h"

#include <QHashFunctions>
#include <QJsonValue>

#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

AppError invalid(const QString& reason) {
    AppError error = AppError::foundation(FoundationCode::fileReadCorruptFile, {});
    error.failureReason = reason;
    return error;
}

} // namespace

QJsonObject NetworkShare::toJson() const {
    QJsonObject object{{u"remoteURL"_s, remoteURL}, {u"name"_s, name}};
    // An unmounted share has no such key at all, which is how fromJson() tells the two cases
    // apart.
    if (mountPath)
        object.insert(u"mountURL"_s, PathCodec::fileUrlString(*mountPath));
    return object;
}

Result<NetworkShare> NetworkShare::fromJson(const QJsonObject& object) {
    const QJsonValue remote = object.value(u"remoteURL"_s);
    const QJsonValue name = object.value(u"name"_s);
    if (!remote.isString() || !name.isString())
        return fail(invalid(u"共有の記録に remoteURL と name がありません。"_s));
    NetworkShare share{remote.toString(), std::nullopt, name.toString()};
    const QJsonValue mount = object.value(u"mountURL"_s);
    // Only an absent key means unmounted. A null or a number is present, so it fails below instead
    // of quietly losing the mount.
    if (!mount.isUndefined()) {
        const auto path = mount.isString() ? PathCodec::pathFromFileUrl(mount.toString()) : std::nullopt;
        if (!path)
            return fail(invalid(u"共有のマウント先が file URL ではありません。"_s));
        share.mountPath = *path;
    }
    return share;
}

size_t qHash(const NetworkShare& share, size_t seed) {
    // The presence of the mount path is mixed in by itself, since an unmounted share has no path
    // to hash.
    seed = qHashMulti(seed, share.remoteURL, share.mountPath.has_value());
    if (share.mountPath)
        seed = qHash(*share.mountPath, seed);
    return qHash(share.name, seed);
}

} // namespace sorvandel
