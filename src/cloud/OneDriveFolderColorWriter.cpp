/*
 * Saves one folder colour at a time through a script run in a signed-in web page. setColor()
 * stores the request and loads the target page; the surface's callbacks then lead through
 * scheduleAttempt() and attemptWrite() to the script, whose answer goes to judge(). An answer of
 * signin or accountMismatch leaves the request open and shows the window, so a later page load or
 * a press of retry can try again. An accepted request ends in finish(). The open request and the
 * running script are tracked apart, since a cancelled request can leave its script running.
 */
#include "OneDriveFolderColorWriter.h"

#include <QMetaObject>

#include "cloud/OneDriveAuthenticationProfiles.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace OneDriveColorWriteError {

// The enum value becomes the error's code, which is() tests later. Only failed uses failedText;
// the other codes ignore it.
AppError make(Code code, const QString& failedText) {
    QString text;
    switch (code) {
    case failed:
        text = failedText;
        break;
    case unavailable:
        text = u"このフォルダのOneDrive上の場所を取得できませんでした。"_s;
        break;
    case busy:
        text = u"別のOneDriveの色変更が進行中です。"_s;
        break;
    case cancelled:
        text = u"OneDriveへのサインインをキャンセルしました。"_s;
        break;
    case readOnly:
        text =
            u"OneDriveの色は読み取り専用です。設定の「一般」でOneDriveへのサインインを有効にしてください。"_s;
        break;
    case signInRefused:
        text = u"管理者（root）として実行しているため、OneDriveへのサインイン画面を開けません。"
               u"Webページを保護する仕組み（サンドボックス）がrootでは動かないためです。"
               u"通常のユーザーとして起動し直してください。"_s;
        break;
    }
    return AppError::service(u"OneDriveColorWriteError"_s, code, text);
}

// Another service may use the same number, so the domain and service name must match too.
bool is(const AppError& error, Code code) {
    return error.domain == ErrorDomain::Service && error.serviceName == u"OneDriveColorWriteError" &&
           error.code == code;
}

} // namespace OneDriveColorWriteError

namespace {

// A function-local static exists from the first call on, whichever of installSurfaceFactory() and
// shared() comes first. It is empty until a factory is installed.
OneDriveSignInSurfaceFactory& installedFactory() {
    static OneDriveSignInSurfaceFactory factory;
    return factory;
}

// Hosts compare as QUrl gives them (lower case); two absent hosts are equal.
bool sameHost(const QUrl& a, const QUrl& b) {
    return a.host() == b.host();
}

std::optional<int> integerValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool ||
        number != static_cast<double>(static_cast<long long>(number)))
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

// The account is checked before anything is changed, so a wrong one ends without a stamp. A login
// name such as x|y|name is cut to name, and an empty expected value never matches. Quotes in the
// folder path are doubled, then percent-encoded: /a/it's becomes '/a/it''s' and is sent as
// %27%2Fa%2Fit%27%27s%27. A successful answer to either of the first two calls that is not JSON
// counts as signin, as does a contextinfo call that throws. A stamp whose JSON has an error key
// fails even with a 2xx status.
const QString& OneDriveFolderColorWriter::scriptBody() {
    // Runs in the signed-in page: asks who is signed in, fetches a request digest and stamps the colour,
    // all on the page's own origin with same-origin cookies, no redirects and a 30-second limit each.
    static const QString body = uR"js(
const norm = (v) => (typeof v === 'string' ? v.trim().toLowerCase() : '');
const common = {'Accept': 'application/json;odata=verbose', 'Content-Type': 'application/json;odata=verbose'};
const call = async (method, path, extra, body) => {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 30000);
  try {
    return await fetch(sitePath + path, {method: method, headers: Object.assign({}, common, extra || {}),
      body: body, credentials: 'same-origin', redirect: 'error', signal: controller.signal});
  } finally {
    clearTimeout(timer);
  }
};
const success = (r) => r.status >= 200 && r.status < 300;
const parse = (text) => { try { return {value: JSON.parse(text)}; } catch (e) { return null; } };

