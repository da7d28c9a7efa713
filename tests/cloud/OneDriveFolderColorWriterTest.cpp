/*
 * Checks the writer that saves a folder's colour by running a script in a OneDrive web page, along
 * with the per-account profile identifiers and the format in which a page script answers.
 * FakeSurface takes the place of the browser window: tests report page events through its delegate
 * and answer scripts by hand. A write goes from setColor to a page load, then to a script attempt
 * queued on the event loop, and then to an answer that either ends the request or leaves it open
 * for sign-in. While a script runs, a time limit on the ManualScheduler is pending.
 */
#include "cloud/OneDriveFolderColorWriter.h"
#include "cloud/OneDriveAuthenticationProfiles.h"
#include "cloud/PageScriptCall.h"
#include "platform/Clock.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
namespace Err = OneDriveColorWriteError;

namespace {

// Records what the writer asks for and loads or runs nothing itself, so each test decides when a
// page arrives and what a script answers.
class FakeSurface final : public OneDriveSignInSurface {
public:
    FakeSurface(OneDriveSignInSurfaceDelegate& d, QString accountID)
        : delegate(d)
        , account(std::move(accountID)) {}

    void load(const QUrl& u, std::chrono::seconds timeout) override {
        loads.append(u);
        lastTimeout = timeout;
    }
    QUrl currentURL() const override { return url; }
    void stopLoading() override { ++stops; }
    void loadEmptyPage() override {
        ++emptyPages;
        // Asks the delegate at once, as a browser does before it navigates, and keeps the reply so
        // a test can check that the writer lets its own empty page through.
        emptyPageAllowed = delegate.allowsNavigation(*this, emptyPageURL());
    }
    void runScript(const QString&, const QStringList& names, const QVariantList& args,
                   std::function<void(Result<QVariant>)> done) override {
        ++scripts;
        parameterNames = names;
        arguments = args;
        // The callback is kept, not called, which leaves the writer in its sending state until
        // answer() is used or a test ends the script in another way.
        pendingScript = std::move(done);
    }
    void setMessage(const QString& text) override { message = text; }
    void setRetryEnabled(bool enabled) override { retryEnabled = enabled; }
    void showAndActivate() override { shown = true; }
    void orderOut() override { shown = false; }

    // Simulates the page arriving at `u` and runs the queued attempt it may start.
    void finishAt(const QUrl& u) {
        // Set before the delegate is told, because the writer judges the arrival by the page's
        // address.
        url = u;
        delegate.pageFinished(*this);
        // The attempt is posted to the event loop, so without this no script would have started
        // when finishAt returns.
        QCoreApplication::sendPostedEvents();
    }
    // The member is emptied before the call, so a callback that starts another script can store a
    // new one without losing it. A script must be pending: calling an empty std::function throws.
    void answer(Result<QVariant> outcome) { std::exchange(pendingScript, nullptr)(std::move(outcome)); }

    // Not owned; the delegate has to outlive the surface.
    OneDriveSignInSurfaceDelegate& delegate;
    QString account;
    QUrl url;
    QList<QUrl> loads;
    std::chrono::seconds lastTimeout{};
    int stops = 0, emptyPages = 0, scripts = 0;
    bool emptyPageAllowed = false;
    QStringList parameterNames;
    QVariantList arguments;
    std::function<void(Result<QVariant>)> pendingScript;
    QString message;
    // Starts out true so that a false can only come from the writer.
    bool retryEnabled = true;
    bool shown = false;
};

OneDriveAccountIdentity account(const QString& id, const QString& email, std::optional<QString> cid = {}) {
    // The last field is the label that the window's messages show for the account.
    return {id, email, cid, u"個人用 — "_s + email};
}

// The apostrophe in the folder path checks that the path reaches the script unchanged as an
// argument. Without an owner the target cannot be written, and setColor refuses it as unavailable.
OneDriveColorWriteTarget target(std::optional<OneDriveAccountIdentity> owner) {
    return {QUrl(u"https://onedrive.live.com/?id=abc"_s), u"/personal/me"_s,
            u"/personal/me/Documents/O'Brien"_s, std::move(owner)};
}

// The factory hands each surface to the writer, which owns it, and keeps a plain pointer in
// surfaces. Those pointers are good only as long as the writer keeps the surface.
class WriterTest : public ::testing::Test {
protected:
    WriterTest()
        : writer(
              [this](const OneDriveAccountIdentity& a, const QUuid&,
                     OneDriveSignInSurfaceDelegate& d) -> Result<std::unique_ptr<OneDriveSignInSurface>> {
                  auto surface = std::make_unique<FakeSurface>(d, a.id);
                  surfaces.append(surface.get());
                  return surface;
              },
              [](const OneDriveAccountIdentity&) { return QUuid::createUuid(); }, scheduler) {}

