#pragma once

#include <QTimer>
#include <QWidget>
#include <list>

#include "cloud/OneDriveSignInSurface.h"
#include "cloud/PageScriptCall.h"

class QLabel;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace sorvandel {

// The sign-in window of one OneDrive account: a message, the "サインイン済み・再試行" and "閉じる"
// buttons and a web view whose cookies and site data live in a persistent profile of the account's own,
// kept in an owner-only folder. Escape closes it too, as the close button does: without a window manager
// the window has no frame to close it by. Reports navigation, loading, the button and closing to its
// delegate. A failed load reaches the delegate as a Japanese sentence; the engine's own error code and
// text go to the log. Main thread only.
class OneDriveSignInWindow final : public QWidget, public OneDriveSignInSurface {
    Q_OBJECT
public:
    OneDriveSignInWindow(const OneDriveAccountIdentity& account, const QUuid& profile,
                         OneDriveSignInSurfaceDelegate& delegate, QWidget* parent = nullptr);
    ~OneDriveSignInWindow() override;

    // Makes windows for the colour writer.
    static OneDriveSignInSurfaceFactory factory();
    // $XDG_DATA_HOME/sorvandel/web-profiles/<UUID>
    static QString profileFolder(const QUuid& profile);
    // What a user is told of a page that failed to load, by the engine's error domain
    // (QWebEngineLoadingInfo::ErrorDomain) and code (the engine's net error, negative; for HTTP, the
    // status code): a server name that did not resolve reads as a server not found.
    static QString loadFailureText(int errorDomain, int errorCode);

    void load(const QUrl& url, std::chrono::seconds timeout) override;
    QUrl currentURL() const override;
    void stopLoading() override;
    void loadEmptyPage() override;
    void runScript(const QString& functionBody, const QStringList& parameterNames,
                   const QVariantList& arguments, std::function<void(Result<QVariant>)> done) override;
    void setMessage(const QString& text) override;
    void setRetryEnabled(bool enabled) override;
    void showAndActivate() override;
    void orderOut() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Page;
    struct ScriptCall {
        PageScriptCall call;
        std::function<void(Result<QVariant>)> done;
    };

    void consoleMessage(const QString& message);
    void loadTimedOut();

    OneDriveSignInSurfaceDelegate& m_delegate;
    QWebEngineProfile* m_profile = nullptr;
    Page* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_close = nullptr;
    QTimer m_loadTimer;
    std::list<ScriptCall> m_calls;
};

} // namespace sorvandel