const who = await call('GET', '/_api/web/currentuser?$select=Email,LoginName');
if (who.status === 401 || who.status === 403) return {status: 'signin'};
if (!success(who)) return {status: 'error', code: who.status};
const whoBody = parse(await who.text());
if (whoBody === null) return {status: 'signin'};
const user = (whoBody.value && whoBody.value.d) ? whoBody.value.d : whoBody.value;
const email = norm(user && user.Email);
const loginName = norm(user && user.LoginName);
const login = loginName.includes('|') ? loginName.slice(loginName.lastIndexOf('|') + 1).trim() : loginName;
const wantedEmail = norm(expectedEmail);
const wantedCID = norm(expectedCID);
const matches = (wantedEmail !== '' && (wantedEmail === email || wantedEmail === login)) ||
  (wantedCID !== '' && wantedCID === login);
if (!matches) return {status: 'accountMismatch', account: email || login || ''};

let digest;
try {
  const context = await call('POST', '/_api/contextinfo');
  if (context.status === 401 || context.status === 403) return {status: 'signin'};
  if (!success(context)) return {status: 'error', code: context.status};
  const info = parse(await context.text());
  if (info === null) return {status: 'signin'};
  const d = info.value && info.value.d;
  digest = d && d.GetContextWebInformation && d.GetContextWebInformation.FormDigestValue;
} catch (e) {
  return {status: 'signin'};
}
if (typeof digest !== 'string' || digest === '') return {status: 'signin'};

const quoted = "'" + String(folderPath).replace(/'/g, "''") + "'";
const argument = encodeURIComponent(quoted).replace(/'/g, '%27');
const stamp = await call('POST', '/_api/foldercoloring/stampcolor(DecodedUrl=@a1)?@a1=' + argument,
  {'X-RequestDigest': digest},
  JSON.stringify({coloringInformation: {__metadata: {type: 'SP.FolderColoringInformation'}, ColorHex: color}}));
if (!success(stamp)) return {status: 'error', code: stamp.status};
const answer = await stamp.text();
if (answer !== '') {
  const parsed = parse(answer);
  if (parsed === null) return {status: 'error', code: stamp.status};
  const v = parsed.value;
  if (v !== null && typeof v === 'object' && ('error' in v || 'odata.error' in v))
    return {status: 'error', code: stamp.status};
}
return {status: 'saved'};
)js"_s;
    // judge() depends on these status words: it handles saved, signin and accountMismatch by name
    // and reports any other as a failure with its code.
    return body;
}

OneDriveFolderColorWriter& OneDriveFolderColorWriter::shared() {
    // Never deleted, so the destructor does not run for this instance at program exit.
    static auto* writer = new OneDriveFolderColorWriter(
        [](const OneDriveAccountIdentity& account, const QUuid& profile,
           OneDriveSignInSurfaceDelegate& delegate) -> Result<std::unique_ptr<OneDriveSignInSurface>> {
            // Looked up each time a surface is made, so a factory installed after the first
            // shared() call still takes effect.
            const auto& factory = installedFactory();
            if (!factory)
                return std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::unavailable));
            return factory(account, profile, delegate);
        },
        [](const OneDriveAccountIdentity& account) {
            return OneDriveAuthenticationProfiles::shared().identifier(account);
        });
    return *writer;
}

void OneDriveFolderColorWriter::installSurfaceFactory(OneDriveSignInSurfaceFactory factory) {
    installedFactory() = std::move(factory);
}

OneDriveFolderColorWriter::OneDriveFolderColorWriter(
    OneDriveSignInSurfaceFactory factory, std::function<QUuid(const OneDriveAccountIdentity&)> profileFor,
    Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
    , m_profileFor(std::move(profileFor))
    , m_scheduler(scheduler) {}

OneDriveFolderColorWriter::~OneDriveFolderColorWriter() {
    if (m_scriptDeadline)
        m_scheduler.cancel(*m_scriptDeadline);
    // No caller stays suspended on a writer that is gone.
    if (m_pending)
        finish(std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::cancelled)));
}