    // Starts a write and records its outcome.
    void start(const OneDriveColorWriteTarget& t, OneDriveFolderColor color = OneDriveFolderColor::blue) {
        // The setting is read through the closure each time the writer asks, so a test can switch
        // it off after the request has been accepted.
        writer.setColor(
            color, t, [this] { return enabled; }, [this](Result<void> r) { outcomes.append(r); });
    }
    // The newest surface, which need not belong to the latest start: a second request for the same
    // account reuses the first one's.
    FakeSurface& surface() { return *surfaces.last(); }
    QString lastErrorText() const { return outcomes.last().error().description; }

    bool enabled = true;
    ManualScheduler scheduler;
    QList<FakeSurface*> surfaces;
    QList<Result<void>> outcomes;
    // Declared after the scheduler and the lists so that it is destroyed before them. Some tests
    // end with a request still open, and the outcome it gets on destruction is appended to
    // outcomes.
    OneDriveFolderColorWriter writer;
    const OneDriveAccountIdentity me = account(u"personal|abc"_s, u"me@example.com"_s, u"abc"_s);
};

} // namespace

TEST_F(WriterTest, WritesWithoutShowingTheWindowWhenAlreadySignedIn) {
    start(target(me));
    ASSERT_EQ(surfaces.size(), 1);
    // The load is asked for within setColor itself, before the event loop runs.
    EXPECT_EQ(surface().loads, QList<QUrl>{target(me).pageURL});
    EXPECT_EQ(surface().lastTimeout, std::chrono::seconds(60));
    EXPECT_EQ(surface().message, u"使用するアカウント：個人用 — me@example.com\n「"_s +
                                     OneDriveFolderColors::title(OneDriveFolderColor::blue) +
                                     u"」を保存します。必ずこのアカウントでサインインしてください。"_s);

    // The address has an extra query item compared with the one loaded, and the attempt starts all
    // the same.
    surface().finishAt(QUrl(u"https://onedrive.live.com/?id=abc&x=1"_s));
    ASSERT_EQ(surface().scripts, 1);
    EXPECT_TRUE(writer.isSending());
    EXPECT_FALSE(surface().retryEnabled);
    // The colour travels as the text of its number, "5" for blue. The email and the cid go along
    // so that the script can compare them with the signed-in account.
    EXPECT_EQ(surface().arguments, (QVariantList{u"/personal/me"_s, u"/personal/me/Documents/O'Brien"_s,
                                                 u"5"_s, u"me@example.com"_s, u"abc"_s}));
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].has_value());
    EXPECT_FALSE(surface().shown);
    EXPECT_FALSE(writer.isSending());
    EXPECT_TRUE(surface().retryEnabled);
    EXPECT_FALSE(writer.hasPendingRequest());
}

TEST_F(WriterTest, RefusesWithoutDisturbingAnOpenRequest) {
    enabled = false;
    start(target(me));
    EXPECT_TRUE(Err::is(outcomes.last().error(), Err::readOnly));
    enabled = true;
    start(target(std::nullopt));
    EXPECT_TRUE(Err::is(outcomes.last().error(), Err::unavailable));
    EXPECT_EQ(lastErrorText(), u"このフォルダのOneDrive上の場所を取得できませんでした。"_s);
    // Both refusals come before the factory is asked, so no window is made for them.
    EXPECT_TRUE(surfaces.isEmpty());

    start(target(me));
    surface().finishAt(QUrl(u"https://login.example.com/"_s)); // waits for sign-in
    start(target(me));
    EXPECT_EQ(lastErrorText(), u"別のOneDriveの色変更が進行中です。"_s);
    // The three outcomes are the three refusals; the open request has not been answered and is
    // still pending.
    EXPECT_EQ(outcomes.size(), 3);
    EXPECT_TRUE(writer.hasPendingRequest());
    EXPECT_EQ(surfaces.size(), 1);
}

