#pragma once

#include <QObject>
#include <QUuid>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "cloud/OneDriveColorWriteTarget.h"
#include "cloud/OneDriveFolderColor.h"
#include "cloud/OneDriveSignInSurface.h"
#include "platform/AppError.h"
#include "platform/Clock.h"

namespace sorvandel {

// The writer's own refusals and failures: AppErrors of the service "OneDriveColorWriteError".
namespace OneDriveColorWriteError {
// signInRefused: the sign-in window cannot be shown safely in this process (run as root, where the web
// engine's sandbox cannot run).
enum Code { failed = 0, unavailable = 1, busy = 2, cancelled = 3, readOnly = 4, signInRefused = 5 };
AppError make(Code code, const QString& failedText = {});
bool is(const AppError& error, Code code);
} // namespace OneDriveColorWriteError

// Writes a folder colour to the OneDrive web service from inside the signed-in web page of the folder's
// account: loads the page in the account's sign-in surface, shows the window only when the user must
// act (sign in, switch accounts), runs a fixed script with the page's own signed-in state, and finishes
// the waiting caller exactly once. One request at a time; a second is refused with `busy`.
// A script whose page starts another load, whose render process ends, or that gives no answer within
// `scriptTimeout` will never answer: the request ends with an error and the writer stops sending.
// The program holds no password, key or token. Main thread only.
class OneDriveFolderColorWriter final : public QObject, private OneDriveSignInSurfaceDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(Result<void>)>;

    // The process-wide writer; its surfaces come from the factory the application installs.
    static OneDriveFolderColorWriter& shared();
    static void installSurfaceFactory(OneDriveSignInSurfaceFactory factory);

    // The longest wait for the script's answer; its own two requests are limited to 30 seconds each.
    static constexpr std::chrono::seconds scriptTimeout{90};

    // `profileFor` gives the web-profile identifier of an account; `scheduler` times the script.
    OneDriveFolderColorWriter(OneDriveSignInSurfaceFactory factory,
                              std::function<QUuid(const OneDriveAccountIdentity&)> profileFor,
                              Scheduler& scheduler = Scheduler::mainThread(), QObject* parent = nullptr);
    ~OneDriveFolderColorWriter() override;

    // Starts a write. `completion` runs once: at once for a refusal (readOnly when `isEnabled` is false,
    // busy, unavailable without an account, the factory's error when it makes no surface), later with
    // the outcome. `isEnabled` is asked again before
    // every attempt.
    void setColor(OneDriveFolderColor color, const OneDriveColorWriteTarget& target,
                  std::function<bool()> isEnabled, Completion completion);
    // The same, awaited.
    QCoro::Task<Result<void>> setColor(OneDriveFolderColor color, OneDriveColorWriteTarget target,
                                       std::function<bool()> isEnabled);
    // Abandons an open request, which fails with readOnly, and loads the empty page; a script outcome
    // arriving later is ignored. A running script still counts as sending until the page changes, it
    // answers or it times out.
    void cancelPendingRequest();

    bool hasPendingRequest() const { return static_cast<bool>(m_pending); }
    bool isSending() const { return m_sending; }
    // The fixed script body; its parameters are sitePath, folderPath, color, expectedEmail, expectedCID.
    static const QString& scriptBody();

private:
    bool allowsNavigation(const OneDriveSignInSurface& surface, const QUrl& url) override;
    void pageStarted(OneDriveSignInSurface& surface) override;
    void pageFinished(OneDriveSignInSurface& surface) override;
    void pageFailed(OneDriveSignInSurface& surface, const AppError& error, bool cancelledLoad) override;
    void renderProcessEnded(OneDriveSignInSurface& surface) override;
    void retryPressed(OneDriveSignInSurface& surface) override;
    bool shouldClose(OneDriveSignInSurface& surface) override;
    void closed(OneDriveSignInSurface& surface) override;

    Result<void> makeSurface(const OneDriveAccountIdentity& account);
    void scheduleAttempt();
    void attemptWrite();
    void judge(const QUuid& requestID, const Result<QVariant>& outcome);
    void endSending();
    // Ends a script that will never answer, failing its request if that is still open.
    void abandonScript(const QString& reason);
    void showMismatch(const QVariantMap& result);
    void finish(Result<void> result);
    bool isCurrent(const OneDriveSignInSurface& surface) const { return m_surface.get() == &surface; }

    OneDriveSignInSurfaceFactory m_factory;
    std::function<QUuid(const OneDriveAccountIdentity&)> m_profileFor;
    Scheduler& m_scheduler;
    std::unique_ptr<OneDriveSignInSurface> m_surface;
    Completion m_pending;
    std::optional<OneDriveColorWriteTarget> m_target;
    OneDriveFolderColor m_requestedColor = OneDriveFolderColor::yellow;
    bool m_sending = false;
    // The running script: its attempt (null when none), the request it serves and its time limit.
    QUuid m_attemptInFlight;
    QUuid m_attemptRequestID;
    std::optional<Scheduler::Id> m_scriptDeadline;
    QUuid m_requestID = QUuid::createUuid();
    std::function<bool()> m_isWriteEnabled = [] { return false; };
    std::optional<QString> m_activeAccountID;
};

} // namespace sorvandel
