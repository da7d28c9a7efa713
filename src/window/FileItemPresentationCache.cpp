/*
 * Answers a pane's request for its sorted items by the cheapest route that fits. An unchanged key
 * returns the list held; a plain listing already in name order is followed without a copy; a
 * listing one patch further is patched; anything else is sorted anew. Each new list draws a new
 * listing number, and the step is set or reset along with it.
 */
#include "window/FileItemPresentationCache.h"

#include "browser/BrowserTab.h"
#include "files/FileItemPatch.h"
#include "files/FileItemSort.h"

namespace sorvandel {

const QList<FileItem>& FileItemPresentationCache::items(const BrowserTab& tab, FileSortOption sortOption,
                                                        bool sortsAscending) {
    const BrowserModel& browser = tab.browser();
    // The values stand in the order of Key's fields, which this initialization relies on.
    Key key{tab.id(),
            browser.itemsRevision(),
            tab.recursiveSearchRevision(),
            tab.searchText().trimmed(),
            tab.searchScope(),
            tab.detailedSearchCriteria(),
            sortOption,
            sortsAscending};
    if (m_key == key)
        return m_followsListing ? browser.items() : m_cachedItems;
    if (showsWholeListing(key) && sortOption == FileSortOption::name && sortsAscending &&
        browser.itemsAreInNameOrder())
        return followListing(browser, std::move(key));
    // Read before the flag is cleared: while the listing was followed, m_cachedItems was empty and
    // gives a patch nothing to start from.
    const bool patchable = !m_followsListing;
    m_followsListing = false;
    if (patchable && patchInPlace(tab, key))
        return m_cachedItems;
    // The listing order breaks ties by path, so equal items keep their places.
    m_cachedItems = FileItemSort::sorted(tab.itemsForSearch(), sortOption, sortsAscending);
    m_key = std::move(key);
    m_listingNumber = nextListingNumber();
    m_listingStep.reset();
    return m_cachedItems;
}

bool FileItemPresentationCache::showsWholeListing(const Key& key) {
    return key.query.isEmpty() && !key.criteria.isActive();
}

const QList<FileItem>& FileItemPresentationCache::followListing(const BrowserModel& browser, Key key) {
    // One patch further than the listing followed before: the listing's own change is the step.
    const bool patched = m_followsListing && m_key && m_key->tabID == key.tabID &&
                         m_key->browserRevision + 1 == key.browserRevision && browser.itemsPatch();
    // The old number is kept before a new one is drawn, because the step names both lists. A
    // listing going from revision 7 to 8 gets a step; from 7 to 9 it gets none.
    const quint64 from = m_listingNumber;
    m_listingNumber = nextListingNumber();
    if (patched)
        m_listingStep = FileItemListingStep{from, m_listingNumber, browser.itemsChangeSet()};
    else
        m_listingStep.reset();
    m_cachedItems = {};
    m_followsListing = true;
    m_key = std::move(key);
    return browser.items();
}

bool FileItemPresentationCache::patchInPlace(const BrowserTab& tab, const Key& key) {
    const BrowserModel& browser = tab.browser();
    // Only the folder's own listing, one patch further than the items held, in the same order.
    if (!m_key || !browser.itemsPatch() || !showsWholeListing(key) || !showsWholeListing(*m_key) ||
        m_key->tabID != key.tabID || m_key->sortOption != key.sortOption ||
        m_key->sortsAscending != key.sortsAscending || m_key->browserRevision + 1 != key.browserRevision)
        return false;
    std::optional<FileItemChangeSet> changes =
        applyToSorted(m_cachedItems, *browser.itemsPatch(), key.sortOption, key.sortsAscending);
    // On failure items() sorts anew and overwrites m_cachedItems, the key and the step, so nothing
    // needs undoing here.
    if (!changes)
        return false;
    const quint64 from = m_listingNumber;
    m_listingNumber = nextListingNumber();
    m_listingStep = FileItemListingStep{from, m_listingNumber, std::move(*changes)};
    m_key = key;
    return true;
}

} // namespace sorvandel
