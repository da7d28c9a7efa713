/*
 * Hosts a web page in a window and leaves the decisions to a delegate: which navigations go ahead,
 * what a finished or failed load means, whether the window may close. A load arms a single timer,
 * and the page's loading signals or the timer itself end the wait. Scripts answer through the
 * page's console: runScript queues a call, and consoleMessage matches each message against the
 * queue and runs the completion of the call it belongs to. Profile, page and view are tied
 * together and are torn down in a fixed order.
 */
#include "OneDriveSignInWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "platform/JsonDates.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"
#include "views/WindowPlacement.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// Forwards the two page events that the engine offers only as virtual methods: navigation requests
// go to the delegate, console output to the window's script queue.
class OneDriveSignInWindow::Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, OneDriveSignInWindow& window)
        : QWebEnginePage(profile, &window)
        , m_window(window) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        // Returning false drops the navigation, so the delegate decides before anything is fetched
        // for it.
        return m_window.m_delegate.allowsNavigation(m_window, url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        m_window.consoleMessage(message);
    }

private:
    OneDriveSignInWindow& m_window;
};

namespace {

AppError loadError(const QWebEngineLoadingInfo& info) {
    AppError error;
    error.domain = ErrorDomain::Web;
    error.code = info.errorCode();
    error.path = info.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    error.description = OneDriveSignInWindow::loadFailureText(info.errorDomain(), info.errorCode());
    return error;
}

AppError timeoutError(const QUrl& url) {
    AppError error;
    error.domain = ErrorDomain::Web;
    error.code = -1001;
    error.path = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    error.description = u"ページの読み込みがタイムアウトしました。"_s;
    return error;
}

} // namespace

QString OneDriveSignInWindow::profileFolder(const QUuid& profile) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return PathCodec::join(data, u"sorvandel/web-profiles/"_s + JsonDates::uuidString(profile));
}

QString OneDriveSignInWindow::loadFailureText(int errorDomain, int errorCode) {
    const QString failed = u"OneDriveのページを開けませんでした。"_s;
    const QString notFound =
        failed + u"サーバーが見つかりません。インターネットへの接続を確認してください。"_s;
    // The engine's codes of a server name that did not resolve, which it counts among connection errors
    // (net::ERR_NAME_NOT_RESOLVED, net::ERR_NAME_RESOLUTION_FAILED).
    constexpr int nameNotResolved = -105;
    constexpr int nameResolutionFailed = -137;
    switch (errorDomain) {
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return notFound;
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        // In this domain -105 and -137 read as a server not found; another code, such as -102,
        // reads as a failed connection.
        if (errorCode == nameNotResolved || errorCode == nameResolutionFailed)
            return notFound;
        return failed + u"サーバーに接続できません。インターネットへの接続を確認してください。"_s;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return failed + u"サーバーの証明書を確認できません。"_s;
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return failed + u"サーバーがエラー（HTTP %1）を返しました。"_s.arg(errorCode);
    default:
        return failed + u"しばらくしてからもう一度お試しください。"_s;
    }
}

OneDriveSignInSurfaceFactory OneDriveSignInWindow::factory() {
    // The window gets no parent widget, so the returned pointer is its sole owner.
    return [](const OneDriveAccountIdentity& account, const QUuid& profile,
              OneDriveSignInSurfaceDelegate& delegate) -> Result<std::unique_ptr<OneDriveSignInSurface>> {
        return std::make_unique<OneDriveSignInWindow>(account, profile, delegate);
    };
}

OneDriveSignInWindow::OneDriveSignInWindow(const OneDriveAccountIdentity& account, const QUuid& profile,
                                           OneDriveSignInSurfaceDelegate& delegate, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_delegate(delegate) {
    setWindowTitle(u"OneDriveへのサインイン — "_s + account.displayName);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setObjectName(u"oneDriveSignInWindow"_s);
    resize(950, 740);

    // The sign-in lives in the account's own profile folder, readable by the user alone.
    const QString folder = profileFolder(profile);
    // The folder has to exist before its permissions can be narrowed, and both happen before the
    // engine is told to store anything below it.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_profile = new QWebEngineProfile(JsonDates::uuidString(profile), this);
    m_profile->setPersistentStoragePath(PathCodec::join(folder, u"storage"_s));
    m_profile->setCachePath(PathCodec::join(folder, u"cache"_s));
    // Cookies that a server marks as session-only are written to disk as well, so a sign-in can
    // outlast the process.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setObjectName(u"oneDriveSignInMessage"_s);
    m_retry = new QPushButton(u"サインイン済み・再試行"_s, this);
    m_retry->setObjectName(u"oneDriveRetryButton"_s);
    m_close = new QPushButton(u"閉じる"_s, this);
    m_close->setObjectName(u"oneDriveSignInCloseButton"_s);
    m_view = new QWebEngineView(this);
    // The page's parent is the window, not the view, so the view does not delete it; the
    // destructor does.
    m_page = new Page(m_profile, *this);
    m_view->setPage(m_page);
    m_view->setMinimumHeight(450);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);

    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &OneDriveSignInWindow::loadTimedOut);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_delegate.retryPressed(*this); });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // The timer is left alone here: the deadline counts from load(), and a page that
            // starts again on the way, as after a redirect by script, gets no extra time.
            m_delegate.pageStarted(*this);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_loadTimer.stop();
            m_delegate.pageFinished(*this);
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_loadTimer.stop();
            // The last argument tells a stopped load (true) from one that failed or timed out
            // (false).
            m_delegate.pageFailed(*this, loadError(info), true);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_loadTimer.stop();
            qCWarning(AppDiagnostics::lifecycle()).noquote()
                << u"サインイン画面のページを読み込めません: %1 (%2)"_s.arg(info.errorString())
                       .arg(info.errorCode());
            m_delegate.pageFailed(*this, loadError(info), false);
            return;
        }
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { m_delegate.renderProcessEnded(*this); });
}

