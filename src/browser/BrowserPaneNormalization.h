#pragma once

#include "browser/BrowserPaneMap.h"
#include "preferences/BrowserPaneLayout.h"

#include <QList>
#include <QUuid>

namespace sorvandel {

// A tab as the pane bookkeeping sees it.
struct BrowserPaneTab {
    QUuid id;
    bool isPinned = false;
};

// The two pane maps of a workspace.
struct BrowserPaneState {
    BrowserPaneTabIDs paneTabIDs;
    BrowserPaneSelectedTabIDs paneSelectedTabIDs;

    friend bool operator==(const BrowserPaneState&, const BrowserPaneState&) = default;
};

// `ids` with the identifiers of pinned tabs of `tabs` first, then all others (also identifiers of no
// tab), each group in its given order.
QList<QUuid> pinnedTabsFirst(const QList<QUuid>& ids, const QList<BrowserPaneTab>& tabs);

// Repairs pane maps read from a stored record (a restored session, a saved workspace being switched to)
// against the tabs that were actually built, so that afterwards, for every visible pane: its list exists,
// is not empty, names only tabs of `tabs` (or the fallback), each once, pinned first; no tab stands in two
// visible panes (except the fallback filling an empty pane); and its selection names one of its own tabs
// (the stored one when still listed, else its first). Every tab of `tabs` stands in a visible pane or in
// "primary".
//
// In this order: each visible pane, in layout order, keeps the identifiers of existing tabs that no
// earlier pane took (first occurrence wins), pinned first; tabs no visible pane lists are appended, in
// `tabs` order, to "primary" (even when it is not visible), which is then ordered pinned first; each
// visible pane left empty gets [fallbackTabID] (the fallback may then stand in two panes); each visible
// pane's selection is kept when listed, else set to its first tab. A pane named twice in `visiblePanes`
// is handled once. Entries of panes that are not visible are kept, apart from the homing in "primary".
// `fallbackTabID` must name a tab of `tabs`; `tabs` is not empty. Pure function.
BrowserPaneState normalizePaneState(BrowserPaneState state, const QList<BrowserPaneTab>& tabs,
                                    const QList<BrowserPaneID>& visiblePanes, const QUuid& fallbackTabID);

} // namespace sorvandel
