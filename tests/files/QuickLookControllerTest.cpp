#include "files/QuickLookController.h"
#include "platform/ThreadPools.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class FakePanel final : public QObject, public QuickLookPanelDriving {
public:
    bool visible = false;
    bool available = true;
    int presentations = 0;
    int closes = 0;
    QuickLookPreviewDataSource* dataSource = nullptr;
    QuickLookPanelDelegate* delegate = nullptr;

    bool isVisible() const override { return visible; }
    bool present(QuickLookPreviewDataSource* source, QuickLookPanelDelegate* panelDelegate) override {
        if (!available)
            return false;
        ++presentations;
        dataSource = source;
        delegate = panelDelegate;
        visible = true;
        return true;
    }
    void close() override {
        ++closes;
        visible = false;
    }
    bool isPanel(const QObject* object) const override { return object == this; }
};

class FakeWindow final : public QObject, public QuickLookSourceWindowDriving {
public:
    bool visible = true;
    bool key = true;
    int makeKeyCalls = 0;

    bool isVisible() const override { return visible; }
    bool isKeyWindow() const override { return key; }
    void makeKey() override {
        ++makeKeyCalls;
        key = true;
    }
};

// A folder "held" holding c.txt, listed as a FUSE disk of its own, whose calls the test holds at will.
struct HeldDisk {
    TempTree tree{{u"held/c.txt"_s}};
    QString root = tree.path(u"held"_s);
    QString item = tree.path(u"held/c.txt"_s);
    FixtureMountTable mounts{std::vector<FixtureMount>{{u"/"_s}, {root, "fuse.exfat", "/dev/held"}}};
    HeldVolume stopped{root};
};

class QuickLookControllerTest : public ::testing::Test {
protected:
    TempTree tree{{u"a.txt"_s, u"b.png"_s, u"dir/c.txt"_s}};
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
    FakeWindow* keyWindow = nullptr;
    QuickLookController controller{panel,
                                   [this] { return static_cast<QuickLookSourceWindowDriving*>(keyWindow); }};

    QString a() const { return tree.path(u"a.txt"_s); }
    QString b() const { return tree.path(u"b.png"_s); }
    // The items are looked at off the main thread: each call waits until the look has answered.
    void toggle(const QStringList& paths) {
        controller.toggle(paths);
        ASSERT_TRUE(waitUntil([&] { return !controller.isLooking(); }));
    }
    void updateIfVisible(const QStringList& paths) {
        controller.updateIfVisible(paths);
        ASSERT_TRUE(waitUntil([&] { return !controller.isLooking(); }));
    }
};

} // namespace

TEST_F(QuickLookControllerTest, ToggleShowsExistingItemsOnceThenHides) {
    const QString aWithDot = tree.path(u"dir/../a.txt"_s);
    toggle({a(), u"relative.txt"_s, aWithDot, tree.path(u"gone.txt"_s), b()});
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(controller.previewURLs(), (QStringList{a(), b()}));
    EXPECT_EQ(panel->dataSource, &controller);
    EXPECT_EQ(controller.numberOfPreviewItems(), 2);
    EXPECT_EQ(controller.previewItemAt(1), b());
    EXPECT_EQ(controller.previewItemAt(-1), std::nullopt);
    EXPECT_EQ(controller.previewItemAt(2), std::nullopt);

    toggle({tree.path(u"dir/c.txt"_s)}); // any existing item closes a visible panel
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(controller.previewURLs(), (QStringList{a(), b()}));
}

TEST_F(QuickLookControllerTest, ToggleWithOnlyMissingItemsChangesNothing) {
    toggle({a()});
    toggle({tree.path(u"gone.txt"_s)});
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->closes, 0);
    EXPECT_EQ(controller.previewURLs(), QStringList{a()});
}

TEST_F(QuickLookControllerTest, AMissingPanelLeavesNoItems) {
    panel->available = false;
    toggle({a()});
    EXPECT_TRUE(controller.previewURLs().isEmpty());
}

TEST_F(QuickLookControllerTest, FollowsTheSelectionOnlyWhileVisible) {
    updateIfVisible({a()});
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(controller.previewURLs().isEmpty());

    toggle({a()});
    updateIfVisible({b()});
    EXPECT_EQ(controller.previewURLs(), QStringList{b()});
    EXPECT_EQ(panel->presentations, 2);

    controller.setKeepsOpenWhenSelectionEmpties(true);
    updateIfVisible({});
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(controller.previewURLs(), QStringList{b()});

    controller.setKeepsOpenWhenSelectionEmpties(false);
    updateIfVisible({tree.path(u"gone.txt"_s)});
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(controller.previewURLs().isEmpty());
}

TEST_F(QuickLookControllerTest, ThePanelBelongsToTheWindowThatOpenedIt) {
    FakeWindow first, second;
    keyWindow = &first;
    EXPECT_FALSE(controller.isVisible(&first));
    EXPECT_FALSE(controller.isVisible(nullptr));
    toggle({a()});
    EXPECT_TRUE(controller.isVisible(&first));
    EXPECT_FALSE(controller.isVisible(&second));
    EXPECT_FALSE(controller.isVisible(nullptr));

    keyWindow = &second; // a later update keeps the owner
    updateIfVisible({b()});
    EXPECT_TRUE(controller.isVisible(&first));
}

TEST_F(QuickLookControllerTest, AGoneWindowMatchesOnlyNoWindow) {
    FakeWindow other;
    keyWindow = new FakeWindow;
    toggle({a()});
    delete keyWindow;
    keyWindow = nullptr;
    EXPECT_TRUE(controller.isVisible(nullptr));
    EXPECT_FALSE(controller.isVisible(&other));
}

