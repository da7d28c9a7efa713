#include "BrowserPaneNormalization.h"

#include <QSet>

namespace sorvandel {

namespace {

QList<BrowserPaneID> distinctPanes(const QList<BrowserPaneID>& panes) {
    QList<BrowserPaneID> distinct;
    for (const BrowserPaneID& pane : panes) {
        if (!distinct.contains(pane))
            distinct.append(pane);
    }
    return distinct;
}

} // namespace

QList<QUuid> pinnedTabsFirst(const QList<QUuid>& ids, const QList<BrowserPaneTab>& tabs) {
    QSet<QUuid> pinned;
    for (const BrowserPaneTab& tab : tabs) {
        if (tab.isPinned)
            pinned.insert(tab.id);
    }
    QList<QUuid> ordered;
    ordered.reserve(ids.size());
    for (const QUuid& id : ids) {
        if (pinned.contains(id))
            ordered.append(id);
    }
    for (const QUuid& id : ids) {
        if (!pinned.contains(id))
            ordered.append(id);
    }
    return ordered;
}

BrowserPaneState normalizePaneState(BrowserPaneState state, const QList<BrowserPaneTab>& tabs,
                                    const QList<BrowserPaneID>& visiblePanes, const QUuid& fallbackTabID) {
    // A layout naming a pane twice would otherwise empty that pane on its second visit and leave its tabs
    // in no pane at all.
    const QList<BrowserPaneID> panes = distinctPanes(visiblePanes);
    QSet<QUuid> existing;
    for (const BrowserPaneTab& tab : tabs)
        existing.insert(tab.id);

    QSet<QUuid> placed;
    for (const BrowserPaneID& pane : panes) {
        QList<QUuid> kept;
        const auto found = state.paneTabIDs.find(pane);
        if (found != state.paneTabIDs.end()) {
            for (const QUuid& id : found->second) {
                if (existing.contains(id) && !placed.contains(id)) {
                    placed.insert(id);
                    kept.append(id);
                }
            }
        }
        state.paneTabIDs.insert_or_assign(pane, pinnedTabsFirst(kept, tabs));
    }

    QList<QUuid>& primary = state.paneTabIDs[BrowserPaneID::primary()];
    for (const BrowserPaneTab& tab : tabs) {
        // The primary list already holds these tabs when it is not a visible pane and listed them itself;
        // they are not listed twice.
        if (!placed.contains(tab.id) && !primary.contains(tab.id))
            primary.append(tab.id);
    }
    primary = pinnedTabsFirst(primary, tabs);

    for (const BrowserPaneID& pane : panes) {
        QList<QUuid>& list = state.paneTabIDs[pane];
        if (list.isEmpty())
            list = {fallbackTabID};
        const auto selected = state.paneSelectedTabIDs.find(pane);
        if (selected == state.paneSelectedTabIDs.end() || !list.contains(selected->second))
            state.paneSelectedTabIDs.insert_or_assign(pane, list.first());
    }
    return state;
}

} // namespace sorvandel
