/*
 * Mounts and unmounts network shares through GIO's asynchronous calls and turns each outcome into
 * a Result for the caller's completion. A mount puts its completion, prompt and GIO objects into a
 * heap-allocated MountCall that travels as callback data: the signal handlers borrow it while GIO
 * asks for credentials, and mounted() takes it back and frees it. An unmount first finds the
 * desktop's mount by its root folder, then works the same way with UnmountCall and unmounted().
 * These records hold copies of what they need, so an operation in flight doesn't read the mounter
 * object.
 */
#include "ShareMounter.h"

#include <QLoggingCategory>
#include <QUrl>
#include <gio/gio.h>
#include <memory>

#include "platform/GioHandles.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(shareLog, "com.zefin.Sorvandel.browsing")

using GObjectPtr = std::unique_ptr<GObject, GObjectDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

AppError serviceError(int code, const QString& description) {
    return AppError::service(GioShareMounter::errorService, code, description);
}

// One mount in flight: what it reports to, and the objects GIO works with until it finishes.
struct MountCall {
    // Built by loggableAddress() before the mount starts, so mounted() can log without handling
    // the raw URL.
    QString loggable;
    ShareMounting::Completion done;
    GioShareMounter::CredentialsPrompt askCredentials;
    GObjectPtr file;
    GObjectPtr operation;
};

// Hands the user's answer to the waiting mount operation, then wipes our copy of the password.
void reply(GMountOperation* operation, std::optional<ShareCredentials> credentials) {
    // No answer means the user cancelled. That still needs a reply, because the mount waits on the
    // operation until it gets one.
    if (!credentials) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    if (credentials->anonymous) {
        g_mount_operation_set_anonymous(operation, TRUE);
    } else {
        g_mount_operation_set_username(operation, credentials->user.toUtf8().constData());
        g_mount_operation_set_domain(operation, credentials->domain.toUtf8().constData());
        QByteArray password = credentials->password.toUtf8();
        g_mount_operation_set_password(operation, password.constData());
        // toUtf8() made a second copy of the password, so this buffer is overwritten separately
        // from the QString below.
        password.fill('\0');
    }
    credentials->password.fill(u'\0');
    credentials->password.clear();
    // Tells GIO not to store the password. It has to be set before the reply, which lets the mount
    // go on with the values the operation holds.
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// Starts the question only: GIO waits for g_mount_operation_reply(), so the answer may come after
// this function has returned.
void askPassword(GMountOperation* operation, const char* message, const char* defaultUser,
                 const char* defaultDomain, GAskPasswordFlags flags, gpointer data) {
    auto* call = static_cast<MountCall*>(data);
    // Calling an empty std::function would throw, and without any reply the mount would keep
    // waiting, so it is aborted.
    if (!call->askCredentials) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    ShareCredentialsRequest request;
    request.message = QString::fromUtf8(message);
    request.defaultUser = QString::fromUtf8(defaultUser);
    request.defaultDomain = QString::fromUtf8(defaultDomain);
    request.needsUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    request.needsDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    request.needsPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    request.anonymousAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    // The operation stays alive until the answer, however late it comes.
    auto held = std::shared_ptr<GMountOperation>(G_MOUNT_OPERATION(g_object_ref(operation)),
                                                 [](GMountOperation* op) { g_object_unref(op); });
    // The answer captures the operation but not the MountCall, which may already be freed when a
    // late answer comes. std::function needs a copyable callable, hence a shared pointer and not a
    // unique one.
    call->askCredentials(request, [held](std::optional<ShareCredentials> credentials) {
        reply(held.get(), std::move(credentials));
    });
}

// Questions (an unknown server certificate, say) are not answered for the user: the mount stops.
void askQuestion(GMountOperation* operation, const char*, const char**, gpointer) {
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

// Takes back the MountCall that mount() released; the unique pointer frees it on each return path,
// after the completion has run.
void mounted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<MountCall> call(static_cast<MountCall*>(data));
    GError* raw = nullptr;
    const bool ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &raw);
    const GErrorPtr error(raw);
    // A share that is already mounted is what the caller wanted, so this error counts as success.
    if (ok || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        qCInfo(shareLog).noquote() << (u"共有をマウントしました address="_s + call->loggable);
        call->done({});
        return;
    }
    // FAILED_HANDLED means the user was already dealt with during the operation, so it is reported
    // as a cancellation and not as a failure to explain.
    if (g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED) ||
        g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        qCInfo(shareLog).noquote() << (u"共有のマウントは取り消されました address="_s + call->loggable);
        call->done(fail(AppError::cancelled()));
        return;
    }
    // Error codes are unique only within their domain: a 1 from another domain would read as
    // G_IO_ERROR_NOT_FOUND. Other domains therefore pass no code, and failureReason() uses their
    // message.
    const std::optional<int> code =
        raw && raw->domain == G_IO_ERROR ? std::optional<int>(raw->code) : std::nullopt;
    const QString description =
        GioShareMounter::failureReason(code, raw ? QString::fromUtf8(raw->message) : QString());
    qCWarning(shareLog).noquote() << (u"共有をマウントできませんでした address="_s + call->loggable);
    call->done(fail(serviceError(GioShareMounter::mountFailed, description)));
}

// State of one unmount. The ejects flag remembers which GIO call started it, since the finish
// function must be the matching one.
struct UnmountCall {
    ShareMounting::Completion done;
    bool ejects = false;
};

