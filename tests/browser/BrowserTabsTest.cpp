// The tabs and panes on their own, against a fake of the workspace around them: what a refused operation
// leaves alone, what the host is asked and in which order when tabs come and go, how pinned tabs keep
// to the front across panes, and a tab's way from one window to another.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserTabs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Makes idle tabs and writes down, in order, what the tabs and panes asked of it. Folders exist when
// listed in `existing`.
class FakeTabsHost final : public BrowserTabsHost {
public:
    TabPointer makeTab(const QUuid& id, const QString& location,
                       const BrowserTabSettings& settings) override {
        auto browser =
            std::make_unique<BrowserModel>(location, listing, false, false, false, false, nullptr, nullptr);
        return std::make_shared<BrowserTab>(
            id, std::move(browser), settings.viewMode, settings.sortOption, settings.sortsAscending,
            settings.isPinned, settings.detailedSearchCriteria, settings.preservedSessionReference,
            ListViewColumnConfiguration{}, std::make_shared<NoSearch>());
    }
    void observe(const TabPointer& tab, bool applyingStoredDirectorySettings) override {
        events.append(u"observe %1 %2"_s.arg(tab->browser().currentURL())
                          .arg(applyingStoredDirectorySettings ? u"applying"_s : u"as received"_s));
    }
    void stopObserving(const QUuid& id) override { events.append(u"stop "_s + id.toString()); }
    QFuture<bool> directoryExists(const QString& path) const override {
        asked.append(path);
        return QtFuture::makeReadyFuture(existing.contains(path));
    }
    FileSortOption defaultSortOption() const override { return FileSortOption::modificationDate; }
    bool defaultSortsAscending() const override { return false; }
    NewTabViewPreference newTabViewPreference() const override { return newTabView; }
    void updateQuickLook() override { events.append(u"quick look"_s); }
    void persistSession() override { events.append(u"save"_s); }

    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    QSet<QString> existing;
    NewTabViewPreference newTabView = NewTabViewPreference::inheritCurrent;
    mutable QStringList asked;
    QStringList events;
};

// What a caller can see of the tabs and panes.
struct Arrangement {
    QList<QUuid> tabs;
    QUuid selected;
    BrowserPaneLayout layout;
    BrowserPaneTabIDs paneTabs;
    BrowserPaneSelectedTabIDs paneSelections;
    QList<ClosedBrowserTab> closed;

    explicit Arrangement(const BrowserTabs& t)
        : selected(t.selectedTabID())
        , layout(t.paneLayout())
        , paneTabs(t.paneTabIDs())
        , paneSelections(t.paneSelectedTabIDs())
        , closed(t.closedTabs()) {
        for (const auto& tab : t.tabs())
            tabs.append(tab->id());
    }
    friend bool operator==(const Arrangement&, const Arrangement&) = default;
    friend void PrintTo(const Arrangement& a, std::ostream* out) {
        *out << a.tabs.size() << " tabs, " << a.paneTabs.size() << " panes, " << a.closed.size()
             << " closed, selected " << a.selected.toString().toStdString();
    }
};

// A window whose tabs and panes start as the workspace's restore leaves them: one pane of tabs at
// /f/<name>, the first selected.
class Window {
public:
    explicit Window(const QStringList& names) {
        QList<BrowserTabs::TabPointer> made;
        for (const QString& name : names) {
            made.append(host.makeTab(QUuid::createUuid(), u"/f/"_s + name, {}));
            id[name] = made.last()->id();
        }
        tabs.setTabs(made);
        tabs.setSelectedTabID(made.first()->id());
        tabs.setPaneTabIDs({{primary, ids(names)}});
        tabs.setPaneSelectedTabIDs({{primary, made.first()->id()}});
    }
    ~Window() { host.listing->completeAll(AppError::cancelled()); }

    QList<QUuid> ids(const QStringList& names) const { return namedTabIDs(id, names); }
    QList<QUuid> paneList(const BrowserPaneID& pane) const { return paneListOf(tabs.paneTabIDs(), pane); }

    FakeTabsHost host;
    BrowserTabs tabs{host};
    QHash<QString, QUuid> id;
};

