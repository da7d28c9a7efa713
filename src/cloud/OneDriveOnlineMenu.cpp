/*
 * Offers and runs the command that opens an account's web page for the selected paths. item()
 * describes the command only when a path lies in a container, and its trigger calls open(). There
 * a pool task refreshes the service and looks up the page, and a continuation on the application
 * object's thread asks the browser or shows one of two alerts.
 */
#include "OneDriveOnlineMenu.h"

#include "cloud/OneDriveFolderColorService.h"
#include "cloud/OneDrivePathKeys.h"
#include "platform/AlertPresenter.h"
#include "platform/ThreadPools.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrentRun>
#include <algorithm>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

void showNoAccountAlert() {
    AlertPresenter::current().present(
        {u"OneDriveのアカウントを特定できませんでした"_s,
         u"同じOneDriveアカウントの項目だけを選択してください。OneDriveの設定を読み取れない場合も開けません。"_s,
         {}});
}

void showNoBrowserAlert() {
    AlertPresenter::current().present(
        {u"ブラウザを開けませんでした"_s, u"既定のWebブラウザの設定を確認してください。"_s, {}});
}

} // namespace

OneDriveOnlineMenu::Environment OneDriveOnlineMenu::Environment::standard() {
    return {&OneDriveFolderColorService::shared(), &DesktopURLHandler::open, ThreadPools::utility()};
}

bool OneDriveOnlineMenu::applies(const QStringList& paths) {
    return std::ranges::any_of(
        paths, [](const QString& path) { return OneDrivePathKeys::containerName(path).has_value(); });
}

std::optional<OneDriveOnlineMenu::Item> OneDriveOnlineMenu::item(const QStringList& paths,
                                                                 Environment environment) {
    if (!applies(paths))
        return std::nullopt;
    // open takes the environment by value, so running the trigger copies the captured one and
    // leaves it whole for another run.
    return Item{u"オンラインで開く"_s, u"このアカウントのOneDrive「マイファイル」をブラウザで開きます。"_s,
                u"openOneDriveOnline"_s, true,
                [paths, environment = std::move(environment)] { open(paths, environment); }};
}

void OneDriveOnlineMenu::open(const QStringList& paths, Environment environment) {
    OneDriveFolderColorService* service = environment.service;
    QFuture<std::optional<QUrl>> found = QtConcurrent::run(environment.pool, [service, paths] {
        // The refresh comes first in the same task, so the look-up cannot run ahead of it. The
        // service is held by a bare pointer and must stay alive until both are done.
        service->refresh(true);
        return service->myFilesURL(paths);
    });
    found.then(QCoreApplication::instance(),
               [openURL = std::move(environment.openURL)](const std::optional<QUrl>& page) {
                   if (!page)
                       showNoAccountAlert();
                   else if (!openURL(*page))
                       showNoBrowserAlert();
               });
}

} // namespace sorvandel
