#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace sorvandel {

// One account signed in to the OneDrive sync client, as its account property lists record it.
struct OneDriveAccountIdentity {
    QString id;                         // "personal"|"business", "|", tenant id, "|", client id; lower case
    QString email;                      // trimmed, lower case
    std::optional<QString> consumerCID; // personal accounts only: the client id in lower case
    QString displayName;                // "個人用 — mail" or "<tenant name> — mail", mail as stored

    // The identity of the account entry stored under "AccountInfo_" + slot, or nothing when the entry
    // does not qualify ("Personal" or a slot starting with "Business", an e-mail address, a client id,
    // and for a business account a tenant id in UUID form).
    static std::optional<OneDriveAccountIdentity> make(const QString& slot, const QVariantMap& fields);

    friend bool operator==(const OneDriveAccountIdentity&, const OneDriveAccountIdentity&) = default;
};

} // namespace sorvandel
