/*
 * Checks how pane lists and selections are repaired against the tabs that exist and the panes that
 * are visible. The table spells tabs as letters; the loop turns them into identifiers, builds the
 * input state, runs normalizePaneState and turns the identifiers it returns back into letters, so
 * input and expectation read the same way. A second test covers the pinned-first order by itself.
 */
#include "browser/BrowserPaneNormalization.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Tabs are named by letters; an upper-case letter is a pinned tab, "?" names a tab that does not exist.
QUuid idOf(QChar name) {
    // Lower-casing first gives u'A' and u'a' the same identifier, so being pinned never changes
    // which tab a letter names. The code unit fills the last two hex digits: u'a' is 0x61, so its
    // identifier ends in 61.
    return QUuid::fromString(
        u"00000000-0000-4000-8000-0000000000%1"_s.arg(name.toLower().unicode(), 2, 16, QChar(u'0')));
}

QList<QUuid> idsOf(const QString& names) {
    QList<QUuid> ids;
    for (QChar name : names)
        ids.append(idOf(name));
    return ids;
}

QString namesOf(const QList<QUuid>& ids, const QString& alphabet) {
    QString names;
    // The first letter with a matching identifier is taken in the case the alphabet has it: with
    // "AbCd" the identifier of u'a' comes back as u'A'. An identifier outside the alphabet becomes
    // u'?', so it still takes a place in the result.
    for (const QUuid& id : ids) {
        const auto found =
            std::find_if(alphabet.begin(), alphabet.end(), [&](QChar c) { return idOf(c) == id; });
        names.append(found == alphabet.end() ? u'?' : *found);
    }
    return names;
}

const BrowserPaneID P = BrowserPaneID::primary();
const BrowserPaneID S = BrowserPaneID::secondary();

struct Case {
    const char* what;
    QString tabs;                 // in tab-list order; upper case = pinned
    QList<BrowserPaneID> visible; // layout order
    QList<std::pair<BrowserPaneID, QString>> lists;
    QList<std::pair<BrowserPaneID, QChar>> selections;
    QChar fallback;
    QString expectedPrimary;
    QString expectedSecondary; // "-" when the entry must be missing
    QChar expectedPrimarySelection;
    QChar expectedSecondarySelection; // u'-' when the entry must be missing
};

} // namespace

