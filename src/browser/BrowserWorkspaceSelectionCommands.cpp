// The services behind the commands that rename in batches, tag, archive, colour OneDrive folders and
// make cloud requests, with their defaults: the process-wide OneDrive colour service, writer and
// status cache, and the platform's cloud requests.

#include "BrowserWorkspaceModel.h"

#include "cloud/CloudStorageService.h"
#include "cloud/OneDriveFolderCloudStatusCache.h"
#include "cloud/OneDriveFolderColorService.h"
#include "cloud/OneDriveFolderColorWriter.h"

#include <QPointer>

namespace sorvandel {

void BrowserWorkspaceModel::setUpSelectionCommands() {
    Environment& environment = m_environment;
    if (!environment.batchRenameService)
        environment.batchRenameService = BatchRenameService();
    if (!environment.fileTagService)
        environment.fileTagService = FileTagService();
    if (!environment.archiveService)
        environment.archiveService = ArchiveService();
    if (!environment.oneDriveFolderMetadata) {
        environment.oneDriveFolderMetadata = [](const QString& path) {
            return OneDriveFolderColorService::shared().metadata(path);
        };
    }
    if (!environment.refreshOneDriveFolderColors) {
        environment.refreshOneDriveFolderColors = [](bool force) {
            OneDriveFolderColorService& service = OneDriveFolderColorService::shared();
            service.refresh(force);
            return service.revision();
        };
    }
    if (!environment.writeOneDriveFolderColor) {
        environment.writeOneDriveFolderColor = [](OneDriveFolderColor color, OneDriveColorWriteTarget target,
                                                  std::function<bool()> isEnabled) {
            return OneDriveFolderColorWriter::shared().setColor(color, std::move(target),
                                                                std::move(isEnabled));
        };
    }
    if (!environment.invalidateCloudStatus) {
        environment.invalidateCloudStatus = [](const QString& folder) {
            OneDriveFolderCloudStatusCache::shared()->invalidate(folder);
        };
    }
    if (!environment.requestCloudDownload)
        environment.requestCloudDownload = &CloudStorageService::requestDownload;
    if (!environment.requestCloudEviction)
        environment.requestCloudEviction = &CloudStorageService::requestEviction;

    // Opening a ZIP archive in a tab extracts it; the colour timer runs the periodic check. Tests may
    // replace either afterwards.
    QPointer<BrowserWorkspaceModel> self(this);
    m_zipOpenHandler = [self](const QString& archive) {
        if (!self)
            return;
        QCoro::Task<std::optional<QString>> extracting = self->itemCommands().extractZIP(archive);
        Q_UNUSED(extracting);
    };
    m_oneDriveColorRefreshHandler = [self] {
        if (self)
            self->refreshOneDriveColors();
    };
}

QString BrowserWorkspaceModel::homeDirectory() const {
    return m_environment.browser.homeDirectory ? m_environment.browser.homeDirectory()
                                               : QString::fromLocal8Bit(qgetenv("HOME"));
}

} // namespace sorvandel