// The refusals before makeSurface() leave the writer's state as it was, so an open request carries
// on. The switch is asked first: a disabled caller gets readOnly even while another write runs.
void OneDriveFolderColorWriter::setColor(OneDriveFolderColor color, const OneDriveColorWriteTarget& target,
                                         std::function<bool()> isEnabled, Completion completion) {
    using namespace OneDriveColorWriteError;
    if (!isEnabled())
        return completion(std::unexpected(make(readOnly)));
    // After cancelPendingRequest() m_pending is empty but the script may still be running, so
    // m_sending is tested as well.
    if (m_pending || m_sending)
        return completion(std::unexpected(make(busy)));
    if (!target.account)
        return completion(std::unexpected(make(unavailable)));
    const OneDriveAccountIdentity& account = *target.account;
    m_isWriteEnabled = std::move(isEnabled);
    // The surface is kept for further writes to the same account; another account gets a new one
    // made with its own profile.
    if (!m_surface || m_activeAccountID != account.id) {
        Result<void> made = makeSurface(account);
        if (!made) {
            // makeSurface() has already dropped the old surface, so the stored account must go
            // too.
            m_isWriteEnabled = [] { return false; };
            m_activeAccountID.reset();
            return completion(std::unexpected(made.error()));
        }
        m_activeAccountID = account.id;
    }
    m_target = target;
    m_requestedColor = color;
    m_requestID = QUuid::createUuid();
    // Set before load(), because pageFinished() and pageFailed() ignore a page when no request is
    // pending.
    m_pending = std::move(completion);
    m_surface->setMessage(u"使用するアカウント："_s + account.displayName + u"\n「"_s +
                          OneDriveFolderColors::title(color) +
                          u"」を保存します。必ずこのアカウントでサインインしてください。"_s);
    m_surface->load(target.pageURL, std::chrono::seconds(60));
}

QCoro::Task<Result<void>> OneDriveFolderColorWriter::setColor(OneDriveFolderColor color,
                                                              OneDriveColorWriteTarget target,
                                                              std::function<bool()> isEnabled) {
    struct Awaiter {
        OneDriveFolderColorWriter* writer;
        OneDriveFolderColor color;
        const OneDriveColorWriteTarget& target;
        std::function<bool()> isEnabled;
        std::optional<Result<void>> result;
        bool suspended = false;

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            writer->setColor(color, target, std::move(isEnabled), [this, handle](Result<void> outcome) {
                result = std::move(outcome);
                if (suspended)
                    handle.resume();
            });
            // A result already present means the completion ran inside setColor(), as it does for
            // busy. Returning false then continues the coroutine at once; the callback saw
            // suspended as false and did not resume it, which would have run it twice.
            suspended = !result.has_value();
            return suspended;
        }
        Result<void> await_resume() { return std::move(*result); }
    };
    // A named awaiter: this compiler can destroy a temporary awaiter with members twice across the
    // suspension.
    Awaiter awaiter{this, color, target, std::move(isEnabled), std::nullopt};
    co_return co_await awaiter;
}

void OneDriveFolderColorWriter::cancelPendingRequest() {
    if (!m_pending)
        return;
    // The new ID detaches a running script first. If the empty page then triggers pageStarted(),
    // abandonScript() finds that the script serves another request and only ends the sending, so
    // the caller gets readOnly and not failed.
    m_requestID = QUuid::createUuid();
    if (m_surface) {
        m_surface->stopLoading();
        m_surface->loadEmptyPage();
    }
    finish(std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::readOnly)));
}

Result<void> OneDriveFolderColorWriter::makeSurface(const OneDriveAccountIdentity& account) {
    if (m_surface) {
        m_surface->stopLoading();
        m_surface->orderOut();
        m_surface.reset();
    }
    // m_surface is empty here, so callbacks made while the new surface is being built fail
    // isCurrent() and are ignored.
    Result<std::unique_ptr<OneDriveSignInSurface>> made = m_factory(account, m_profileFor(account), *this);
    if (!made)
        return std::unexpected(made.error());
    // A null surface in a successful result becomes unavailable, so m_surface is never null after
    // success.
    if (!*made)
        return std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::unavailable));
    m_surface = std::move(*made);
    return {};
}

bool OneDriveFolderColorWriter::allowsNavigation(const OneDriveSignInSurface& surface, const QUrl& url) {
    if (!isCurrent(surface))
        return false;
    // QUrl gives the scheme in lower case, so an exact comparison is enough. An http page is
    // refused; about admits pages such as about:blank.
    const QString scheme = url.scheme();
    return scheme == u"https" || scheme == u"about";
}