// A surface the factory refuses to make (the sign-in refused as root) ends the request at once with the
// factory's own error, not as an unknown location, and the next request asks the factory again.
TEST(OneDriveFolderColorWriter, AFactorysRefusalIsTheRequestsOutcome) {
    int made = 0;
    // Before the writer: it finishes its open request as it goes.
    QList<Result<void>> outcomes;
    OneDriveFolderColorWriter writer(
        [&](const OneDriveAccountIdentity& a, const QUuid&,
            OneDriveSignInSurfaceDelegate& d) -> Result<std::unique_ptr<OneDriveSignInSurface>> {
            if (++made == 1)
                return std::unexpected(Err::make(Err::signInRefused));
            return std::make_unique<FakeSurface>(d, a.id);
        },
        [](const OneDriveAccountIdentity&) { return QUuid::createUuid(); });
    const OneDriveAccountIdentity me = account(u"personal|abc"_s, u"me@example.com"_s, u"abc"_s);
    const auto start = [&] {
        writer.setColor(
            OneDriveFolderColor::red, target(me), [] { return true; },
            [&](Result<void> r) { outcomes.append(r); });
    };
    start();
    ASSERT_EQ(outcomes.size(), 1);
    ASSERT_FALSE(outcomes[0]);
    EXPECT_TRUE(Err::is(outcomes[0].error(), Err::signInRefused));
    EXPECT_TRUE(outcomes[0].error().description.startsWith(u"管理者（root）として実行しているため"_s));
    EXPECT_FALSE(writer.hasPendingRequest());

    start();
    // The refusal is not remembered for the account: the second request reaches the factory again
    // and this time gets a surface.
    EXPECT_EQ(made, 2);
    // Still the one outcome from the first request, since the second is waiting for its page.
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(writer.hasPendingRequest());
}

TEST_F(WriterTest, SignInOnAnotherHostShowsTheWindowThenWritesOnReturn) {
    start(target(me));
    surface().finishAt(QUrl(u"https://login.example.com/oauth"_s));
    EXPECT_TRUE(surface().shown);
    surface().delegate.retryPressed(surface()); // inert while the sign-in page is shown
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(surface().scripts, 0);

    // Coming back to the OneDrive host starts the attempt without a press on retry.
    surface().finishAt(QUrl(u"https://onedrive.live.com/?id=abc"_s));
    ASSERT_EQ(surface().scripts, 1);
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].has_value());
    EXPECT_FALSE(surface().shown);
}

TEST_F(WriterTest, JudgesTheScriptAnswer) {
    struct Case {
        QVariant answer;
        QString failure; // empty: the request stays open
    };
    const QString unreadable = u"OneDriveの応答を確認できませんでした。"_s;
    // A numeric code is shown in the message, while the text "403" is not converted and appears as
    // HTTP 0. A bare string, or a status that is not text, counts as unreadable. "signin" is no
    // failure and keeps the request open with the window shown.
    const Case cases[] = {
        {QVariantMap{{u"status"_s, u"error"_s}, {u"code"_s, 403}},
         u"OneDriveに色を保存できませんでした（HTTP 403）。サインイン状態とフォルダの編集権限を確認してください。"_s},
        {QVariantMap{{u"status"_s, u"error"_s}, {u"code"_s, u"403"_s}},
         u"OneDriveに色を保存できませんでした（HTTP 0）。サインイン状態とフォルダの編集権限を確認してください。"_s},
        {QVariant(u"saved"_s), unreadable},
        {QVariantMap{{u"status"_s, 1}}, unreadable},
        {QVariantMap{{u"status"_s, u"signin"_s}}, QString()},
    };
    for (const Case& c : cases) {
        outcomes.clear();
        start(target(me));
        surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
        surface().answer(c.answer);
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(outcomes.isEmpty());
            EXPECT_TRUE(surface().shown);
            // Ends the request that "signin" left open; otherwise the next start would be refused
            // as already in progress.
            writer.cancelPendingRequest();
        } else {
            ASSERT_EQ(outcomes.size(), 1);
            EXPECT_EQ(lastErrorText(), c.failure);
        }
        EXPECT_FALSE(writer.isSending());
    }

    outcomes.clear();
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    AppError scriptError;
    scriptError.domain = ErrorDomain::Web;
    scriptError.description = u"Failed to fetch"_s;
    // An error from running the script is handed on unchanged, unlike a failed answer, which gets
    // a text of the writer's own.
    surface().answer(std::unexpected(scriptError));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].error(), scriptError);
}

