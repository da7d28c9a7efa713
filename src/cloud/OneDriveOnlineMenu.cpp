#include "OneDriveOnlineMenu.h"

#include "cloud/OneDriveFolderColorService.h"
#include "files/FileItem.h"
#include "platform/AlertPresenter.h"
#include "platform/ThreadPools.h"

#include <QAction>
#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrentRun>
#include <algorithm>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// One menu item's items. A child of its menu item, so it lives exactly as long as the item.
class OneDriveOnlineMenuAction final : public QObject {
public:
    OneDriveOnlineMenuAction(QStringList urls, OneDriveOnlineMenu::Environment environment, QObject* parent)
        : QObject(parent)
        , m_urls(std::move(urls))
        , m_environment(std::move(environment)) {}

    void run() const { OneDriveOnlineMenu::open(m_urls, m_environment); }

private:
    const QStringList m_urls;
    const OneDriveOnlineMenu::Environment m_environment;
};

void showNoAccountAlert() {
    AlertPresenter::current().present(
        {u"OneDriveのアカウントを特定できませんでした"_s,
         u"同じOneDriveアカウントの項目だけを選択してください。Mac版OneDriveの設定を読み取れない場合も開けません。"_s,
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
        paths, [](const QString& path) { return FileItem::oneDriveContainerName(path).has_value(); });
}

QAction* OneDriveOnlineMenu::make(const QStringList& paths, QObject* parent, Environment environment) {
    if (!applies(paths))
        return nullptr;
    auto* item = new QAction(u"オンラインで開く"_s, parent);
    item->setObjectName(u"openOneDriveOnline"_s);
    item->setToolTip(u"このアカウントのOneDrive「マイファイル」をブラウザで開きます。"_s);
    auto* action = new OneDriveOnlineMenuAction(paths, std::move(environment), item);
    QObject::connect(item, &QAction::triggered, action, [action] { action->run(); });
    return item;
}

void OneDriveOnlineMenu::open(const QStringList& paths, Environment environment) {
    OneDriveFolderColorService* service = environment.service;
    QFuture<std::optional<QUrl>> found = QtConcurrent::run(environment.pool, [service, paths] {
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
