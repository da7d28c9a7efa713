/*
 * Keeps a running sum of what a tab's selected items add up to, so that a small change costs a
 * small correction. A call for a tab snapshots the search, the listing revision and the selection,
 * compares them with the last snapshot, then returns the sum as it stands, follows a listing
 * patch, drops deselected paths or counts over the list. The sum and the per-path shares change
 * together, so a path can be taken out later without its item at hand.
 */
#include "browser/SelectionTally.h"

#include "browser/BrowserCommandTable.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"

namespace sorvandel {

SelectionTotals SelectionTotals::of(const FileItem& item) {
    SelectionTotals share;
    share.shown = 1;
    share.navigable = item.navigationURL.has_value() ? 1 : 0;
    share.files = item.isDirectory ? 0 : 1;
    share.downloadableCloud = item.cloudState.kind == CloudItemState::Kind::notDownloaded ||
                                      item.cloudState.kind == CloudItemState::Kind::error
                                  ? 1
                                  : 0;
    share.evictableCloud = BrowserCommandTable::isEvictableCloudItem(item) ? 1 : 0;
    share.oneDrive = item.isInOneDrive ? 1 : 0;
    // A folder adds no bytes even when it carries a size, so fileBytes covers the same items as
    // files.
    share.fileBytes = item.isDirectory ? 0 : item.fileSize.value_or(0);
    return share;
}

SelectionTotals& SelectionTotals::operator+=(const SelectionTotals& other) {
    shown += other.shown;
    navigable += other.navigable;
    files += other.files;
    downloadableCloud += other.downloadableCloud;
    evictableCloud += other.evictableCloud;
    oneDrive += other.oneDrive;
    fileBytes += other.fileBytes;
    return *this;
}

SelectionTotals& SelectionTotals::operator-=(const SelectionTotals& other) {
    shown -= other.shown;
    navigable -= other.navigable;
    files -= other.files;
    downloadableCloud -= other.downloadableCloud;
    evictableCloud -= other.evictableCloud;
    oneDrive -= other.oneDrive;
    fileBytes -= other.fileBytes;
    return *this;
}

const SelectionTotals& SelectionTally::of(const BrowserTab& tab) {
    const BrowserModel& browser = tab.browser();
    Basis basis{
        &browser,          browser.itemsRevision(),      !tab.countsAsSearching(),      tab.searchText(),
        tab.searchScope(), tab.detailedSearchCriteria(), tab.recursiveSearchRevision(), tab.selectedURLs()};
    const bool sameSearch =
        m_basis && basis.browser == m_basis->browser && basis.wholeListing == m_basis->wholeListing &&
        basis.searchText == m_basis->searchText && basis.searchScope == m_basis->searchScope &&
        basis.criteria == m_basis->criteria &&
        basis.recursiveSearchRevision == m_basis->recursiveSearchRevision;
    // sameSearch is false while there is no basis yet, so testing it first keeps m_basis from
    // being read when empty.
    const bool sameRevision = sameSearch && basis.itemsRevision == m_basis->itemsRevision;
    // Equal sets that share their data compare at once.
    const bool sameSelection = sameSearch && basis.selection == m_basis->selection;
    if (sameRevision && sameSelection)
        return m_totals;
    // A patch leads from one revision to the next: totals counted at revision 7 can follow it to
    // 8, but at 9 a step is missing and they are counted anew. A search would also break this,
    // since the patch may hold items the search had left out. Otherwise narrow() both tests and
    // applies the change, and is tried only on an unchanged revision.
    if (sameSelection && basis.wholeListing && basis.itemsRevision == m_basis->itemsRevision + 1 &&
        browser.itemsPatch())
        follow(*browser.itemsPatch());
    else if (!sameRevision || !narrow(basis.selection))
        recount(tab.itemsForSearch(), basis.selection);
    // Stored last, because the branches above still read the old basis and the new selection.
    m_basis = std::move(basis);
    return m_totals;
}

void SelectionTally::recount(const QList<FileItem>& items, const QSet<QString>& selection) {
    ++m_recounts;
    m_selection = selection;
    m_totals = {};
    m_counted.clear();
    // No item can match an empty selection, so the list is not walked, though the recount has been
    // noted.
    if (selection.isEmpty())
        return;
    for (const FileItem& item : items)
        take(item, +1);
}

void SelectionTally::take(const FileItem& item, int sign) {
    if (!m_selection.contains(item.url))
        return;
    const SelectionTotals share = SelectionTotals::of(item);
    SelectionTotals& counted = m_counted[item.url];
    if (sign > 0) {
        m_totals += share;
        counted += share;
    } else {
        m_totals -= share;
        counted -= share;
    }
    // shown doubles as the number of listed items counted for this path. An update of a path
    // listed once takes it from 1 to 0, which drops the entry, and the +1 that follows creates it
    // again from zero.
    if (counted.shown == 0)
        m_counted.remove(item.url);
}

bool SelectionTally::narrow(const QSet<QString>& selection) {
    if (selection.size() > m_selection.size())
        return false;
    // The whole subset check comes before the first subtraction, so a false return leaves totals
    // and shares untouched.
    for (const QString& path : selection) {
        if (!m_selection.contains(path))
            return false;
    }
    for (const QString& path : std::as_const(m_selection)) {
        if (selection.contains(path))
            continue;
        // A selected path without a listed item has no share, so losing it changes no total.
        const auto counted = m_counted.constFind(path);
        if (counted == m_counted.cend())
            continue;
        m_totals -= *counted;
        m_counted.erase(counted);
    }
    m_selection = selection;
    return true;
}

void SelectionTally::follow(const FileItemPatch& patch) {
    // A patch holds each changed item as it was listed, which is what was counted for it.
    for (const FileItem& item : patch.removed)
        take(item, -1);
    for (const auto& [before, after] : patch.updated) {
        take(before, -1);
        take(after, +1);
    }
    for (const FileItem& item : patch.inserted)
        take(item, +1);
}

} // namespace sorvandel
