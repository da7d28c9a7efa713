#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "cloud/OneDriveAccountIdentity.h"

namespace sorvandel {

// A checked place to write one folder's colour: the web page of its parent, the personal site and the
// folder's server path, and the account that must be signed in.
struct OneDriveColorWriteTarget {
    QUrl pageURL;
    QString sitePath;   // "/personal/" + the site name
    QString folderPath; // the page's "id" value unchanged, "/", the folder name
    std::optional<OneDriveAccountIdentity> account;

    // A target, or nothing when the page is not an https OneDrive page with a personal "id" path, the
    // folder name is not a single name, or the page's host does not fit the account's kind.
    static std::optional<OneDriveColorWriteTarget>
    make(const QUrl& pageURL, const QString& folderName,
         const std::optional<OneDriveAccountIdentity>& account);

    friend bool operator==(const OneDriveColorWriteTarget&, const OneDriveColorWriteTarget&) = default;
};

} // namespace sorvandel