TEST(PaneNormalization, RepairsEveryOddPaneState) {
    // In the row with "AbCd", primary lists d, A, b and no pane lists C; C is added at the end and
    // the pinned tabs go first, which gives A, C, d, b. Tabs moved in from a hidden secondary
    // follow the tab list, not the hidden pane's own order: "cb" there still ends as "abcd" in
    // primary.
    const Case cases[] = {
        {"a tab in two visible panes stays with the pane listed first in the layout",
         u"abc"_s,
         {S, P},
         {{P, u"ab"_s}, {S, u"bc"_s}},
         {{P, u'a'}, {S, u'b'}},
         u'a',
         u"a"_s,
         u"bc"_s,
         u'a',
         u'b'},
        {"a repeated identifier keeps its first occurrence",
         u"abc"_s,
         {P},
         {{P, u"abac"_s}},
         {{P, u'c'}},
         u'a',
         u"abc"_s,
         u"-"_s,
         u'c',
         u'-'},
        {"a tab no pane lists is appended to primary, a pinned one at the end of the pinned group",
         u"AbCd"_s,
         {P},
         {{P, u"dAb"_s}},
         {{P, u'd'}},
         u'd',
         u"ACdb"_s,
         u"-"_s,
         u'd',
         u'-'},
        {"single pane: tabs listed only under the hidden secondary move to primary; its entry stays",
         u"abcd"_s,
         {P},
         {{P, u"a"_s}, {S, u"cb"_s}},
         {{P, u'a'}, {S, u'c'}},
         u'a',
         u"abcd"_s,
         u"cb"_s,
         u'a',
         u'c'},
        {"a visible secondary holding only dropped tabs gets the fallback, which stays in primary too",
         u"ab"_s,
         {P, S},
         {{P, u"ab"_s}, {S, u"xy"_s}},
         {{P, u'b'}, {S, u'x'}},
         u'a',
         u"ab"_s,
         u"a"_s,
         u'b',
         u'a'},
        {"a visible pane without an entry gets the fallback",
         u"ab"_s,
         {P, S},
         {{P, u"ab"_s}},
         {},
         u'b',
         u"ab"_s,
         u"b"_s,
         u'a',
         u'b'},
        {"a selection no longer listed becomes the first tab, a pinned one when the pane has one",
         u"aBc"_s,
         {P, S},
         {{P, u"aB"_s}, {S, u"c"_s}},
         {{P, u'c'}, {S, u'c'}},
         u'a',
         u"Ba"_s,
         u"c"_s,
         u'B',
         u'c'},
        {"a listed selection stays even when it is not first",
         u"abc"_s,
         {P},
         {{P, u"abc"_s}},
         {{P, u'c'}},
         u'a',
         u"abc"_s,
         u"-"_s,
         u'c',
         u'-'},
        {"a pane missing from the selections selects its first tab",
         u"abc"_s,
         {P, S},
         {{P, u"ab"_s}, {S, u"c"_s}},
         {{P, u'b'}},
         u'a',
         u"ab"_s,
         u"c"_s,
         u'b',
         u'c'},
        {"identifiers of no tab are dropped and pinned tabs come first",
         u"aBc"_s,
         {P},
         {{P, u"xaByc"_s}},
         {{P, u'x'}},
         u'a',
         u"Bac"_s,
         u"-"_s,
         u'B',
         u'-'},
        {"a consistent state is left as it is",
         u"ABcd"_s,
         {P, S},
         {{P, u"ABc"_s}, {S, u"d"_s}},
         {{P, u'c'}, {S, u'd'}},
         u'A',
         u"ABc"_s,
         u"d"_s,
         u'c',
         u'd'},
        {"a layout naming a pane twice keeps that pane's tabs",
         u"abc"_s,
         {P, P},
         {{P, u"abc"_s}},
         {{P, u'b'}},
         u'a',
         u"abc"_s,
         u"-"_s,
         u'b',
         u'-'},
        {"tabs no visible pane lists go to primary even when it is hidden, not twice",
         u"abc"_s,
         {S},
         {{P, u"a"_s}, {S, u"b"_s}},
         {{S, u'b'}},
         u'b',
         u"ac"_s,
         u"b"_s,
         u'-',
         u'b'},
    };
    for (const Case& c : cases) {
        // x and y belong to no tab in the table, so a stale identifier that survives shows up by
        // its letter in a failure message rather than as u'?'.
        const QString alphabet = c.tabs + u"xy"_s;
        QList<BrowserPaneTab> tabs;
        for (QChar name : c.tabs)
            tabs.append({idOf(name), name.isUpper()});
        // Panes a row leaves out get no entry at all, which is a different input from an empty
        // list.
        BrowserPaneState state;
        for (const auto& [pane, names] : c.lists)
            state.paneTabIDs[pane] = idsOf(names);
        for (const auto& [pane, name] : c.selections)
            state.paneSelectedTabIDs[pane] = idOf(name);

        const BrowserPaneState result = normalizePaneState(state, tabs, c.visible, idOf(c.fallback));

        // The at() call below needs the entry, so a missing one ends the test here; the rows after
        // it do not run then.
        ASSERT_TRUE(result.paneTabIDs.contains(P)) << c.what;
        EXPECT_EQ(namesOf(result.paneTabIDs.at(P), alphabet), c.expectedPrimary) << c.what;
        if (c.expectedSecondary == u"-")
            EXPECT_FALSE(result.paneTabIDs.contains(S)) << c.what;
        else if (result.paneTabIDs.contains(S))
            EXPECT_EQ(namesOf(result.paneTabIDs.at(S), alphabet), c.expectedSecondary) << c.what;
        else
            ADD_FAILURE() << "no secondary list: " << c.what;
        // An absent entry reads as u'-'. A present one always yields one letter, since namesOf
        // appends one for each identifier, so at(0) is in range.
        const auto selection = [&](const BrowserPaneID& pane) {
            const auto found = result.paneSelectedTabIDs.find(pane);
            return found == result.paneSelectedTabIDs.end() ? QChar(u'-')
                                                            : namesOf({found->second}, alphabet).at(0);
        };
        EXPECT_EQ(selection(P), c.expectedPrimarySelection) << c.what;
        EXPECT_EQ(selection(S), c.expectedSecondarySelection) << c.what;
    }
}

TEST(PaneNormalization, PinnedTabsFirstKeepsEachGroupsOrder) {
    const QList<BrowserPaneTab> tabs{
        {idOf(u'a'), false}, {idOf(u'b'), true}, {idOf(u'c'), false}, {idOf(u'd'), true}};
    // b and d are pinned and keep the order of the input, d before b; a, x and c follow in theirs.
    // x is no known tab, yet it is kept and counted as not pinned.
    EXPECT_EQ(pinnedTabsFirst(idsOf(u"axdcb"_s), tabs), idsOf(u"dbaxc"_s));
    EXPECT_EQ(pinnedTabsFirst({}, tabs), QList<QUuid>{});
}