TEST(BrowserTabsTest, RefusalsChangeAnnounceAndSaveNothing) {
    // Panes: primary P (pinned), A, B; secondary C alone.
    Window w({u"A"_s, u"B"_s, u"P"_s});
    w.tabs.setTabPinned(w.id[u"P"_s], true);
    w.tabs.showTwoPanes(BrowserSplitAxis::horizontal);
    w.id[u"C"_s] = w.paneList(secondary).first();
    ASSERT_EQ(w.paneList(primary), w.ids({u"P"_s, u"A"_s, u"B"_s}));
    w.host.existing.insert(u"/f/here"_s);

    BrowserTabTransferState arriving;
    arriving.id = uuid(70);
    arriving.directoryPath = u"/f/here"_s;
    const auto arrivingWith = [&arriving](const std::function<void(BrowserTabTransferState&)>& change) {
        BrowserTabTransferState state = arriving;
        change(state);
        return state;
    };

    const auto id = [&w](const char* name) { return w.id.value(QString::fromLatin1(name)); };
    struct Refusal {
        const char* name;
        std::function<bool()> attempt; // false: refused, as far as the call can tell
    };
    const auto nothing = [](const std::function<void()>& call) {
        return [call] {
            call();
            return false;
        };
    };
    const std::vector<Refusal> refusals = {
        {"close a pinned tab", nothing([&] { w.tabs.closeTab(id("P")); })},
        {"close the only tab of a pane", nothing([&] { w.tabs.closeTab(id("C")); })},
        {"close an unknown tab", nothing([&] { w.tabs.closeTab(uuid(99)); })},
        {"close the others of a pane's only tab", nothing([&] { w.tabs.closeOtherTabs(id("C")); })},
        {"close the others of an unknown tab", nothing([&] { w.tabs.closeOtherTabs(uuid(99)); })},
        {"select the selected tab", nothing([&] { w.tabs.selectTab(id("A")); })},
        {"select an unknown tab", nothing([&] { w.tabs.selectTab(uuid(99)); })},
        {"select past the end", nothing([&] { w.tabs.selectTab(qsizetype(3)); })},
        {"select in a pane not holding it", nothing([&] { w.tabs.selectTab(id("A"), secondary); })},
        {"pin a pinned tab", nothing([&] { w.tabs.setTabPinned(id("P"), true); })},
        {"move a pinned tab", [&] { return w.tabs.moveTab(id("P"), std::nullopt, secondary); }},
        {"move an unknown tab", [&] { return w.tabs.moveTab(uuid(99), std::nullopt, primary); }},
        {"move before itself", [&] { return w.tabs.moveTab(id("A"), id("A"), primary); }},
        {"move to where it is", [&] { return w.tabs.moveTab(id("B"), std::nullopt, primary); }},
        {"move behind the pinned ones' front", [&] { return w.tabs.moveTab(id("A"), id("P"), primary); }},
        {"move before a tab of another pane", [&] { return w.tabs.moveTab(id("A"), id("B"), secondary); }},
        {"move a pane's only tab away", [&] { return w.tabs.moveTab(id("C"), std::nullopt, primary); }},
        {"send a pane's only tab over", [&] { return w.tabs.moveTabToOtherPane(id("C")); }},
        {"send a pinned tab over", [&] { return w.tabs.moveTabToOtherPane(id("P")); }},
        {"let a pinned tab go", [&] { return w.tabs.detachTab(id("P")); }},
        {"let an unknown tab go", [&] { return w.tabs.detachTab(uuid(99)); }},
        {"receive a pinned tab",
         [&] {
             return w.tabs.insertTransferredTab(arrivingWith([](auto& s) { s.isPinned = true; }),
                                                std::nullopt, primary);
         }},
        {"receive a tab this window has",
         [&] {
             return w.tabs.insertTransferredTab(arrivingWith([&](auto& s) { s.id = id("A"); }), std::nullopt,
                                                primary);
         }},
        {"receive before an unknown tab",
         [&] { return w.tabs.insertTransferredTab(arriving, uuid(99), primary); }},
        {"receive a relative folder",
         [&] {
             return w.tabs.insertTransferredTab(arrivingWith([](auto& s) { s.directoryPath = u"f/here"_s; }),
                                                std::nullopt, primary);
         }},
        {"receive a record that does not decode",
         [&] { return w.tabs.insertTransferredTab(QByteArray("{\"tab\":1}"), std::nullopt, primary); }},
    };

    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const Arrangement before(w.tabs);
        w.host.events.clear();
        QSignalSpy changed(&w.tabs, &BrowserTabs::changed);
        EXPECT_FALSE(refusal.attempt());
        EXPECT_EQ(Arrangement(w.tabs), before);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(w.host.events, QStringList{}); // nothing observed, stopped, shown or saved
    }
    // A folder missing here is known only once its check is back: refused then, in the same way.
    {
        const Arrangement before(w.tabs);
        w.host.events.clear();
        QSignalSpy changed(&w.tabs, &BrowserTabs::changed);
        std::optional<bool> inserted;
        EXPECT_TRUE(w.tabs.insertTransferredTab(arrivingWith([](auto& s) { s.directoryPath = u"/gone"_s; }),
                                                std::nullopt, primary, [&](bool done) { inserted = done; }));
        flushTurns();
        EXPECT_EQ(inserted, std::optional<bool>(false));
        EXPECT_EQ(Arrangement(w.tabs), before);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(w.host.events, QStringList{});
    }
    EXPECT_FALSE(w.tabs.canMoveTabToOtherPane(id("C")));
    EXPECT_FALSE(w.tabs.canMoveTabToOtherPane(id("P")));
    EXPECT_TRUE(w.tabs.canMoveTabToOtherPane(id("A")));
}