TEST_F(WriterTest, AccountMismatchExplainsAndWaits) {
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    surface().answer(
        QVariant(QVariantMap{{u"status"_s, u"accountMismatch"_s}, {u"account"_s, u"other@example.com"_s}}));
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(surface().shown);
    EXPECT_EQ(surface().message,
              u"アカウントが一致しないため保存していません。\n必要：個人用 — "
              u"me@example.com\n現在：other@example.com\n"
              u"下のWeb画面でアカウントを切り替え、「サインイン済み・再試行」を押してください。"_s);
    // Retry works here because the OneDrive page is still loaded, and it runs the script a second
    // time on that page.
    surface().delegate.retryPressed(surface());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(surface().scripts, 2);
    // An answer that does not name the signed-in account gets a "could not be confirmed" text in
    // its place.
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"accountMismatch"_s}}));
    EXPECT_TRUE(surface().message.contains(u"現在：確認できませんでした\n"_s));
}

TEST_F(WriterTest, ClosingIsRefusedWhileSendingAndCancelsWhileWaiting) {
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    // A save may be under way, so the window has to stay until the script has answered.
    EXPECT_FALSE(surface().delegate.shouldClose(surface()));
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"signin"_s}}));
    // shouldClose only gives permission; it is closed() that ends the request.
    EXPECT_TRUE(surface().delegate.shouldClose(surface()));
    surface().delegate.closed(surface());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(lastErrorText(), u"OneDriveへのサインインをキャンセルしました。"_s);
}

// Cancelling ends the request at once but cannot call back a script that is already running. The
// writer therefore stays in its sending state and refuses new requests as busy until the script
// answers or its page goes away.
TEST_F(WriterTest, CancellingFailsReadOnlyAndIgnoresALateAnswer) {
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    writer.cancelPendingRequest();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(Err::is(outcomes[0].error(), Err::readOnly));
    EXPECT_EQ(surface().emptyPages, 1);
    EXPECT_TRUE(surface().emptyPageAllowed);
    EXPECT_TRUE(writer.isSending());
    start(target(me)); // the old script still runs
    EXPECT_TRUE(Err::is(outcomes.last().error(), Err::busy));
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
    // The two outcomes are the cancellation and the busy refusal. The late "saved" adds none and
    // only frees the writer.
    EXPECT_EQ(outcomes.size(), 2);
    EXPECT_FALSE(writer.isSending());
    EXPECT_TRUE(surface().retryEnabled);
}

// A script whose page goes away never answers: each of these ends the request with an error, frees the
// writer for the next request and makes a late answer meaningless.
TEST_F(WriterTest, AScriptThatCanNoLongerAnswerEndsTheRequest) {
    struct Case {
        const char* name;
        // The event after which no answer can come any more.
        std::function<void()> end;
        QString reason;
    };
    const QList<Case> cases{
        {"reload", [this] { surface().delegate.pageStarted(surface()); },
         u"保存の途中でページが読み込み直されたため"_s},
        {"render process ended", [this] { surface().delegate.renderProcessEnded(surface()); },
         u"保存の途中でWebページの処理が終了したため"_s},
        {"timeout",
         [this] {
             // One millisecond short of the limit nothing may happen; the next step reaches the
             // limit exactly.
             scheduler.advance(OneDriveFolderColorWriter::scriptTimeout - std::chrono::milliseconds(1));
             EXPECT_TRUE(outcomes.isEmpty());
             scheduler.advance(std::chrono::milliseconds(1));
         },
         u"OneDriveからの応答がないため"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        start(target(me));
        surface().delegate.pageStarted(surface()); // loads before the script are no concern
        surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
        ASSERT_TRUE(writer.isSending());
        ASSERT_TRUE(outcomes.isEmpty());
        c.end();
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_TRUE(Err::is(outcomes[0].error(), Err::failed));
        EXPECT_TRUE(lastErrorText().startsWith(c.reason)) << lastErrorText().toStdString();
        EXPECT_FALSE(writer.isSending());
        EXPECT_FALSE(writer.hasPendingRequest());
        EXPECT_TRUE(surface().retryEnabled);
        // A limit left pending could later strike the following request.
        EXPECT_EQ(scheduler.pendingCount(), 0u);
        // Taken out of the surface, which the next round reuses, and called after its request has
        // ended. The writer has to recognise that the answer belongs to a finished attempt.
        auto late = std::move(surface().pendingScript);
        late(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
        EXPECT_EQ(outcomes.size(), 1);

        start(target(me));
        EXPECT_TRUE(writer.hasPendingRequest()); // not refused as busy
        // This request has not reached a script, so cancelling it leaves the writer free for the
        // next case at once.
        writer.cancelPendingRequest();
    }
}

TEST_F(WriterTest, AnAnsweredScriptLeavesNoTimeLimitBehind) {
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // A limit that was still armed would fire here and add a second outcome.
    scheduler.advance(OneDriveFolderColorWriter::scriptTimeout);
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].has_value());
}

