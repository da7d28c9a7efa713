// OneDrive folder colours: writing one colour to the selected folders through the colour writer's
// signed-in web page, folder after folder, and the 3-second check that reloads the tabs showing cloud
// content when the sync client's data changed, whoever changed it.

#include "BrowserWorkspaceModel.h"

#include "browser/FileOperationBatchIssue.h"
#include "browser/OneDriveColorEditing.h"
#include "cloud/OneDriveFolderColorWriter.h"
#include "files/FileProviderLocationPolicy.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

// Writes one colour to the selected folders in turn, and separately polls for colour changes so
// that open tabs keep up. setOneDriveFolderColor collects a success, failure or skip for each
// folder, then refreshes the colour data on a worker thread, reloads the tab it started from and
// reports there. refreshOneDriveColors is the entry to the periodic check: it holds back while
// transfers run or a check is in progress, then hands over to checkOneDriveColors. That coroutine
// compares the revision the refresh returns with m_oneDriveColorRevision and reloads the tabs that
// pass showsOneDriveContent. Both coroutines test a QPointer after each wait, because the model
// may be destroyed meanwhile.
QCoro::Task<bool> BrowserWorkspaceModel::setOneDriveFolderColor(OneDriveFolderColor color) {
    const QList<FileItem> items = selectedItems();
    if (m_transfers->isBusy() || !m_preferences->usesOneDriveSignIn() ||
        !OneDriveColorEditing::canEdit(items, m_environment.oneDriveFolderMetadata))
        co_return false;
    QPointer<BrowserWorkspaceModel> self(this);
    // Held across the waits below, so the reload and the report go to the tab the command came
    // from, even if another tab is selected meanwhile.
    const TabPointer tab = m_browserTabs->selectedTab();
    m_fileOperationActivity->begin(u"OneDriveのフォルダーの色を保存中…"_s);

    QPointer<AppPreferences> preferences(m_preferences);
    // Captures the preferences through a QPointer and not the model, since the writer receives a
    // copy of the callback. It is asked again before each folder, so switching the sign-in off
    // midway stops the rest.
    const std::function<bool()> isEnabled = [preferences] {
        return preferences && preferences->usesOneDriveSignIn();
    };
    FileOperationBatchResult result;
    // The folders left as they were because the user cancelled the sign-in: no failure.
    qsizetype leftByCancel = 0;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const FileItem& item = items.at(index);
        Result<void> written;
        if (!isEnabled()) {
            written = std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::readOnly));
        } else {
            const std::optional<OneDriveFolderMetadata> metadata =
                m_environment.oneDriveFolderMetadata(item.url);
            std::optional<OneDriveColorWriteTarget> target;
            // A folder without an editor URL or an account has no target and fails as unavailable.
            // That error does not end the loop, so the next folder is still tried.
            if (metadata && metadata->editorURL && metadata->account)
                target = OneDriveColorWriteTarget::make(*metadata->editorURL, PathCodec::fileName(item.url),
                                                        metadata->account);
            if (!target) {
                written =
                    std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::unavailable));
            } else {
                const QString accountName = target->account ? target->account->displayName : QString();
                m_fileOperationActivity->setStatusText(u"OneDriveの色を保存中（"_s + accountName + u"）…"_s);
                QCoro::Task<Result<void>> writing =
                    m_environment.writeOneDriveFolderColor(color, *target, isEnabled);
                written = co_await std::move(writing);
                if (!self)
                    co_return false;
            }
        }
        if (written) {
            result.succeededURLs.append(item.url);
            continue;
        }
        if (OneDriveColorWriteError::is(written.error(), OneDriveColorWriteError::cancelled)) {
            // The folder at which the sign-in was cancelled counts as left too: with 5 folders and
            // a cancel at index 2, leftByCancel is 3 and indices 2, 3 and 4 are listed as skipped.
            leftByCancel = items.size() - index;
            for (qsizetype later = index; later < items.size(); ++later)
                result.skippedURLs.append(items.at(later).url);
            break;
        }
        result.failures.append({item.url, written.error().description});
        // A refused sign-in would refuse every later folder the same way.
        if (OneDriveColorWriteError::is(written.error(), OneDriveColorWriteError::readOnly) ||
            OneDriveColorWriteError::is(written.error(), OneDriveColorWriteError::signInRefused)) {
            // Starts after the current folder, which is already among the failures: a refusal at
            // index 1 of 4 gives one failure and skips indices 2 and 3.
            for (qsizetype later = index + 1; later < items.size(); ++later)
                result.skippedURLs.append(items.at(later).url);
            break;
        }
    }

    // The callback is copied into the lambda so that the worker thread does not touch the model.
    // The revision returned here is not stored, so if it changed, the next periodic check still
    // sees a difference and reloads the other cloud tabs.
    QFuture<qint64> refreshed =
        QtConcurrent::run(ThreadPools::utility(),
                          [refresh = m_environment.refreshOneDriveFolderColors] { return refresh(true); });
    co_await refreshed;
    if (!self)
        co_return false;
    QCoro::Task<> reloaded = refreshTab(tab);
    co_await std::move(reloaded);
    if (!self)
        co_return false;
    // Failures take precedence: if one folder failed and a later one was cancelled, the error is
    // reported and the cancel note is not shown.
    if (!result.failures.isEmpty())
        tab->browser().reportError(
            FileOperationBatchIssue{u"OneDriveのフォルダーの色を保存"_s, result}.error());
    else if (leftByCancel > 0)
        tab->browser().setNoteMessage(cancelledColorNote(result.succeededURLs.size(), leftByCancel));
    m_fileOperationActivity->end();
    co_return result.failures.isEmpty() && leftByCancel == 0;
}