TEST(BrowserTabsTest, TabsLeaveAndComeBackThroughTheHost) {
    Window w({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        w.host.existing.insert(u"/f/"_s + name);
    w.tabs.selectTab(w.id[u"D"_s]);
    w.tabs.selectTab(w.id[u"C"_s]);
    const std::shared_ptr<BrowserTab> closing = w.tabs.tab(w.id[u"C"_s]); // kept, as a coroutine might
    closing->browser().performNavigation(u"/f/C"_s, NavigationTransition::reload);
    ASSERT_TRUE(closing->browser().isLoading());

    // The host stops observing the tab before the list without it is announced; the pane falls back to
    // the tab activated before it, not to its neighbour.
    w.host.events.clear();
    QObject::connect(&w.tabs, &BrowserTabs::tabsChanged, &w.tabs, [&w] { w.host.events.append(u"tabs"_s); });
    w.tabs.closeTab(w.id[u"C"_s]);
    EXPECT_EQ(w.host.events,
              (QStringList{u"stop "_s + w.id[u"C"_s].toString(), u"tabs"_s, u"quick look"_s, u"save"_s}));
    EXPECT_FALSE(closing->browser().isLoading());
    EXPECT_EQ(w.tabs.selectedTabID(), w.id[u"D"_s]);
    EXPECT_EQ(w.tabs.paneSelectedTabIDs().at(primary), w.id[u"D"_s]);

    // Closing the others of B remembers A and D in list order; reopening asks for the newest first,
    // drops the one that vanished and opens the next, observed with its folder's settings, at the end
    // of the active pane.
    w.tabs.closeOtherTabs(w.id[u"B"_s]);
    EXPECT_EQ(w.tabs.closedTabs(), (QList<ClosedBrowserTab>{{u"/f/C"_s, BrowserViewMode::list},
                                                            {u"/f/A"_s, BrowserViewMode::list},
                                                            {u"/f/D"_s, BrowserViewMode::list}}));
    w.host.existing.remove(u"/f/D"_s);
    w.host.events.clear();
    w.tabs.reopenClosedTab();
    flushTurns();
    const std::optional<QUuid> reopened = w.paneList(primary).value(1);
    ASSERT_FALSE(reopened->isNull());
    EXPECT_EQ(w.host.asked, (QStringList{u"/f/D"_s, u"/f/A"_s}));
    EXPECT_EQ(w.tabs.tab(*reopened)->browser().currentURL(), u"/f/A"_s);
    EXPECT_EQ(w.host.events.first(), u"tabs"_s);
    EXPECT_TRUE(w.host.events.contains(u"observe /f/A applying"_s));
    EXPECT_EQ(w.host.events.last(), u"save"_s);
    EXPECT_EQ(w.paneList(primary), (QList<QUuid>{w.id[u"B"_s], *reopened}));
    EXPECT_EQ(w.tabs.selectedTabID(), *reopened);
    EXPECT_EQ(w.tabs.closedTabs().size(), 1);

    // Folders that moved carry the stack along, silently.
    QSignalSpy changed(&w.tabs, &BrowserTabs::changed);
    w.tabs.relocateClosedTabs([](const QString& url) { return url == u"/f/C"_s ? u"/g/C"_s : url; });
    EXPECT_EQ(w.tabs.closedTabs().first().url, u"/g/C"_s);
    EXPECT_EQ(changed.count(), 0);
    // The stack runs empty: the last entry has vanished too; told once, nothing saved.
    w.host.events.clear();
    w.tabs.reopenClosedTab();
    flushTurns();
    EXPECT_EQ(w.paneList(primary).size(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(w.tabs.canReopenClosedTab());
    EXPECT_EQ(w.host.events, QStringList{});
}

TEST(BrowserTabsTest, PinnedTabsStayInFrontAcrossSplitMoveAndJoin) {
    Window w({u"A"_s, u"B"_s, u"P"_s});
    w.tabs.setTabPinned(w.id[u"P"_s], true);
    w.tabs.selectTab(w.id[u"B"_s]); // the new tabs take B's sort, B being unpinned
    w.tabs.tab(w.id[u"B"_s])->setSortOption(FileSortOption::fileSize);

    // The copy of the first pane's selected tab is made and observed through the host.
    w.host.events.clear();
    w.tabs.showTwoPanes(BrowserSplitAxis::vertical);
    ASSERT_EQ(w.paneList(secondary).size(), 1);
    w.id[u"B2"_s] = w.paneList(secondary).first();
    EXPECT_TRUE(w.host.events.contains(u"observe /f/B applying"_s));
    EXPECT_EQ(w.tabs.tab(w.id[u"B2"_s])->sortOption(), FileSortOption::fileSize);
    EXPECT_EQ(w.tabs.selectedTabID(), w.id[u"B"_s]);
    EXPECT_EQ(w.tabs.paneLayout().activePaneID, primary);

    // B, selected, goes over: the first pane selects the tab that took its place (its new last), the
    // second pane becomes active with B selected.
    ASSERT_TRUE(w.tabs.moveTabToOtherPane(w.id[u"B"_s]));
    EXPECT_EQ(w.paneList(primary), w.ids({u"P"_s, u"A"_s}));
    EXPECT_EQ(w.paneList(secondary), w.ids({u"B2"_s, u"B"_s}));
    EXPECT_EQ(w.tabs.paneSelectedTabIDs().at(primary), w.id[u"A"_s]);
    EXPECT_EQ(w.tabs.paneLayout().activePaneID, secondary);
    EXPECT_EQ(w.tabs.selectedTabID(), w.id[u"B"_s]);

    // A tab added from a pinned tab takes the settings' sort; pinned in the second pane, it comes first
    // there; joining puts the pinned tabs of both panes first, each pane's in its order.
    w.tabs.activatePane(primary);
    w.tabs.selectTab(w.id[u"P"_s]);
    w.tabs.activatePane(secondary);
    w.id[u"Q"_s] = w.tabs.addTab(u"/f/Q"_s, BrowserViewMode::icons, false);
    EXPECT_EQ(w.tabs.tab(w.id[u"Q"_s])->sortOption(), FileSortOption::fileSize); // B is selected here
    w.tabs.setTabPinned(w.id[u"Q"_s], true);
    EXPECT_EQ(w.paneList(secondary), w.ids({u"Q"_s, u"B2"_s, u"B"_s}));
    w.tabs.activatePane(primary);
    const QUuid fromPinned = w.tabs.addTab(u"/f/R"_s, BrowserViewMode::list, false);
    EXPECT_EQ(w.tabs.tab(fromPinned)->sortOption(), FileSortOption::modificationDate);
    EXPECT_FALSE(w.tabs.tab(fromPinned)->sortsAscending());
    w.id[u"R"_s] = fromPinned;

    w.tabs.showSinglePane();
    EXPECT_EQ(w.paneList(primary), w.ids({u"P"_s, u"Q"_s, u"A"_s, u"R"_s, u"B2"_s, u"B"_s}));
    EXPECT_EQ(w.tabs.paneLayout().visiblePanes, QList<BrowserPaneID>{primary});
    EXPECT_EQ(w.tabs.selectedTabID(), w.id[u"P"_s]);
}

// A tab opened by a command takes the settings' view, or for "inherit" the view of the tab selected
// when it is asked for, also when a pinned tab hands its location to a new tab.
TEST(BrowserTabsTest, ANewTabTakesTheSettingsViewOrTheSelectedTabs) {
    const struct {
        NewTabViewPreference setting;
        BrowserViewMode opened;
    } cases[] = {{NewTabViewPreference::inheritCurrent, BrowserViewMode::columns},
                 {NewTabViewPreference::list, BrowserViewMode::list},
                 {NewTabViewPreference::icons, BrowserViewMode::icons},
                 {NewTabViewPreference::columns, BrowserViewMode::columns}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        Window w({u"A"_s, u"P"_s});
        w.host.newTabView = c.setting;
        w.tabs.tab(w.id[u"A"_s])->setViewMode(BrowserViewMode::columns);
        const std::shared_ptr<BrowserTab> pinned = w.tabs.tab(w.id[u"P"_s]);
        pinned->setViewMode(BrowserViewMode::icons);
        w.tabs.setTabPinned(pinned->id(), true);
        EXPECT_EQ(w.tabs.newTabViewMode(), c.opened);

        // An unpinned tab keeps its location to itself.
        const Arrangement before(w.tabs);
        w.tabs.openLocationFromPinnedTab(u"/f/X"_s, *w.tabs.tab(w.id[u"A"_s]));
        EXPECT_EQ(Arrangement(w.tabs), before);

        w.tabs.openLocationFromPinnedTab(u"/f/X/../Y"_s, *pinned);
        const std::shared_ptr<BrowserTab> opened = w.tabs.selectedTab();
        EXPECT_EQ(opened->browser().currentURL(), u"/f/Y"_s);
        EXPECT_EQ(opened->viewMode(), c.opened);
        EXPECT_EQ(w.paneList(primary), (QList<QUuid>{pinned->id(), w.id[u"A"_s], opened->id()}));
    }
}

TEST(BrowserTabsTest, ATabGoesToAnotherWindowAndTheEmptiedPaneJoins) {
    Window source({u"A"_s, u"B"_s});
    Window target({u"T"_s, u"U"_s});
    source.tabs.showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid travelling = source.paneList(secondary).first();
    const std::shared_ptr<BrowserTab> leaving = source.tabs.tab(travelling);
    leaving->setViewMode(BrowserViewMode::columns);
    leaving->setSortOption(FileSortOption::kind);
    leaving->setIconZoomScale(1.5);
    // A sibling whose name begins like the folder's is not inside it.
    leaving->setSelectedURLs({u"/f/A/x"_s, u"/f/A/sub/y"_s, u"/f/Ab/z"_s});
    target.host.existing.insert(u"/f/A"_s);

    const std::optional<BrowserTabTransferState> state = source.tabs.transferState(travelling);
    ASSERT_TRUE(state);
    EXPECT_FALSE(source.tabs.transferState(uuid(99)));
    const Result<QByteArray> envelope = BrowserTabTransferEnvelope{7, uuid(1), *state}.encode();
    ASSERT_TRUE(envelope);

    // Received before U, in a pane that is not yet active: selected, the pane active, observed without
    // its folder's stored settings (it brings its own).
    target.host.events.clear();
    ASSERT_TRUE(target.tabs.insertTransferredTab(*envelope, target.id[u"U"_s], primary));
    flushTurns();
    EXPECT_EQ(target.paneList(primary), (QList<QUuid>{target.id[u"T"_s], travelling, target.id[u"U"_s]}));
    EXPECT_EQ(target.tabs.selectedTabID(), travelling);
    EXPECT_TRUE(target.host.events.contains(u"observe /f/A as received"_s));
    EXPECT_EQ(target.host.events.last(), u"save"_s);
    const std::shared_ptr<BrowserTab> arrived = target.tabs.tab(travelling);
    EXPECT_EQ(arrived->viewMode(), BrowserViewMode::columns);
    EXPECT_EQ(arrived->sortOption(), FileSortOption::kind);
    EXPECT_EQ(arrived->iconZoomScale(), 1.5);
    EXPECT_EQ(arrived->selectedURLs(), (QSet<QString>{u"/f/A/x"_s, u"/f/A/sub/y"_s}));

    // The source lets it go: not observed any more, not reopenable, and its emptied second pane joins
    // the window back into one pane with the first pane's selection.
    source.host.events.clear();
    ASSERT_TRUE(source.tabs.detachTab(travelling));
    EXPECT_EQ(source.host.events.first(), u"stop "_s + travelling.toString());
    EXPECT_TRUE(source.tabs.closedTabs().isEmpty());
    EXPECT_FALSE(source.tabs.tab(travelling));
    EXPECT_EQ(source.tabs.paneLayout().visiblePanes, QList<BrowserPaneID>{primary});
    EXPECT_EQ(source.tabs.paneTabIDs(), (BrowserPaneTabIDs{{primary, source.ids({u"A"_s, u"B"_s})}}));
    EXPECT_EQ(source.tabs.selectedTabID(), source.id[u"A"_s]);
}

} // namespace