TEST_F(WriterTest, ACancelWhileSendingStopsSendingWhenTheEmptyPageLoads) {
    start(target(me));
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    writer.cancelPendingRequest();
    ASSERT_EQ(outcomes.size(), 1);
    // A new page starting means the old script is gone and cannot answer, so this frees the writer
    // just as a late answer does. The request has already had its outcome, and gets no second one.
    surface().delegate.pageStarted(surface());
    EXPECT_FALSE(writer.isSending());
    EXPECT_EQ(outcomes.size(), 1);
    start(target(me));
    EXPECT_TRUE(writer.hasPendingRequest());
}

TEST_F(WriterTest, ASwitchedOffSettingEndsTheNextAttempt) {
    start(target(me));
    // Switched off after setColor has accepted the request: the setting is asked for again right
    // before the script, and a refusal there means no script runs.
    enabled = false;
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(Err::is(outcomes[0].error(), Err::readOnly));
    EXPECT_EQ(surface().scripts, 0);
}

TEST_F(WriterTest, LoadFailuresEndTheRequestButStoppedLoadsDoNot) {
    start(target(me));
    AppError error;
    error.domain = ErrorDomain::Web;
    error.code = -1001;
    // The last argument says whether the load was stopped. A stopped load leaves the request
    // waiting, while a real failure ends it with the same error.
    surface().delegate.pageFailed(surface(), error, true);
    EXPECT_TRUE(outcomes.isEmpty());
    surface().delegate.pageFailed(surface(), error, false);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].error(), error);
    EXPECT_FALSE(surface().shown);
}

TEST_F(WriterTest, OneSurfacePerActiveAccountAndOnlySafeSchemes) {
    start(target(me));
    // No page has arrived yet, so no script is running and the next start is not refused as busy.
    writer.cancelPendingRequest();
    start(target(me));
    writer.cancelPendingRequest();
    // The second request for the same account used the existing surface.
    EXPECT_EQ(surfaces.size(), 1);
    const auto other = account(u"business|t|c"_s, u"work@contoso.example"_s);
    start(target(other));
    writer.cancelPendingRequest();
    ASSERT_EQ(surfaces.size(), 2);
    EXPECT_EQ(surfaces[1]->account, other.id);

    auto& s = surface();
    // https and the empty page are let through; plain http, script addresses and addresses that
    // open another program are not.
    EXPECT_TRUE(s.delegate.allowsNavigation(s, QUrl(u"https://x.example/"_s)));
    EXPECT_TRUE(s.delegate.allowsNavigation(s, QUrl(u"about:blank"_s)));
    EXPECT_FALSE(s.delegate.allowsNavigation(s, QUrl(u"http://x.example/"_s)));
    EXPECT_FALSE(s.delegate.allowsNavigation(s, QUrl(u"javascript:alert(1)"_s)));
    EXPECT_FALSE(s.delegate.allowsNavigation(s, QUrl(u"ms-word:ofe|u|https://x"_s)));
}