void OneDriveFolderColorWriter::pageStarted(OneDriveSignInSurface& surface) {
    // The stamp may already have reached the server, so the message says that the outcome is
    // unknown, not that nothing was saved.
    if (isCurrent(surface) && m_sending)
        abandonScript(u"保存の途中でページが読み込み直されたため、保存できたか確認できませんでした。"_s);
}

void OneDriveFolderColorWriter::renderProcessEnded(OneDriveSignInSurface& surface) {
    if (isCurrent(surface) && m_sending)
        abandonScript(u"保存の途中でWebページの処理が終了したため、保存できたか確認できませんでした。"_s);
}

void OneDriveFolderColorWriter::pageFinished(OneDriveSignInSurface& surface) {
    if (!isCurrent(surface) || !m_target || !m_pending)
        return;
    // Signing in can pass through other hosts, whose pages need the user. Coming back to the
    // target's host starts an attempt without a press of retry.
    if (sameHost(surface.currentURL(), m_target->pageURL)) {
        scheduleAttempt();
    } else {
        surface.showAndActivate();
    }
}

void OneDriveFolderColorWriter::pageFailed(OneDriveSignInSurface& surface, const AppError& error,
                                           bool cancelledLoad) {
    if (!isCurrent(surface) || cancelledLoad || !m_pending)
        return;
    finish(std::unexpected(error));
}

void OneDriveFolderColorWriter::retryPressed(OneDriveSignInSurface& surface) {
    if (isCurrent(surface))
        scheduleAttempt();
}

bool OneDriveFolderColorWriter::shouldClose(OneDriveSignInSurface&) {
    // Closing during a script would make closed() report cancelled for a write that may still be
    // saved.
    return !m_sending;
}

void OneDriveFolderColorWriter::closed(OneDriveSignInSurface& surface) {
    if (!isCurrent(surface))
        return;
    // m_surface is kept, so a later write for the same account can load its page in it again.
    surface.stopLoading();
    if (m_pending)
        finish(std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::cancelled)));
}

void OneDriveFolderColorWriter::scheduleAttempt() {
    // Queued, so the attempt starts after the surface's callback has returned. With this as the
    // context, Qt drops the call if the writer is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { attemptWrite(); }, Qt::QueuedConnection);
}

void OneDriveFolderColorWriter::attemptWrite() {
    // The switch may have changed while the user was signing in. finish() replaces it with one
    // that answers false, so an attempt still queued after the request ended stops here.
    if (!m_isWriteEnabled()) {
        if (m_pending)
            finish(std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::readOnly)));
        return;
    }
    // When a page load and a press of retry both queue an attempt, the second finds m_sending set
    // and sends nothing.
    if (!m_pending || m_sending || !m_target || !m_target->account || !m_activeAccountID ||
        *m_activeAccountID != m_target->account->id || !m_surface)
        return;
    // Retry can be pressed on any page, and the page can change while the attempt is queued, so
    // the host is tested again.
    const QUrl current = m_surface->currentURL();
    if (current.scheme() != u"https" || !sameHost(current, m_target->pageURL))
        return;
    m_sending = true;
    m_surface->setRetryEnabled(false);
    // One request can need several attempts, for example one that answers signin and a later one
    // that answers saved. The attempt ID marks the script, the request ID the caller it serves.
    const QUuid attemptID = QUuid::createUuid();
    m_attemptInFlight = attemptID;
    m_attemptRequestID = m_requestID;
    // The script's own timers stop when a response arrives and do not cover reading its body, so
    // this deadline bounds the whole run. Its three calls of up to 30 seconds each add up to the
    // same 90 seconds.
    m_scriptDeadline = m_scheduler.schedule(scriptTimeout, this, [this] {
        // This timer has fired, so its ID is dropped before endSending() would cancel it.
        m_scriptDeadline.reset();
        abandonScript(u"OneDriveからの応答がないため、保存できたか確認できませんでした。"_s);
    });
    const OneDriveAccountIdentity& account = *m_target->account;
    // The order must match the parameter names given to runScript(). A missing consumerCID is
    // passed as empty text, which the script does not count as a match.
    const QVariantList arguments{m_target->sitePath, m_target->folderPath,
                                 QString::number(OneDriveFolderColors::toRawValue(m_requestedColor)),
                                 account.email, account.consumerCID.value_or(QString())};
    m_surface->runScript(scriptBody(),
                         {u"sitePath"_s, u"folderPath"_s, u"color"_s, u"expectedEmail"_s, u"expectedCID"_s},
                         arguments, [this, attemptID](Result<QVariant> outcome) {
                             // An abandoned script's answer comes too late to mean anything.
                             if (attemptID != m_attemptInFlight)
                                 return;
                             // Copied first, because endSending() clears it.
                             const QUuid requestID = m_attemptRequestID;
                             endSending();
                             judge(requestID, outcome);
                         });
}