// Frees its call as mounted() does, but doesn't single out cancellation: every error becomes
// unmountFailed with GIO's own message.
void unmounted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<UnmountCall> call(static_cast<UnmountCall*>(data));
    GError* raw = nullptr;
    const bool ok = call->ejects ? g_mount_eject_with_operation_finish(G_MOUNT(source), result, &raw)
                                 : g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &raw);
    const GErrorPtr error(raw);
    if (ok) {
        call->done({});
        return;
    }
    call->done(fail(
        serviceError(GioShareMounter::unmountFailed, raw ? QString::fromUtf8(raw->message) : QString())));
}

// The desktop's mount whose root is the folder, with a reference the caller owns; none when there is none.
GMount* mountAt(const QString& mountPoint) {
    const GObjectPtr monitor(G_OBJECT(g_volume_monitor_get()));
    GList* mounts = g_volume_monitor_get_mounts(G_VOLUME_MONITOR(monitor.get()));
    GMount* found = nullptr;
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        const GObjectPtr root(G_OBJECT(g_mount_get_root(mount)));
        std::unique_ptr<char, GFreeDeleter> path(g_file_get_path(G_FILE(root.get())));
        // The path is null for a mount without a local path, which is skipped. The caller must
        // pass a standardized path for the comparison to match. The first match wins, and its
        // extra reference outlives the list freed below.
        if (!found && path && PathCodec::standardize(PathCodec::decode(path.get())) == mountPoint)
            found = G_MOUNT(g_object_ref(mount));
    }
    g_list_free_full(mounts, g_object_unref);
    return found;
}

} // namespace

GioShareMounter::GioShareMounter(CredentialsPrompt askCredentials, QObject* parent)
    : QObject(parent)
    , m_askCredentials(std::move(askCredentials)) {}

GioShareMounter::~GioShareMounter() = default;

QString GioShareMounter::loggableAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // An invalid address isn't echoed, since user information can't be cut out of text that
    // doesn't parse.
    if (!parsed.isValid())
        return u"<不正なアドレス>"_s;
    return parsed.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

QString GioShareMounter::failureReason(std::optional<int> gioCode, const QString& gioMessage) {
    // No GIOErrorEnum value is -1, so a missing code reaches the default branch.
    switch (gioCode.value_or(-1)) {
    case G_IO_ERROR_HOST_NOT_FOUND:
        return u"サーバーが見つかりません"_s;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return u"サーバーに接続できません。ネットワークへの接続を確認してください"_s;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return u"サーバーが接続を拒否しました"_s;
    case G_IO_ERROR_TIMED_OUT:
        return u"サーバーが応答しません"_s;
    case G_IO_ERROR_PERMISSION_DENIED:
        return u"アクセスが許可されませんでした。ユーザ名とパスワードを確認してください"_s;
    case G_IO_ERROR_NOT_FOUND:
        return u"共有が見つかりません"_s;
    case G_IO_ERROR_NOT_SUPPORTED:
        return u"この種類のアドレスに接続する手段がありません"_s;
    default:
        break;
    }
    // Strips every closing full stop, Latin or Japanese: "Failed.。" becomes "Failed", while "..."
    // becomes empty and gives the general sentence.
    QString message = gioMessage.trimmed();
    while (message.endsWith(u'.') || message.endsWith(u'。'))
        message.chop(1);
    return message.isEmpty() ? u"理由は不明です"_s : message;
}

// A refusal is reported through the return value alone, without calling done. After a successful
// return the outcome comes through done.
Result<void> GioShareMounter::mount(const QString& url, Completion done) {
    const QString loggable = loggableAddress(url);
    if (url.startsWith(u"afp:"_s, Qt::CaseInsensitive)) {
        qCWarning(shareLog).noquote() << (u"AFPの共有には接続できません address="_s + loggable);
        return fail(serviceError(unsupportedScheme, u"AFPの共有に接続する手段がありません。"_s));
    }
    auto call = std::make_unique<MountCall>();
    call->loggable = loggable;
    call->done = std::move(done);
    call->askCredentials = m_askCredentials;
    call->file.reset(G_OBJECT(g_file_new_for_uri(url.toUtf8().constData())));
    call->operation.reset(G_OBJECT(g_mount_operation_new()));
    g_signal_connect(call->operation.get(), "ask-password", G_CALLBACK(askPassword), call.get());
    g_signal_connect(call->operation.get(), "ask-question", G_CALLBACK(askQuestion), call.get());
    qCInfo(shareLog).noquote() << (u"共有のマウントを始めます address="_s + loggable);
    // Both pointers are read before the call below, because C++ doesn't fix the order in which
    // arguments are evaluated and call is empty after release(). From then on mounted() owns the
    // record.
    GFile* file = G_FILE(call->file.get());
    GMountOperation* operation = G_MOUNT_OPERATION(call->operation.get());
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, operation, nullptr, &mounted, call.release());
    return {};
}

void GioShareMounter::unmount(const QString& mountPoint, Completion done) {
    GMount* mount = mountAt(PathCodec::standardize(mountPoint));
    if (!mount) {
        // Here done runs before unmount() returns; the other outcomes arrive later through
        // unmounted().
        done(fail(serviceError(notMounted, u"このボリュームはデスクトップから取り外せません。"_s)));
        return;
    }
    // Takes over the reference that mountAt() returned and drops it on return.
    const GObjectPtr held(G_OBJECT(mount));
    auto* call = new UnmountCall{std::move(done), bool(g_mount_can_eject(mount))};
    if (call->ejects)
        g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, &unmounted, call);
    else
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, &unmounted, call);
}

} // namespace sorvandel
