#pragma once

#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"
#include "files/FileItem.h"
#include "files/FileItemChangeSet.h"
#include "preferences/FileSortOption.h"

#include <QList>
#include <QUuid>
#include <optional>

namespace sorvandel {

class BrowserModel;
class BrowserTab;

// The items one pane presents: the tab's items for its search (BrowserTab::itemsForSearch, the very list
// the workspace's commands act on: the folder's listing or the recursive search results, filtered by the
// search text and the detailed criteria), sorted by the given order. Recomputed only when a field of the
// key changes, so a redraw without a relevant change costs one key comparison (revision counters stand in
// for the lists). Each pane keeps one; it holds only the last key. Main thread.
//
// The folder's listing in the order it comes in (by name ascending, BrowserModel::itemsAreInNameOrder) is
// presented as it is: items() then returns the browser's own list and the cache keeps no copy of it, so
// that patching the listing in place copies nothing; a patch of it becomes the step from the list
// before (the listing's change set). Otherwise, when the listing was patched (BrowserModel::itemsPatch)
// right after the items held, the patch is applied to them at the items' sorted places instead of
// sorting anew. Either way the list then carries the step from the one before (listingStep), so a view
// showing that one applies the small change as it is.
class FileItemPresentationCache {
public:
    struct Key {
        QUuid tabID;
        int browserRevision = 0;
        int recursiveSearchRevision = 0;
        QString query; // the search text trimmed of white space and line breaks
        BrowserSearchScope scope = BrowserSearchScope::currentFolder;
        DetailedSearchCriteria criteria;
        FileSortOption sortOption = FileSortOption::name;
        bool sortsAscending = true;

        friend bool operator==(const Key&, const Key&) = default;
    };

    // The tab's items for its search, then a stable sort. The list returned is valid until the next
    // call or until the tab's listing changes.
    const QList<FileItem>& items(const BrowserTab& tab, FileSortOption sortOption, bool sortsAscending);

    const std::optional<Key>& key() const { return m_key; }
    // The number of the list items() returned last (see nextListingNumber), and how it follows the list
    // before when it was patched; nullopt when it was sorted anew.
    quint64 listingNumber() const { return m_listingNumber; }
    const std::optional<FileItemListingStep>& listingStep() const { return m_listingStep; }

private:
    // Whether the key shows the folder's whole listing: no search text and no active criteria.
    static bool showsWholeListing(const Key& key);
    const QList<FileItem>& followListing(const BrowserModel& browser, Key key);
    bool patchInPlace(const BrowserTab& tab, const Key& key);

    std::optional<Key> m_key;
    QList<FileItem> m_cachedItems; // empty while the listing is followed
    bool m_followsListing = false;
    quint64 m_listingNumber = 0;
    std::optional<FileItemListingStep> m_listingStep;
};

} // namespace sorvandel