TEST_F(WriterTest, AwaitingAWriteGivesItsOutcome) {
    // The write begins when setColor is called, not when the task is awaited, so the surface
    // already exists on the next line.
    auto task = writer.setColor(OneDriveFolderColor::red, target(me), [] { return true; });
    surface().finishAt(QUrl(u"https://onedrive.live.com/"_s));
    surface().answer(QVariant(QVariantMap{{u"status"_s, u"saved"_s}}));
    EXPECT_TRUE(QCoro::waitFor(task).has_value());

    auto refused = writer.setColor(OneDriveFolderColor::red, target(std::nullopt), [] { return true; });
    // A refusal also comes back as the task's result and not as an exception.
    EXPECT_TRUE(Err::is(QCoro::waitFor(refused).error(), Err::unavailable));
}

TEST(OneDriveAuthenticationProfiles, KeepsOneDistinctProfilePerAccount) {
    InMemoryDefaultsStore defaults;
    OneDriveAuthenticationProfiles profiles(defaults);
    const auto a = account(u"personal|a"_s, u"a@example.com"_s);
    const auto b = account(u"personal|b"_s, u"b@example.com"_s);

    const QUuid first = profiles.identifier(a);
    // The first call creates and stores the identifier, and later calls read it back.
    EXPECT_EQ(profiles.identifier(a), first);
    // Stored in upper case and without braces.
    EXPECT_EQ(defaults.dictionary(OneDriveAuthenticationProfiles::key())->value(a.id).toString(),
              first.toString(QUuid::WithoutBraces).toUpper());

    // Two accounts holding one identifier: the account asked for gets a new one, the other keeps its own.
    const QString shared = first.toString(QUuid::WithoutBraces).toLower();
    defaults.set(OneDriveAuthenticationProfiles::key(),
                 QVariantMap{{a.id, first.toString(QUuid::WithoutBraces).toUpper()}, {b.id, shared}});
    const QUuid renewed = profiles.identifier(b);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(profiles.identifier(a), first);

    // The null identifier parses but is no use as a profile, and "nonsense" does not parse. Each
    // is replaced, and the second call shows that the replacement was stored.
    for (const QVariant& bad :
         {QVariant(u"00000000-0000-0000-0000-000000000000"_s), QVariant(u"nonsense"_s)}) {
        defaults.set(OneDriveAuthenticationProfiles::key(), QVariantMap{{a.id, bad}});
        const QUuid fresh = profiles.identifier(a);
        EXPECT_FALSE(fresh.isNull());
        EXPECT_EQ(profiles.identifier(a), fresh);
    }

    defaults.set(OneDriveAuthenticationProfiles::key(), QVariantMap{{a.id, 7}, {b.id, shared}});
    profiles.identifier(b);
    // Asking for one account also clears out the other's entry, because 7 is not text.
    EXPECT_EQ(defaults.dictionary(OneDriveAuthenticationProfiles::key())->keys(), QStringList{b.id});
}

TEST(PageScriptCall, PassesArgumentsAsJsonAndAcceptsOnlyItsOwnNonce) {
    // The second name would close the parameter list early if it were pasted into the script, and
    // the value would do the same to a quoted string.
    PageScriptCall call(u"return a;"_s, {u"a"_s, u"b); alert(1"_s}, {u"'); alert(1); ('"_s});
    const QString text = call.scriptText();
    // The arguments are written as a JSON array, where the double quotes enclose the text and its
    // single quotes have no effect.
    EXPECT_TRUE(text.contains(u"[\"'); alert(1); ('\"]"_s));
    EXPECT_TRUE(text.contains(u"async function(a)"_s)); // a parameter name that is no identifier is dropped
    PageScriptCall other(u"return 1;"_s, {}, {});
    // An answer is a fixed prefix, the call's nonce and then a JSON object.
    const QString mine =
        u"sorvandel-script-result:"_s + call.nonce() + u":{\"ok\":true,\"value\":{\"status\":\"saved\"}}"_s;
    // Another call's nonce gives no outcome at all, which is different from a failed one: the
    // message is simply not meant for this call.
    EXPECT_FALSE(other.outcome(mine).has_value());
    const auto outcome = call.outcome(mine);
    // There are two layers: the outer one says that the message belongs to this call, the inner
    // one whether the script succeeded.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->value().toMap().value(u"status"_s).toString(), u"saved"_s);
    const auto failure = call.outcome(u"sorvandel-script-result:"_s + call.nonce() +
                                      u":{\"ok\":false,\"message\":\"boom\"}"_s);
    // A failed script is still an outcome of this call; its message becomes the description of the
    // inner error.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error().description, u"boom"_s);
}