TEST_F(QuickLookControllerTest, KeepsTheKeyboardInTheOpeningWindow) {
    FakeWindow window;
    keyWindow = &window;
    window.key = false; // presenting took the keyboard
    toggle({a()});
    EXPECT_EQ(window.makeKeyCalls, 1);

    window.key = false;
    QObject stranger;
    controller.windowDidBecomeKey(&stranger);
    controller.windowDidBecomeKey(nullptr);
    EXPECT_EQ(window.makeKeyCalls, 1);
    controller.windowDidBecomeKey(panel.get());
    EXPECT_EQ(window.makeKeyCalls, 2);

    window.key = false;
    window.visible = false; // a hidden window is left alone
    controller.windowDidBecomeKey(panel.get());
    EXPECT_EQ(window.makeKeyCalls, 2);

    window.visible = true;
    panel->close();
    controller.windowDidBecomeKey(panel.get());
    EXPECT_EQ(window.makeKeyCalls, 2);
}

// The items are looked at on the pool of their volume, never on the main thread: while a volume does not
// answer, the window does, the panel stays as it was, and a newer selection replaces the one waiting.
// Once the volume answers, the panel shows what the latest selection holds.
TEST_F(QuickLookControllerTest, AVolumeThatDoesNotAnswerLeavesThePanelAsItWasUntilItAnswers) {
    TempTree disk({u"held/c.txt"_s, u"held/d.txt"_s});
    const QString held = disk.path(u"held"_s);
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}});
    HeldVolume stopped(held);
    stopped.hold();

    controller.toggle({disk.path(u"held/c.txt"_s)});
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked at the item";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_TRUE(controller.isLooking());
    EXPECT_FALSE(panel->visible);
    // The toggle waiting takes the newer selection.
    controller.updateIfVisible({disk.path(u"held/d.txt"_s), tree.path(u"gone.txt"_s)});
    EXPECT_TRUE(HeldVolume::mainThreadAnswers());
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";

    stopped.release();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLooking(); }));
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->presentations, 1);
    EXPECT_EQ(controller.previewURLs(), QStringList{disk.path(u"held/d.txt"_s)});
}

// A selection across volumes is looked at on each volume's pool: a volume that does not answer holds only
// its own items. The panel opens on the items that answered, and takes the others in, in the selection's
// order, once their volume answers.
TEST_F(QuickLookControllerTest, AVolumeThatDoesNotAnswerHoldsOnlyItsOwnItemsOfTheSelection) {
    HeldDisk disk;
    const QString& item = disk.item;
    HeldVolume& stopped = disk.stopped;
    stopped.hold();

    controller.toggle({item, tree.path(u"gone.txt"_s), a()});
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked at the item";
    ASSERT_TRUE(waitUntil([&] { return panel->visible; })) << "the held volume held the other items";
    EXPECT_EQ(controller.previewURLs(), QStringList{a()});
    EXPECT_FALSE(controller.isLooking());

    stopped.release();
    ASSERT_TRUE(waitUntil([&] { return controller.previewURLs().size() == 2; }));
    EXPECT_EQ(controller.previewURLs(), (QStringList{item, a()}));
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
}

TEST_F(QuickLookControllerTest, OrderingOutDropsAToggleStillLooking) {
    HeldDisk disk;
    const QString& held = disk.root;
    HeldVolume& stopped = disk.stopped;
    stopped.hold();
    controller.toggle({disk.item});
    EXPECT_TRUE(stopped.waitUntilHeld());
    controller.orderOut();
    EXPECT_FALSE(controller.isLooking());
    stopped.release();
    ThreadPools::forPath(ThreadPools::userInitiated(), held)->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(panel->presentations, 0);
}

// A second toggle asked while the first still waits for its look is not lost: the two leave the panel as
// they would have, answered one after the other. A panel not up stays down; one up closes and opens again
// on the newer items.
TEST_F(QuickLookControllerTest, TwoTogglesAskedWhileTheFirstStillLooksDoWhatTheTwoWouldHaveDone) {
    HeldDisk disk;
    const QString& held = disk.root;
    const QString& item = disk.item;
    HeldVolume& stopped = disk.stopped;
    struct Case {
        bool upBefore;
        bool upAfter;
        QStringList shown;
    };
    for (const Case& expected : {Case{false, false, {}}, Case{true, true, {item}}}) {
        SCOPED_TRACE(expected.upBefore ? "panel up" : "panel down");
        if (expected.upBefore)
            toggle({a()});
        ASSERT_EQ(panel->visible, expected.upBefore);
        stopped.hold();
        controller.toggle({item});
        EXPECT_TRUE(stopped.waitUntilHeld());
        controller.toggle({item});
        stopped.release();
        ASSERT_TRUE(waitUntil([&] { return !controller.isLooking(); }));
        // The older look's answer, dropped, may still be on its way.
        ThreadPools::forPath(ThreadPools::userInitiated(), held)->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(panel->visible, expected.upAfter);
        EXPECT_EQ(controller.previewURLs(), expected.shown);
    }
}

// A toggle of a panel that shows one of the items closes it at once: what it shows was there when last
// looked at, so no look is needed to decide, and a volume that stopped answering does not keep it up.
TEST_F(QuickLookControllerTest, AToggleOfAPanelShowingTheItemsClosesItWithoutWaitingForTheirVolume) {
    HeldDisk disk;
    const QString& held = disk.root;
    const QString& item = disk.item;
    HeldVolume& stopped = disk.stopped;
    toggle({item});
    ASSERT_TRUE(panel->visible);

    stopped.hold();
    controller.toggle({item, tree.path(u"gone.txt"_s)});
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(controller.isLooking());
    EXPECT_EQ(panel->closes, 1);
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
    stopped.release();
    ThreadPools::forPath(ThreadPools::userInitiated(), held)->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(panel->presentations, 1);
}
