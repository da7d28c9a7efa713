/*
 * Checks how applications are found for a set of items and how items are opened with one of them,
 * from two sides. Most tests swap the service's hooks for closures over in-memory tables, so that
 * the offers, the missing paths, the names and the thread of each call are under the test's
 * control. The fixture tests at the end run a service as constructed against desktop entries and
 * files set up for the test. Opening returns a coroutine task, which the tests drive with
 * QCoro::waitFor; background searches answer through the event loop, so those tests wait for a
 * flag that the callback sets.
 */
#include "files/OpenWithService.h"
#include "platform/ThreadPools.h"
#include "support/DesktopFixture.h"
#include "support/FixtureMountTable.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QStringList ids(const QList<OpenWithApplication>& applications) {
    QStringList out;
    for (const OpenWithApplication& application : applications)
        out.append(application.id);
    return out;
}

// A service over a table of items and the applications they offer; everything named exists unless
// listed as missing.
OpenWithService fakeService(const std::map<QString, QStringList>& offers, const QStringList& missing = {},
                            const std::map<QString, QString>& names = {}) {
    // openHandler keeps its default here, so a test that opens items through this service sets its
    // own handler first.
    OpenWithService service;
    // The tables are captured by value: callers pass temporaries, and the closures run long after
    // those are gone, sometimes on pool threads.
    service.applicationsProvider = [offers](const QString& item) {
        const auto found = offers.find(item);
        return found == offers.end() ? QStringList() : found->second;
    };
    // One list serves items and applications alike, and it is matched on the exact spelling it is
    // asked about.
    service.urlExists = [missing](const QString& path) { return !missing.contains(path); };
    service.applicationNameProvider = [names](const QString& application) -> std::optional<QString> {
        const auto found = names.find(application);
        // No entry gives nullopt, while an entry with an empty string gives a present but empty
        // name; a test can set up either.
        return found == names.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    return service;
}

} // namespace

