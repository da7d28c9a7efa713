#pragma once

#include "views/FileListModel.h"

#include <QImage>

namespace sorvandel::testing {

// Lazy services that answer at once with a blank icon and nothing pending, so that no icon loads in
// the background while a test ends.
inline FileListLazyServices instantLazyServices() {
    FileListLazyServices services;
    services.icon = [](const QString&, bool, const std::optional<QDateTime>&, QSizeF size,
                       SharedFileIconCache::Completion) {
        QImage blank((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::darkGray);
        return FileIconLoad{{blank, size}, nullptr};
    };
    services.packageSize = [](const QString&, const std::optional<QDateTime>&,
                              AppBundleSizeCache::Completion) {
        return AppBundleSizeCache::SizeLoad{std::nullopt, nullptr};
    };
    services.cloudStatus = [](const QString&, const std::optional<QDateTime>&,
                              OneDriveFolderCloudStatusCache::Completion) {
        return OneDriveFolderCloudStatusCache::StatusLoad{false, nullptr};
    };
    return services;
}

} // namespace sorvandel::testing