OneDriveSignInWindow::~OneDriveSignInWindow() {
    // Drops the waiting completions without calling them, so a console message that arrives while
    // the page is torn down finds no call to finish.
    m_calls.clear();
    // The page must go before the profile it uses.
    delete m_view;
    // Left to Qt, the window's children would be deleted in the order they were made, which puts
    // the profile ahead of the page.
    delete m_page;
    delete m_profile;
}

void OneDriveSignInWindow::load(const QUrl& url, std::chrono::seconds timeout) {
    // Armed before the load begins, so that its outcome finds the timer running and stops it.
    // Starting it again replaces the deadline of an earlier load.
    m_loadTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    m_page->load(url);
}

QUrl OneDriveSignInWindow::currentURL() const {
    return m_page->url();
}

void OneDriveSignInWindow::stopLoading() {
    m_loadTimer.stop();
    m_page->triggerAction(QWebEnginePage::Stop);
}

void OneDriveSignInWindow::loadEmptyPage() {
    // No deadline is armed for this page, but its loading signals reach the delegate like those of
    // other pages.
    m_page->load(emptyPageURL());
}

void OneDriveSignInWindow::runScript(const QString& functionBody, const QStringList& parameterNames,
                                     const QVariantList& arguments,
                                     std::function<void(Result<QVariant>)> done) {
    // Queued before the script runs, so that its console message finds the entry. The entry stays
    // until a message matches it or the window is destroyed.
    m_calls.push_back({PageScriptCall(functionBody, parameterNames, arguments), std::move(done)});
    // The main world is the page's own, so the script sees the same globals as the page's scripts.
    m_page->runJavaScript(m_calls.back().call.scriptText(), QWebEngineScript::MainWorld);
}

void OneDriveSignInWindow::consoleMessage(const QString& message) {
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        // An empty outcome means the message is not this call's answer, as with the page's own
        // console output; a message that matches no call is ignored.
        auto outcome = it->call.outcome(message);
        if (!outcome)
            continue;
        // The completion is moved out and its entry erased before it runs, because it may call
        // runScript and change the list. The loop ends here, as the iterator is no longer valid.
        auto done = std::move(it->done);
        m_calls.erase(it);
        done(std::move(*outcome));
        return;
    }
}

void OneDriveSignInWindow::loadTimedOut() {
    // The requested address, because url() can still name the previous page while the new one has
    // not arrived.
    const QUrl url = m_page->requestedUrl();
    // Reported before the stop, so the delegate hears of the timeout first; a stopped status
    // caused by the stop comes afterwards as a separate pageFailed call with true.
    m_delegate.pageFailed(*this, timeoutError(url), false);
    m_page->triggerAction(QWebEnginePage::Stop);
}

void OneDriveSignInWindow::setMessage(const QString& text) {
    m_message->setText(text);
}

void OneDriveSignInWindow::setRetryEnabled(bool enabled) {
    m_retry->setEnabled(enabled);
}

void OneDriveSignInWindow::showAndActivate() {
    // Over the window that asked for it, inside its screen.
    WindowPlacement::placeInside(*this, parentWidget(), true);
    show();
    raise();
    activateWindow();
}

// Hiding sends no close event, so the delegate is neither asked by shouldClose nor told by closed.
void OneDriveSignInWindow::orderOut() {
    hide();
}

void OneDriveSignInWindow::keyPressEvent(QKeyEvent* event) {
    // Reached from a button that ignores the key, and from the page, which hands back the keys it does not
    // use: Escape in a field or a pop-up of the page stays the page's.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Goes through closeEvent like the close button, so the delegate can still refuse.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OneDriveSignInWindow::closeEvent(QCloseEvent* event) {
    if (!m_delegate.shouldClose(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    // Told last, once the close is accepted; a refused close never gets this far.
    m_delegate.closed(*this);
}

} // namespace sorvandel
