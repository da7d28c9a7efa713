// The window's dispatcher: its enabled answer is the row's over the context, a disabled row runs nothing,
// a control's pane is the active pane before its command runs, and a tab's command is that tab's.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserCommandDispatcher.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using C = BrowserCommand;
using S = BrowserCommandSurface;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() {
        BrowserWorkspaceModel& made = harness.make();
        harness.completeListings();
        workspace = &made;
        BrowserCommandTarget target;
        target.workspace = workspace;
        // The hooks note the pane active when they run.
        const auto note = [this](const QString& name) {
            return [this, name] {
                ran.append(name + u' ' + workspace->browserTabs().paneLayout().activePaneID.rawValue);
            };
        };
        target.toggleQuickLook = note(u"quick look"_s);
        target.togglePreviewPane = note(u"preview pane"_s);
        target.calculateSizes = note(u"sizes"_s);
        dispatcher.emplace(std::move(target));
    }

    WorkspaceHarness harness;
    BrowserWorkspaceModel* workspace = nullptr;
    QStringList ran;
    std::optional<BrowserCommandDispatcher> dispatcher;
};

} // namespace

// Over a state the context brings, and over the workspace's without one, on every surface.
TEST_F(DispatcherTest, EnabledIsTheRowsRuleOverTheContext) {
    BrowserCommandState busy;
    busy.selectionCount = 2;
    busy.hasSelectedDirectories = true;
    busy.isBusy = true;
    busy.hasTransferPayload = true;
    BrowserCommandState idle;
    idle.canGoUp = true;
    const std::optional<BrowserCommandState> states[] = {busy, idle, std::nullopt};
    const BrowserCommandState now = BrowserCommandState::of(*workspace);
    for (const std::optional<BrowserCommandState>& state : states) {
        for (S surface : {S::standard, S::toolbar, S::itemMenu}) {
            for (const BrowserCommandRow& row : BrowserCommandTable::rows()) {
                SCOPED_TRACE(QString::fromUtf16(row.name).toStdString());
                const CommandContext context{.surface = surface, .state = state};
                EXPECT_EQ(dispatcher->isEnabled(row.command, context),
                          BrowserCommandTable::isEnabled(row.command, state.value_or(now), surface));
            }
        }
    }
    // The state brought decides, not the workspace's: nothing is selected in it.
    EXPECT_FALSE(dispatcher->isEnabled(C::quickLook, {}));
    EXPECT_TRUE(dispatcher->isEnabled(C::quickLook, {.state = busy}));
}

TEST_F(DispatcherTest, ADisabledCommandRunsNothingAnEnabledOneRunsItsRow) {
    // Nothing is selected: Quick Look and the sizes are off whatever state the control brought.
    BrowserCommandState selected;
    selected.selectionCount = 1;
    selected.hasSelectedDirectories = true;
    dispatcher->run(C::quickLook, {.state = selected});
    dispatcher->run(C::calculateSize, {.surface = S::itemMenu});
    EXPECT_EQ(ran, QStringList());

    dispatcher->run(C::togglePreviewPane, {});
    EXPECT_EQ(ran, QStringList{u"preview pane primary"_s});
}

TEST_F(DispatcherTest, TheControlsPaneIsActiveBeforeItsCommandRuns) {
    dispatcher->run(C::showSideBySidePanes, {});
    ASSERT_EQ(workspace->browserTabs().paneLayout().visiblePanes.size(), 2);
    ASSERT_EQ(workspace->browserTabs().paneLayout().activePaneID, primary);

    dispatcher->run(C::togglePreviewPane, {.pane = secondary});
    EXPECT_EQ(ran, QStringList{u"preview pane secondary"_s});
    // A control without a pane runs on the active pane as it is.
    dispatcher->run(C::togglePreviewPane, {});
    EXPECT_EQ(ran, (QStringList{u"preview pane secondary"_s, u"preview pane secondary"_s}));
    // The pane becomes active even where its command turns out disabled, as the control's click does.
    dispatcher->run(C::quickLook, {.pane = primary});
    EXPECT_EQ(workspace->browserTabs().paneLayout().activePaneID, primary);
    EXPECT_EQ(ran.size(), 2);
}

// A tab's own command (a tab button's) reads that tab's values and acts on it, not on the selected tab,
// over the workspace's state or one the control took once for all its tabs.
TEST_F(DispatcherTest, ATabsCommandReadsAndActsOnThatTab) {
    BrowserTabs& tabs = workspace->browserTabs();
    const QUuid pinned = tabs.selectedTabID();
    const QUuid selected = tabs.addTab(std::nullopt, BrowserViewMode::list, true);
    tabs.setTabPinned(pinned, true);
    ASSERT_EQ(tabs.selectedTabID(), selected);
    for (const std::optional<BrowserCommandState>& state :
         {std::optional<BrowserCommandState>(), std::optional(dispatcher->state())}) {
        SCOPED_TRACE(state.has_value());
        EXPECT_TRUE(dispatcher->isEnabled(C::closeTab, {.state = state}));
        EXPECT_FALSE(dispatcher->isEnabled(C::closeTab, {.state = state, .tab = pinned}));
        EXPECT_FALSE(dispatcher->isEnabled(C::openTabInNewWindow, {.state = state, .tab = pinned}));
        EXPECT_TRUE(dispatcher->isEnabled(C::openTabInNewWindow, {.state = state, .tab = selected}));
    }
    dispatcher->run(C::togglePinTab, {.tab = pinned});
    EXPECT_FALSE(tabs.tab(pinned)->isPinned());
    EXPECT_FALSE(tabs.tab(selected)->isPinned());
}
