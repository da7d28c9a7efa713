/*
 * Hands an Office document in a synced shared library to its Office application by web address.
 * open() accepts or declines the file at once, from its path alone; an accepted file has its
 * address resolved on the pool, and finish() then runs on the application object's thread. A
 * missing address, a URI that cannot be made and a refused URI all end in the same alert, whose
 * second button runs the fallback.
 */
#include "OneDriveOfficeDocumentLauncher.h"

#include "cloud/OfficeDocumentURI.h"
#include "cloud/OneDriveOfficeDocumentURLResolver.h"
#include "cloud/OneDrivePathKeys.h"
#include "platform/AlertPresenter.h"
#include "platform/DesktopWords.h"
#include "platform/ThreadPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QtConcurrentRun>

namespace sorvandel::OneDriveOfficeDocumentLauncher {

using namespace Qt::StringLiterals;

namespace {

AlertRequest failureAlert() {
    return {u"Officeファイルをオンラインで開けませんでした"_s,
            u"OneDriveの同期完了を確認するか、Excelなどの「オンラインの場所」から開いてください。"
            u"ローカルで開く場合、自動保存が使えないことがあります。"_s,
            {u"キャンセル"_s, DesktopWords::openLikeFileManager}};
}

// Position, counted from zero, of the open button in failureAlert's list; reordering that list
// must change this number too.
constexpr int openLocallyButton = 1;

// Back on the main thread with the resolution's outcome: hand the URI over, or ask the user.
void finish(const QString& filePath, const std::optional<QUrl>& documentURL,
            const std::function<void()>& fallback, const DesktopURLHandler::Opener& openURL) {
    const auto uri = documentURL ? OfficeDocumentURI::make(*documentURL, filePath) : std::nullopt;
    if (uri && openURL(*uri))
        return;
    if (AlertPresenter::current().present(failureAlert()) == openLocallyButton && fallback)
        fallback();
}

} // namespace

Environment Environment::standard() {
    return {[home = QDir::homePath()](const QString& filePath) {
                return OneDriveOfficeDocumentURLResolver::url(filePath, home);
            },
            &DesktopURLHandler::open, ThreadPools::userInitiated()};
}

bool applies(const QString& filePath) {
    if (!QDir::isAbsolutePath(filePath) || !OfficeDocumentURI::scheme(filePath))
        return false;
    const auto container = OneDrivePathKeys::containerName(filePath);
    // A path may spell a character such as "ブ" as two code points, so the name is composed before
    // the prefix is compared.
    return container && container->normalized(QString::NormalizationForm_C).startsWith(sharedLibraryPrefix);
}

bool open(const QString& filePath, std::function<void()> fallback, Environment environment) {
    if (!applies(filePath))
        return false;
    QFuture<std::optional<QUrl>> resolved = QtConcurrent::run(
        environment.pool, [resolve = environment.resolve, filePath] { return resolve(filePath); });
    // The task above took its own copies of resolve and filePath, so openURL can be moved out of
    // environment here.
    resolved.then(QCoreApplication::instance(),
                  [filePath, fallback = std::move(fallback),
                   openURL = std::move(environment.openURL)](const std::optional<QUrl>& documentURL) {
                      finish(filePath, documentURL, fallback, openURL);
                  });
    return true;
}

} // namespace sorvandel::OneDriveOfficeDocumentLauncher