TEST(OpenWithService, IntersectsOfferedApplicationsInTheFirstItemsOrder) {
    const QString a = u"/apps/a.desktop"_s, b = u"/apps/b.desktop"_s, c = u"/apps/c.desktop"_s;
    const auto service =
        fakeService({{u"/f/one"_s, {a, b, c}}, {u"/f/two"_s, {c, a}}, {u"/f/gone"_s, {a}}}, {u"/f/gone"_s});
    struct Case {
        QStringList items;
        QStringList expected;
    };
    // The first item sets the order and the others only filter: a, b, c against {c, a} leaves a,
    // c, and the reverse leaves c, a. A missing item empties the result even though the table
    // offers a for it.
    const Case cases[] = {
        {{u"/f/one"_s}, {a, b, c}},
        {{u"/f/one"_s, u"/f/two"_s}, {a, c}},
        {{u"/f/two"_s, u"/f/one"_s}, {c, a}},
        {{u"/f/one"_s, u"/f/gone"_s}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(service.applications(c.items)), c.expected) << c.items.join(u',').toStdString();
}

TEST(OpenWithService, DropsUnusableApplicationsAndNamesByFileWhenNameless) {
    const QString good = u"/apps/good.desktop"_s, nameless = u"/apps/Text Editor.desktop"_s;
    // Five offers come down to two: the relative path and the missing one are dropped, and
    // /apps/./good.desktop is the same application as good once its path is cleaned.
    const auto service = fakeService(
        {{u"/f/x"_s,
          {u"relative.desktop"_s, u"/apps/missing.desktop"_s, good, u"/apps/./good.desktop"_s, nameless}}},
        {u"/apps/missing.desktop"_s}, {{good, u"良い"_s}, {nameless, QString()}});
    const QList<OpenWithApplication> applications = service.applications({u"/f/x"_s});
    ASSERT_EQ(applications.size(), 2);
    EXPECT_EQ(applications[0], (OpenWithApplication{good, good, u"良い"_s}));
    // The empty name gives way to the file name without its folder and .desktop suffix.
    EXPECT_EQ(applications[1].name, u"Text Editor"_s);
}

TEST(OpenWithService, RepeatedItemsCountOnceForFindingAndOpening) {
    QStringList asked;
    auto service = fakeService({{u"/f/one"_s, {u"/apps/a.desktop"_s}}});
    // Copied out before the hook is replaced; calling service.applicationsProvider from inside the
    // new closure would recurse without end.
    const auto provider = service.applicationsProvider;
    service.applicationsProvider = [&](const QString& item) {
        asked.append(item);
        return provider(item);
    };
    QStringList opened;
    QString openedWith;
    // The arguments are taken by value so that they live in the coroutine frame, not in the
    // caller's expression.
    service.openHandler = [&](QStringList items, QString application) -> QCoro::Task<Result<void>> {
        opened = items;
        openedWith = application;
        co_return Result<void>{};
    };
    EXPECT_EQ(service.applications({u"/f/one"_s, u"/f/./one"_s}).size(), 1);
    EXPECT_EQ(asked, QStringList{u"/f/one"_s});
    // One of the two paths takes a detour through "..", so the check on openedWith holds only if
    // the handler is given the clean spelling.
    const OpenWithApplication application{u"/apps/a.desktop"_s, u"/apps/../apps/a.desktop"_s, u"A"_s};
    EXPECT_TRUE(QCoro::waitFor(service.open({u"/f/one"_s, u"/f/x/../one"_s}, application)).has_value());
    EXPECT_EQ(opened, QStringList{u"/f/one"_s});
    EXPECT_EQ(openedWith, u"/apps/a.desktop"_s);
}

// The applications (and the content type they follow) are asked once per extension, whatever its case,
// and once for each file without one.
TEST(OpenWithService, AsksOncePerExtension) {
    QStringList asked;
    auto service = fakeService({});
    service.applicationsProvider = [&](const QString& item) {
        asked.append(item);
        return QStringList{u"/apps/a.desktop"_s};
    };
    // Eight items lead to five questions: b.TXT and d.txt share the answer for a.txt, and e.png
    // that for c.png. The leading dot of .hidden does not start an extension, so that file is
    // asked about by itself.
    const QStringList items{u"/f/a.txt"_s,  u"/f/b.TXT"_s,    u"/f/c.png"_s,   u"/f/d.txt"_s,
                            u"/f/README"_s, u"/f/Makefile"_s, u"/f/.hidden"_s, u"/f/e.png"_s};
    EXPECT_EQ(service.applications(items).size(), 1);
    EXPECT_EQ(asked,
              (QStringList{u"/f/a.txt"_s, u"/f/c.png"_s, u"/f/README"_s, u"/f/Makefile"_s, u"/f/.hidden"_s}));
}

// The search runs off the main thread and answers on it; a receiver gone by then gets nothing.
TEST(OpenWithService, FindsInTheBackgroundAndAnswersALivingReceiver) {
    auto service = fakeService({{u"/f/one"_s, {u"/apps/a.desktop"_s}}});
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    // Atomic because a pool thread writes it while the main thread may read; the answer's own
    // variables are plain since the callback is expected on the main thread.
    std::atomic<bool> askedOffTheMainThread = false;
    service.applicationsProvider = [&](const QString&) {
        askedOffTheMainThread = QThread::currentThreadId() != mainThread;
        return QStringList{u"/apps/a.desktop"_s};
    };
    QObject receiver;
    std::optional<QList<OpenWithApplication>> answered;
    bool answeredOnTheMainThread = false;
    service.applicationsInBackground({u"/f/one"_s}, &receiver, [&](QList<OpenWithApplication> found) {
        answeredOnTheMainThread = QThread::currentThreadId() == mainThread;
        answered = found;
    });
    ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(ids(*answered), QStringList{u"/apps/a.desktop"_s});
    EXPECT_TRUE(askedOffTheMainThread);
    EXPECT_TRUE(answeredOnTheMainThread);

    bool late = false;
    auto gone = std::make_unique<QObject>();
    service.applicationsInBackground({u"/f/one"_s}, gone.get(),
                                     [&](QList<OpenWithApplication>) { late = true; });
    // No events are processed between the request and this line, so no queued answer can arrive
    // before the receiver is destroyed. Waiting for the pool and then delivering what was posted
    // gives a late answer every chance to show itself before the check.
    gone.reset();
    ThreadPools::userInitiated()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

// The items of each volume are asked on that volume's own pool, and the answer is what applications()
// gives for them all. A volume whose items have no application in common answers for every item at
// once: a volume that does not answer meanwhile holds nothing.
TEST(OpenWithService, AsksEachVolumesItemsOnItsOwnPool) {
    // Puts /v on a volume of its own, so /f/one and /v/two belong to different pools.
    const FixtureMountTable mounts({{u"/"_s}, {u"/v"_s, "fuse.exfat", "/dev/v"}});
    const QString a = u"/apps/a.desktop"_s, b = u"/apps/b.desktop"_s, c = u"/apps/c.desktop"_s;
    auto service =
        fakeService({{u"/f/one"_s, {a, b, c}}, {u"/v/two"_s, {c, a}}, {u"/f/gone"_s, {a}}}, {u"/f/gone"_s});
    QSemaphore gate;
    std::atomic<bool> holdsTheVolume = false;
    const auto provider = service.applicationsProvider;
    service.applicationsProvider = [&, provider](const QString& item) {
        // The semaphore starts empty, so a question about a /v item blocks its pool thread here
        // until the test releases the gate.
        if (holdsTheVolume && item.startsWith(u"/v/"_s))
            gate.acquire();
        return provider(item);
    };
    QObject receiver;
    const auto inBackground = [&](const QStringList& items) {
        std::optional<QStringList> answered;
        service.applicationsInBackground(items, &receiver,
                                         [&](QList<OpenWithApplication> found) { answered = ids(found); });
        EXPECT_TRUE(waitUntil([&] { return answered.has_value(); })) << items.join(u',').toStdString();
        // The placeholder keeps a search that timed out apart from one that answered with an empty
        // list.
        return answered.value_or(QStringList{u"no answer"_s});
    };
    struct Case {
        QStringList items;
        QStringList expected;
    };
    // The order follows the items as passed, not which volume answers first.
    const Case cases[] = {
        {{u"/f/one"_s, u"/v/two"_s}, {a, c}},
        {{u"/v/two"_s, u"/f/one"_s}, {c, a}},
        {{u"/v/two"_s, u"/f/gone"_s}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inBackground(c.items), c.expected) << c.items.join(u',').toStdString();

    holdsTheVolume = true;
    // /f/gone is missing, which alone makes the result empty, so the answer must come while /v/two
    // is still stuck at the gate.
    EXPECT_EQ(inBackground({u"/v/two"_s, u"/f/gone"_s}), QStringList());
    gate.release();
    // The blocked call uses gate and the flag by reference, so it has to finish before they go out
    // of scope. If it had not reached the gate yet, the released permit lets it straight through.
    ThreadPools::forPath(ThreadPools::userInitiated(), u"/v/two"_s)->waitForDone();
}

TEST(OpenWithService, OpeningNothingCallsNothingAndErrorsPassThrough) {
    OpenWithService service;
    int calls = 0;
    service.openHandler = [&](QStringList, QString) -> QCoro::Task<Result<void>> {
        ++calls;
        co_return fail(AppError::posix(EIO, u"/x"_s));
    };
    const OpenWithApplication application{u"/a.desktop"_s, u"/a.desktop"_s, u"A"_s};
    // An empty list counts as success without the handler being called, although this handler
    // would fail.
    EXPECT_TRUE(QCoro::waitFor(service.open({}, application)).has_value());
    EXPECT_EQ(calls, 0);
    const Result<void> result = QCoro::waitFor(service.open({u"/x"_s}, application));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), AppError::posix(EIO, u"/x"_s));
}

class OpenWithDesktopTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // desktop.
    DesktopFixture desktop;
};