void OneDriveFolderColorWriter::endSending() {
    if (m_scriptDeadline)
        m_scheduler.cancel(*std::exchange(m_scriptDeadline, std::nullopt));
    // createUuid() does not return a null ID, so a late answer from this script fails the
    // comparison in attemptWrite().
    m_attemptInFlight = QUuid();
    m_attemptRequestID = QUuid();
    m_sending = false;
    if (m_surface)
        m_surface->setRetryEnabled(true);
}

void OneDriveFolderColorWriter::abandonScript(const QString& reason) {
    if (!m_sending)
        return;
    // Read before endSending() clears the attempt's request ID. It is false after a cancel, whose
    // caller already has a result or is about to get readOnly.
    const bool servesOpenRequest = m_pending && m_attemptRequestID == m_requestID;
    endSending();
    qCWarning(AppDiagnostics::lifecycle()) << "OneDrive colour script abandoned:" << reason;
    if (servesOpenRequest)
        finish(std::unexpected(OneDriveColorWriteError::make(OneDriveColorWriteError::failed,
                                                             reason + u"もう一度お試しください。"_s)));
}

void OneDriveFolderColorWriter::judge(const QUuid& requestID, const Result<QVariant>& outcome) {
    using namespace OneDriveColorWriteError;
    if (requestID != m_requestID || !m_pending)
        return;
    if (!outcome)
        return finish(std::unexpected(outcome.error()));
    // toMap() gives an empty map for a value it cannot convert, so status is then invalid and the
    // test below reports failed.
    const QVariantMap result = outcome->toMap();
    const QVariant status = result.value(u"status"_s);
    if (outcome->typeId() != QMetaType::QVariantMap || status.typeId() != QMetaType::QString)
        return finish(std::unexpected(make(failed, u"OneDriveの応答を確認できませんでした。"_s)));
    const QString text = status.toString();
    if (text == u"saved")
        return finish({});
    if (text == u"signin") {
        // endSending() has already run, so retry is enabled when the window appears.
        m_surface->showAndActivate();
        return;
    }
    if (text == u"accountMismatch") {
        showMismatch(result);
        return;
    }
    // A missing or fractional code is shown as HTTP 0.
    const int code = integerValue(result.value(u"code"_s)).value_or(0);
    finish(
        std::unexpected(make(failed, u"OneDriveに色を保存できませんでした（HTTP "_s + QString::number(code) +
                                         u"）。サインイン状態とフォルダの編集権限を確認してください。"_s)));
}

void OneDriveFolderColorWriter::showMismatch(const QVariantMap& result) {
    const QVariant account = result.value(u"account"_s);
    const QString current =
        account.typeId() == QMetaType::QString ? account.toString() : u"確認できませんでした"_s;
    // m_target is set here: judge() returns early without a pending request, and finish() clears
    // both together.
    m_surface->setMessage(
        u"アカウントが一致しないため保存していません。\n必要："_s + m_target->account->displayName +
        u"\n現在："_s + current +
        u"\n下のWeb画面でアカウントを切り替え、「サインイン済み・再試行」を押してください。"_s);
    m_surface->showAndActivate();
}

// Ends the request but not a running script, so m_sending stays as it is. The completion is taken
// out first and called last, when the old request is fully cleared, so that it can call setColor()
// again without its own request counting as busy.
void OneDriveFolderColorWriter::finish(Result<void> result) {
    Completion completion = std::exchange(m_pending, nullptr);
    m_target.reset();
    m_isWriteEnabled = [] { return false; };
    if (m_surface)
        m_surface->orderOut();
    if (completion)
        completion(std::move(result));
}

} // namespace sorvandel