// With 2 coloured and 3 left the note has two sentences; with 0 coloured the first is omitted and
// the note speaks of the 3 alone.
QString BrowserWorkspaceModel::cancelledColorNote(qsizetype coloured, qsizetype left) {
    QString note;
    if (coloured > 0)
        note = u"%1項目のフォルダーの色を保存しました。"_s.arg(coloured);
    return note +
           u"OneDriveへのサインインをキャンセルしたため、%1項目のフォルダーの色は変更していません。"_s.arg(
               left);
}

// The location is tested first, so an empty folder inside a cloud mount still counts. Elsewhere a
// single item marked isInOneDrive is enough.
bool BrowserWorkspaceModel::showsOneDriveContent(const BrowserTab& tab) const {
    const BrowserModel& browser = tab.browser();
    if (FileProviderLocationPolicy::isCloudProviderMount(browser.currentURL(), homeDirectory()))
        return true;
    const QList<FileItem>& items = browser.items();
    return std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isInOneDrive; });
}

void BrowserWorkspaceModel::refreshOneDriveColors() {
    if (m_checkingOneDriveColors || m_transfers->isBusy())
        return;
    if (std::none_of(m_browserTabs->tabs().begin(), m_browserTabs->tabs().end(),
                     [this](const TabPointer& tab) { return showsOneDriveContent(*tab); }))
        return;
    // Set before the coroutine starts, so a timer tick that arrives during its waits returns at
    // the guard above.
    m_checkingOneDriveColors = true;
    QCoro::Task<> checking = checkOneDriveColors();
    // Dropping a QCoro task does not stop its coroutine; the check runs on and clears the flag
    // itself.
    Q_UNUSED(checking);
}

QCoro::Task<> BrowserWorkspaceModel::checkOneDriveColors() {
    QPointer<BrowserWorkspaceModel> self(this);
    QFuture<qint64> refreshed =
        QtConcurrent::run(ThreadPools::utility(),
                          [refresh = m_environment.refreshOneDriveFolderColors] { return refresh(false); });
    const qint64 revision = co_await refreshed;
    if (!self)
        co_return;
    // Compared for difference, not for order. The new value is stored before the reloads, so it
    // stands for what the tabs are about to show.
    if (revision != m_oneDriveColorRevision) {
        m_oneDriveColorRevision = revision;
        // A copy, because tabs can be opened or closed while a reload is awaited.
        const QList<TabPointer> open = m_browserTabs->tabs();
        for (const TabPointer& tab : open) {
            if (!showsOneDriveContent(*tab))
                continue;
            QCoro::Task<> reloaded = refreshTab(tab);
            co_await std::move(reloaded);
            if (!self)
                co_return;
        }
    }
    m_checkingOneDriveColors = false;
}

} // namespace sorvandel
