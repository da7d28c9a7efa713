#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "platform/AppError.h"

namespace sorvandel {

// What a server asks before it mounts a share: which of user, domain and password it wants, and what it
// suggests.
struct ShareCredentialsRequest {
    QString message; // the server's own text
    QString defaultUser;
    QString defaultDomain;
    bool needsUser = false;
    bool needsDomain = false;
    bool needsPassword = false;
    bool anonymousAllowed = false;
};

// The user's answer. The password lives only until it has been handed to the mount operation's reply.
struct ShareCredentials {
    QString user;
    QString domain;
    QString password;
    bool anonymous = false;
};

// Mounting and unmounting network shares, replaceable in tests.
// Thread: main thread; completions run there, each exactly once.
class ShareMounting {
public:
    using Completion = std::function<void(Result<void>)>;

    virtual ~ShareMounting() = default;

    // Starts mounting the share at `url`; fails at once when the mount cannot be started (no client for
    // the scheme). Otherwise `done` reports the outcome later: success, a failure, or AppError::cancelled()
    // when the user cancelled the credentials.
    virtual Result<void> mount(const QString& url, Completion done) = 0;
    // Unmounts (and ejects, where that applies) the volume mounted at `mountPoint`.
    virtual void unmount(const QString& mountPoint, Completion done) = 0;
};

// The desktop's mounter: GIO's g_file_mount_enclosing_volume with a mount operation whose credentials
// come from `askCredentials` (our own dialog, never the system's prompt); unmounting through the GIO mount
// whose root is the mount point (g_mount_unmount_with_operation, or eject where the mount can be ejected).
// The password is copied into the operation's reply only and cleared from our memory after it; it never
// reaches a command line, a log line or a store. Share addresses are logged without user information.
// AFP has no Linux client: mounting an afp address fails at once. GIO delivers on the main loop (Qt's
// GLib loop).
class GioShareMounter final : public QObject, public ShareMounting {
    Q_OBJECT
public:
    // Shows the question and calls `answer` once (none: cancelled), later or at once. Main thread.
    using CredentialsPrompt = std::function<void(
        const ShareCredentialsRequest& request, std::function<void(std::optional<ShareCredentials>)> answer)>;

    explicit GioShareMounter(CredentialsPrompt askCredentials, QObject* parent = nullptr);
    ~GioShareMounter() override;

    Result<void> mount(const QString& url, Completion done) override;
    void unmount(const QString& mountPoint, Completion done) override;

    // The address without user information or password, for log lines.
    static QString loggableAddress(const QString& url);
    // Why a mount failed, as a failure's description says it: our Japanese words for GIO's errors of the
    // G_IO_ERROR domain (`gioCode`, a GIOErrorEnum) that a user meets connecting to a server, else GIO's
    // own message (translated where the system has GIO's translations), else a general sentence. Without
    // a closing "。", for the caller to put in parentheses.
    static QString failureReason(std::optional<int> gioCode, const QString& gioMessage);

    inline static const QString errorService = QStringLiteral("ShareMounter");
    enum ErrorCode { unsupportedScheme = 1, mountFailed = 2, notMounted = 3, unmountFailed = 4 };

private:
    CredentialsPrompt m_askCredentials;
};

} // namespace sorvandel