TEST_F(OpenWithDesktopTest, OffersTheDesktopsApplicationsDefaultFirstWithJapaneseNames) {
    const QString viewer =
        desktop.addRecordingApplication(u"viewer"_s, u"Viewer"_s, {u"text/plain"_s}, u"閲覧"_s);
    const QString editor = desktop.addRecordingApplication(u"editor"_s, u"Editor"_s, {u"text/plain"_s});
    desktop.addRecordingApplication(u"painter"_s, u"Painter"_s, {u"image/png"_s});
    // The editor is registered after the viewer, so its first place in the result comes from being
    // the default and not from the order of registration.
    desktop.setDefaultApplication(u"text/plain"_s, u"editor"_s);
    desktop.write(u"docs/note.txt"_s, "hello");
    desktop.write(u"docs/other.txt"_s, "hello");

    const QList<OpenWithApplication> applications =
        OpenWithService().applications({desktop.path(u"docs/note.txt"_s), desktop.path(u"docs/other.txt"_s)});
    ASSERT_EQ(ids(applications), (QStringList{editor, viewer}));
    EXPECT_EQ(applications[0].name, u"Editor"_s);
    EXPECT_EQ(applications[1].name, u"閲覧"_s);
}

TEST_F(OpenWithDesktopTest, OpensItemsWithoutAShell) {
    const QString editor = desktop.addRecordingApplication(u"editor"_s, u"Editor"_s, {u"text/plain"_s});
    // A name a shell would act on must arrive as it is.
    const QString tricky = desktop.path(u"docs/$(touch pwned) -x; a.txt"_s);
    desktop.write(u"docs/$(touch pwned) -x; a.txt"_s, "x");
    desktop.write(u"docs/b.txt"_s, "x");
    const OpenWithService service;
    // value(0) gives a default-constructed application when nothing was found, so the next check
    // fails cleanly instead of indexing an empty list.
    const auto application = service.applications({tricky}).value(0);
    ASSERT_EQ(application.url, editor);

    const Result<void> result =
        QCoro::waitFor(service.open({tricky, desktop.path(u"docs/b.txt"_s)}, application));
    ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
    // The launched program is a separate process, so its record may appear only after open() has
    // already succeeded.
    const std::optional<QStringList> record = desktop.waitForRecord(u"editor"_s);
    ASSERT_TRUE(record);
    // GIO hands local items to %U programs as paths; the names arrive untouched, each one argument.
    EXPECT_EQ(record->mid(1), (QStringList{tricky, desktop.path(u"docs/b.txt"_s)}));
    EXPECT_FALSE(desktop.exists(u"pwned"_s));
}

TEST_F(OpenWithDesktopTest, AProgramThatCannotStartFailsTheOpen) {
    // The desktop entry exists but its command names a program this test never creates, so the
    // failure comes from starting it.
    const QString broken = desktop.addApplication(u"broken"_s, u"Broken"_s, {u"text/plain"_s},
                                                  desktop.binDir() + u"/absent %U"_s);
    desktop.write(u"a.txt"_s, "x");
    // The application is put together by hand, so the result depends on open() alone and not on a
    // search offering the broken entry.
    const Result<void> result =
        QCoro::waitFor(OpenWithService().open({desktop.path(u"a.txt"_s)}, {broken, broken, u"Broken"_s}));
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().description.isEmpty());
}
