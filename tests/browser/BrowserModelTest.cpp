/*
 * Drives a browser model through folder navigation, failed listings, address input, moved folders
 * and file opening, and checks what it shows and remembers. The fixture keeps the model beside a
 * hand-moved scheduler and fake folder monitors. Tests on real folders go through open and go,
 * which return once the listing has ended; tests about the order of events use a manual listing
 * service, where a listing ends when the test completes its call, and a flush of pending turns
 * then lets the model take the result. The last test needs no model: it calls the default open
 * handler directly on a service with replaced callbacks.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserModel.h"
#include "files/VirtualLocation.h"
#include "operations/RecoveryLeftovers.h"
#include "platform/DesktopWords.h"
#include "platform/PathCodec.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs an open to its end and returns its outcome. The shared optional tells "not finished"
// (empty) from "finished without opening" (false), and the continuation holds its own reference,
// so it can still write if the wait gives up first. An open that never ends records a test failure
// and counts as not opened.
bool awaitOpen(BrowserModel& browser, const QString& path) {
    auto result = std::make_shared<std::optional<bool>>();
    auto done = browser.openFile(path).then([result](bool opened) { *result = opened; });
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }));
    return result->value_or(false);
}

// Tests that need a manual service or their own environment assign the model member themselves
// instead of calling open; go and TearDown then work on that model just the same.
class BrowserModelTest : public TempHomeTest {
protected:
    void TearDown() override {
        // The model goes first, while the scheduler, the monitors and the members its callbacks
        // reach through this are still there. Work it left in the background is then settled
        // before the fixture itself is destroyed.
        model.reset();
        settleBackgroundWork();
    }

    // A browser on the real listing at `relative` inside the temporary home, its first listing loaded.
    BrowserModel& open(const QString& relative, std::shared_ptr<DirectoryLoading> service = {}) {
        if (!service)
            service = std::make_shared<DirectoryService>();
        model = std::make_unique<BrowserModel>(
            home.path(relative), service, false, true, true, true,
            [this](QString path, std::function<bool()>) -> QCoro::Task<Result<void>> {
                // The path is recorded before the outcome is chosen, so an open that is made to
                // fail is listed too.
                opened.append(path);
                if (!openSucceeds)
                    co_return fail(BrowserModel::noApplicationError(path));
                co_return Result<void>{};
            },
            [this] { return officeMode; }, monitors.environment(scheduler));
        EXPECT_TRUE(finishes(model->waitUntilLoaded()));
        return *model;
    }
    void go(const QString& relative) {
        model->navigate(home.path(relative));
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(finishes(model->waitUntilLoaded()));
    }

    // Members are destroyed in reverse order, so the scheduler and the monitors must stay declared
    // before the model that uses them.
    ManualScheduler scheduler;
    FakeMonitors monitors;
    QStringList opened;
    bool openSucceeds = true;
    OfficeFileOpeningMode officeMode = OfficeFileOpeningMode::finder;
    std::unique_ptr<BrowserModel> model;
};

TEST_F(BrowserModelTest, HistoryFollowsNavigationBackForwardAndReload) {
    home.create({u"A/"_s, u"B/"_s, u"C/"_s, u"D/"_s});
    BrowserModel& browser = open(u"A"_s);
    go(u"B"_s);
    go(u"C"_s);
    browser.goBack();
    ASSERT_TRUE(finishes(browser.waitUntilLoaded()));
    EXPECT_EQ(browser.currentURL(), home.path(u"B"_s));
    EXPECT_EQ(browser.backStack(), QStringList{home.path(u"A"_s)});
    EXPECT_EQ(browser.forwardStack(), QStringList{home.path(u"C"_s)});

    // Going to the folder shown reloads it and leaves both stacks alone.
    const int revision = browser.itemsRevision();
    // B/. names the folder already shown. Were it taken for a new place, B would be pushed on the
    // back stack and the forward entry C would be lost.
    go(u"B/."_s);
    EXPECT_EQ(browser.itemsRevision(), revision + 1);
    EXPECT_EQ(browser.forwardStack(), QStringList{home.path(u"C"_s)});

    browser.goForward();
    ASSERT_TRUE(finishes(browser.waitUntilLoaded()));
    EXPECT_EQ(browser.currentURL(), home.path(u"C"_s));
    browser.goBack();
    ASSERT_TRUE(finishes(browser.waitUntilLoaded()));
    // A step to a new folder from the middle of the history: the stacks were back [A] and forward
    // [C] at B, so B joins the back stack and C is dropped.
    go(u"D"_s);
    EXPECT_EQ(browser.backStack(), (QStringList{home.path(u"A"_s), home.path(u"B"_s)}));
    EXPECT_TRUE(browser.forwardStack().isEmpty());

    // A pinned tab's handler takes the step over: nothing moves here.
    QStringList offered;
    browser.navigationRequestHandler = [&](const QString& location) {
        offered.append(location);
        return true;
    };
    browser.goBack();
    browser.navigate(home.path(u"A"_s));
    // Lets anything the two steps might have queued run before the checks, so a late navigation
    // would be noticed.
    flushTurns();
    // At D the back stack is [A, B], so going back offers B, its last entry; the direct navigation
    // offers A.
    EXPECT_EQ(offered, (QStringList{home.path(u"B"_s), home.path(u"A"_s)}));
    EXPECT_EQ(browser.currentURL(), home.path(u"D"_s));
    EXPECT_FALSE(browser.isLoading());
}

TEST_F(BrowserModelTest, OnlyTheNewestListingCommitsAndEveryLoadReportsItsEnd) {
    auto service = std::make_shared<ManualDirectoryService>();
    model = std::make_unique<BrowserModel>(u"/a"_s, service, false, true, true, true, nullptr, nullptr,
                                           monitors.environment(scheduler));
    // The first load began in the constructor, before the spy existed, but its end is still
    // counted because the manual service has not completed it yet.
    QSignalSpy finished(model.get(), &BrowserModel::loadFinished);
    service->complete(0, QList<FileItem>{itemIn(u"/a"_s, u"x"_s)});
    flushTurns();
    model->navigate(u"/b"_s);
    model->navigate(u"/c"_s);
    // Calls are numbered in the order they were made: 0 is /a, 1 is /b and 2 is /c. Starting /c
    // cancels the token of /b while that listing is still out.
    EXPECT_TRUE(service->calls[1]->token->isCancelled());
    EXPECT_EQ(model->statusText(), u"読み込み中"_s);

    service->complete(2, QList<FileItem>{itemIn(u"/c"_s, u"c1"_s), itemIn(u"/c"_s, u"c2"_s)});
    service->complete(1, QList<FileItem>{itemIn(u"/b"_s, u"b1"_s)}); // arrives late: dropped
    flushTurns();
    EXPECT_EQ(model->currentURL(), u"/c"_s);
    EXPECT_EQ(model->items().size(), 2);
    // /b never committed, so it leaves no trace in the history: the step counts as going from /a
    // straight to /c.
    EXPECT_EQ(model->backStack(), QStringList{u"/a"_s});
    EXPECT_EQ(model->statusText(), u"2項目"_s);
    ASSERT_EQ(finished.size(), 3); // the initial load, the superseded one and the newest
    QList<int> generations;
    for (const QList<QVariant>& args : finished)
        generations.append(args.at(0).toInt());
    // The check is that each generation ends exactly once; the order in which the superseded load
    // and the newest one report is left open.
    std::sort(generations.begin(), generations.end());
    EXPECT_EQ(generations, (QList<int>{1, 2, 3}));

    // waitUntilLoaded waits for a newer load started meanwhile.
    model->navigate(u"/d"_s);
    bool done = false;
    auto waiting = model->waitUntilLoaded().then([&] { done = true; });
    model->navigate(u"/e"_s);
    // Call 3 is /d, already superseded by /e, so its end must not wake the waiter that began
    // during it. Only call 4 does.
    service->complete(3, QList<FileItem>{});
    flushTurns();
    EXPECT_FALSE(done);
    service->complete(4, QList<FileItem>{});
    flushTurns();
    EXPECT_TRUE(done);
    EXPECT_EQ(model->currentURL(), u"/e"_s);
}

TEST_F(BrowserModelTest, AFailedListingKeepsTheFolderAndShowsTheBanner) {
    home.create({u"A/one"_s});
    BrowserModel& browser = open(u"A"_s);
    QSignalSpy finished(&browser, &BrowserModel::loadFinished);
    // A relative name is resolved against the folder shown, so this asks for A/missing, which does
    // not exist.
    browser.setAddressText(u"missing"_s);
    browser.submitAddress();
    ASSERT_TRUE(finishes(browser.waitUntilLoaded()));
    // A failed load reports its end as well; anything waiting for that signal would otherwise hang
    // on a bad path.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(browser.currentURL(), home.path(u"A"_s));
    EXPECT_EQ(browser.items().size(), 1);
    EXPECT_EQ(browser.addressText(), home.path(u"A"_s));
    EXPECT_FALSE(browser.isLoading());
    ASSERT_TRUE(browser.errorMessage());
    EXPECT_TRUE(browser.errorMessage()->startsWith(u"フォルダを読み込みできませんでした。"_s));
    EXPECT_TRUE(browser.backStack().isEmpty());
}

// What the listing's recovery left in a folder for the user shows in the banner once, when that folder
// is shown, and a later listing of it says nothing more.
TEST_F(BrowserModelTest, TheBannerSaysOnceWhatAnInterruptedOperationLeftInTheFolder) {
    home.create({u"A/"_s, u"B/"_s});
    // Posted before the browser exists and for B alone, so the check on A shows that listing
    // another folder neither displays the note nor uses it up.
    RecoveryLeftovers::post(home.path(u"B"_s));
    BrowserModel& browser = open(u"A"_s);
    EXPECT_FALSE(browser.noteMessage());
    go(u"B"_s);
    EXPECT_EQ(browser.noteMessage(), RecoveryLeftovers::message());
    EXPECT_FALSE(browser.errorMessage());
    go(u"B/."_s);
    EXPECT_FALSE(browser.noteMessage());
}

TEST_F(BrowserModelTest, HiddenItemsAndDSStoreFiles) {
    home.create({u"F/.DS_Store"_s, u"F/.hidden"_s, u"F/shown"_s});
    BrowserModel& browser = open(u"F"_s);
    const auto names = [&] {
        QStringList out;
        for (const FileItem& entry : browser.items())
            out.append(entry.name);
        // Sorted so that the comparison does not depend on the order the listing comes in.
        out.sort();
        return out;
    };
    EXPECT_EQ(names(), QStringList{u"shown"_s});
    browser.setShowsHiddenFiles(true);
    // .DS_Store is a dot file with a switch of its own: with hidden files shown and this off,
    // .hidden appears and .DS_Store does not.
    browser.setShowsDSStoreFiles(false);
    go(u"F"_s);
    EXPECT_EQ(names(), (QStringList{u".hidden"_s, u"shown"_s}));
    browser.setShowsDSStoreFiles(true);
    go(u"F"_s);
    EXPECT_EQ(names(), (QStringList{u".DS_Store"_s, u".hidden"_s, u"shown"_s}));
}

TEST_F(BrowserModelTest, AddressFieldForms) {
    home.create({u"Documents/"_s, u"cur/other/"_s, u"cur/sub/"_s});
    BrowserModel& browser = open(u"cur"_s);
    struct Case {
        QString typed;
        QString expected;
    };
    const std::vector<Case> cases{
        {u"  ~/Documents \n"_s, home.path(u"Documents"_s)},
        {u"~"_s, home.root()},
        {u"sub/../other"_s, home.path(u"cur/other"_s)},
        {home.path(u"cur/sub/"_s), home.path(u"cur/sub"_s)},
        {u" \n "_s, home.path(u"cur"_s)}, // blank: the address reverts to the folder shown
    };
    for (const Case& c : cases) {
        // Each case starts again from cur, because the one before may have ended elsewhere. After
        // "~", for example, sub/../other would be resolved against the home folder instead of cur.
        go(u"cur"_s);
        browser.setAddressText(c.typed);
        browser.submitAddress();
        ASSERT_TRUE(finishes(browser.waitUntilLoaded()));
        EXPECT_EQ(browser.currentURL(), c.expected) << c.typed.toStdString();
        EXPECT_EQ(browser.addressText(), c.expected) << c.typed.toStdString();
        EXPECT_FALSE(browser.errorMessage()) << c.typed.toStdString();
    }
}

TEST_F(BrowserModelTest, CanGoUpAndRebasing) {
    auto service = std::make_shared<ManualDirectoryService>();
    // Every model built here starts a listing on the one shared service, so call numbers depend on
    // how many were made before. The steps below therefore complete the last call rather than a
    // fixed index.
    const auto make = [&](const QString& at) {
        return std::make_unique<BrowserModel>(at, service, false, true, false, true, nullptr, nullptr,
                                              monitors.environment(scheduler));
    };
    EXPECT_FALSE(make(u"/"_s)->canGoUp());
    EXPECT_FALSE(make(VirtualLocation::applicationsURL())->canGoUp());
    EXPECT_TRUE(make(u"/media/usb"_s)->canGoUp());

    EXPECT_EQ(BrowserModel::rebased(u"/a/b/c"_s, u"/a/b"_s, u"/x/y"_s), u"/x/y/c"_s);
    // Only whole path components match: /a/bc begins with the text /a/b but does not lie inside
    // it, so it stays. The next line shows that a trailing slash on the old folder makes no
    // difference and that the folder itself is moved too.
    EXPECT_EQ(BrowserModel::rebased(u"/a/bc"_s, u"/a/b"_s, u"/x/y"_s), u"/a/bc"_s);
    EXPECT_EQ(BrowserModel::rebased(u"/a/b"_s, u"/a/b/"_s, u"/x/y"_s), u"/x/y"_s);

    // Walk /a -> /a/b -> /a/b/c, then the folder /a/b moves to /x/y.
    model = make(u"/a"_s);
    for (const QString& next : {u"/a/b"_s, u"/a/b/c"_s}) {
        model->navigate(next);
        service->complete(service->calls.size() - 1, QList<FileItem>{});
        flushTurns();
    }
    // True because the folder shown lay inside the moved one: /a/b/c becomes /x/y/c and is listed
    // again, while the history entry /a/b becomes /x/y and /a stays.
    EXPECT_TRUE(model->rebaseLocations(u"/a/b"_s, u"/x/y"_s));
    EXPECT_EQ(model->currentURL(), u"/x/y/c"_s);
    EXPECT_EQ(model->backStack(), (QStringList{u"/a"_s, u"/x/y"_s}));
    EXPECT_EQ(service->calls.back()->path, u"/x/y/c"_s); // reloaded there
    EXPECT_TRUE(model->isLoading());
    service->complete(service->calls.size() - 1, QList<FileItem>{});
    flushTurns();

    model->navigate(u"/a"_s);
    service->complete(service->calls.size() - 1, QList<FileItem>{});
    flushTurns();
    const std::size_t calls = service->calls.size();
    // False because /a, now shown, is outside /x/y. The history is still rewritten, from [/a,
    // /x/y, /x/y/c] to [/a, /z, /z/c], but no new listing is started.
    EXPECT_FALSE(model->rebaseLocations(u"/x/y"_s, u"/z"_s));
    EXPECT_EQ(model->backStack(), (QStringList{u"/a"_s, u"/z"_s, u"/z/c"_s}));
    EXPECT_EQ(service->calls.size(), calls);
}

// A caller's listing service may run the main loop as it ends (this stand-in resumes its waiting
// listings). When the model holds its last reference, that happens while the model is being destroyed,
// with the watch of its folder still on its way: the watch must be refused and freed then, never put into
// a model whose members are going (the sanitizer build reports it as a leak at exit).
TEST_F(BrowserModelTest, AWatchArrivingWhileTheModelIsDestroyedIsFreed) {
    home.create({u"F/"_s});
    auto service = std::make_shared<ManualDirectoryService>();
    model = std::make_unique<BrowserModel>(home.path(u"F"_s), service, false, true, true, true, nullptr,
                                           nullptr, monitors.environment(scheduler));
    {
        // The watch waits on the pool until the listing is in; its answer is then queued, not delivered.
        const std::lock_guard holdTheWatch(monitors.lock);
        service->complete(0, QList<FileItem>{});
        ASSERT_TRUE(finishes(model->waitUntilLoaded()));
    }
    // Blocks in place without turning the main loop, so the pool's work ends while its answer to
    // the model stays queued. Flushing turns here would deliver the watch and the case would no
    // longer be tested.
    ASSERT_TRUE(ThreadPools::userInitiated()->waitForDone(60'000));
    ASSERT_TRUE(monitors.watches(home.path(u"F"_s)));
    // The order matters: with the test's reference gone first, the model holds the last one, and
    // the service ends inside the model's destruction.
    service.reset();
    model.reset();
}

TEST_F(BrowserModelTest, OpeningFilesLocallyOnlineAndFailing) {
    home.create({u"F/doc.txt"_s});
    BrowserModel& browser = open(u"F"_s);
    EXPECT_TRUE(awaitOpen(browser, home.path(u"F/doc.txt"_s)));
    EXPECT_EQ(opened, QStringList{home.path(u"F/doc.txt"_s)});
    EXPECT_FALSE(browser.errorMessage());

    // Online mode for a file that is no Office document of a shared library: opened locally.
    officeMode = OfficeFileOpeningMode::online;
    EXPECT_TRUE(awaitOpen(browser, home.path(u"F/doc.txt"_s)));
    // The count shows that the second open went through the local handler again, although the mode
    // asks for online.
    EXPECT_EQ(opened.size(), 2);

    // The handler's reason reaches the user.
    openSucceeds = false;
    EXPECT_FALSE(awaitOpen(browser, home.path(u"F/doc.txt"_s)));
    ASSERT_TRUE(browser.errorMessage());
    EXPECT_EQ(*browser.errorMessage(),
              u"操作できませんでした。この種類のファイルを開くアプリケーションが設定されていません。"_s);
}

// Only the Applications folder runs what it lists: the same desktop entry shown in its own folder is a
// document like any other.
TEST_F(BrowserModelTest, AnEntryOfTheApplicationsFolderStartsItsApplicationAndIsADocumentElsewhere) {
    home.create({u"xdg/"_s});
    // Points the system-wide data folders at an empty one, so that the entry written below is the
    // only application listed. Otherwise the count of one would depend on what the machine has
    // installed.
    qputenv("XDG_DATA_DIRS", PathCodec::encode(home.path(u"xdg"_s)));
    home.write(u".local/share/applications/tool.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n");
    const QString entry = home.path(u".local/share/applications/tool.desktop"_s);
    QStringList launched;
    BrowserModelEnvironment environment = monitors.environment(scheduler);
    // Records the entry instead of starting it, and keeps launches apart from the documents
    // collected in opened.
    environment.launchApplication = [&launched](QString application) -> QCoro::Task<Result<void>> {
        launched.append(application);
        co_return Result<void>{};
    };
    model = std::make_unique<BrowserModel>(
        VirtualLocation::applicationsURL(), std::make_shared<DirectoryService>(), false, true, true, true,
        [this](QString path, std::function<bool()>) -> QCoro::Task<Result<void>> {
            opened.append(path);
            co_return Result<void>{};
        },
        [this] { return officeMode; }, environment);
    ASSERT_TRUE(finishes(model->waitUntilLoaded()));
    ASSERT_EQ(model->items().size(), 1);
    EXPECT_TRUE(awaitOpen(*model, entry));
    EXPECT_EQ(launched, QStringList{entry});
    EXPECT_TRUE(opened.isEmpty());

    // The same model moves to the folder that holds the entry, so the same path is now opened from
    // a different location: it reaches the open handler, and the list of launches does not grow.
    go(u".local/share/applications"_s);
    EXPECT_TRUE(awaitOpen(*model, entry));
    EXPECT_EQ(launched, QStringList{entry});
    EXPECT_EQ(opened, QStringList{entry});
}

TEST(BrowserModelDefaultOpen, AFileWithoutAnApplicationFailsSayingSoAndStartsNothing) {
    OpenWithService service;
    QStringList started;
    service.applicationsProvider = [](const QString&) { return QStringList{}; };
    service.openHandler = [&started](QStringList items, QString) -> QCoro::Task<Result<void>> {
        started += items;
        co_return Result<void>{};
    };
    // Two layers: the outer optional is empty until the open ends, and the inner result then holds
    // success or the error. Hence the double dereference in the checks below.
    auto result = std::make_shared<std::optional<Result<void>>>();
    auto done = BrowserModel::defaultFileOpenHandler(service)(u"/t/a.unknown"_s, {})
                    .then([result](Result<void> opened) { *result = std::move(opened); });
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_FALSE(**result);
    EXPECT_EQ((*result)->error(), BrowserModel::noApplicationError(u"/t/a.unknown"_s));
    EXPECT_EQ(UserFacingErrorFormatter::message((*result)->error(), u"操作"_s),
              u"操作できませんでした。"_s + DesktopWords::noApplicationForFile);
    EXPECT_TRUE(started.isEmpty());

    service.applicationsProvider = [](const QString&) { return QStringList{u"/apps/viewer.desktop"_s}; };
    // Empties the optional, not the shared pointer. Without this the next wait would see the
    // earlier outcome and return at once.
    result->reset();
    auto again =
        BrowserModel::defaultFileOpenHandler(service)(u"/t/a.txt"_s, {}).then([result](Result<void> opened) {
            *result = std::move(opened);
        });
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(**result);
    EXPECT_EQ(started, QStringList{u"/t/a.txt"_s});

    // An open no longer wanted once its file was looked at (another open or a navigation came meanwhile)
    // starts nothing, and says it was cancelled rather than failed. The look itself ran off the main thread.
    std::atomic<bool> lookedOnMainThread = false;
    service.applicationsProvider = [&lookedOnMainThread](const QString&) {
        lookedOnMainThread = lookedOnMainThread || QThread::currentThread() == qApp->thread();
        return QStringList{u"/apps/viewer.desktop"_s};
    };
    result->reset();
    // The callback answers whether the open is still wanted. An application is available here, so
    // the false answer alone keeps b.txt from being started.
    auto superseded = BrowserModel::defaultFileOpenHandler(service)(u"/t/b.txt"_s, [] {
                          return false;
                      }).then([result](Result<void> opened) { *result = std::move(opened); });
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_FALSE(**result);
    EXPECT_TRUE((*result)->error().isCancelled());
    EXPECT_EQ(started, QStringList{u"/t/a.txt"_s});
    EXPECT_FALSE(lookedOnMainThread);
}

} // namespace
