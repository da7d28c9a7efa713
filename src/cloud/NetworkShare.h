#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "platform/AppError.h"

namespace sorvandel {

// A file server share: remembered by its address, and mounted or not.
//
// `remoteURL` is the share's address as URL text ("smb://server/Share"), kept as text because a typed
// host keeps its letter case until the address is brought into canonical form. A mounted share's folder
// is a local path, like every local item of the program.
struct NetworkShare {
    QString remoteURL;
    std::optional<QString> mountPath;
    QString name;

    bool isConnected() const { return mountPath.has_value(); }
    const QString& id() const { return remoteURL; }

    // {"remoteURL": text, "mountURL": file URL (only when mounted), "name": text}.
    QJsonObject toJson() const;
    // Strict: both texts required, "mountURL" optional but then a file URL.
    static Result<NetworkShare> fromJson(const QJsonObject& object);

    friend bool operator==(const NetworkShare&, const NetworkShare&) = default;
};

// Over remoteURL, then the presence and value of the mount path, then name.
size_t qHash(const NetworkShare& share, size_t seed = 0);

} // namespace sorvandel
