#pragma once

#include <QUuid>

#include "cloud/OneDriveAccountIdentity.h"
#include "platform/DefaultsStore.h"

namespace sorvandel {

// Remembers, per OneDrive account, the identifier of the web profile that holds the account's sign-in,
// so that every write for an account reuses its sign-in and two accounts never share one. Stored in the
// standard defaults under "OneDriveAuthenticationProfiles.v1" (account id -> upper-case UUID text),
// whatever suite the rest of the program uses. Main thread only.
class OneDriveAuthenticationProfiles {
public:
    static OneDriveAuthenticationProfiles& shared();

    explicit OneDriveAuthenticationProfiles(DefaultsStore& defaults)
        : m_defaults(defaults) {}

    // The account's profile identifier; a missing, unreadable, all-zero or shared one is replaced by a
    // fresh UUID, which is stored at once.
    QUuid identifier(const OneDriveAccountIdentity& account);

    static QString key() { return QStringLiteral("OneDriveAuthenticationProfiles.v1"); }

private:
    DefaultsStore& m_defaults;
};

} // namespace sorvandel
