#include "window/FileItemPresentationCache.h"

#include "browser/BrowserTab.h"
#include "files/FileItemSort.h"

namespace sorvandel {

const QList<FileItem>& FileItemPresentationCache::items(const BrowserTab& tab, FileSortOption sortOption,
                                                        bool sortsAscending) {
    const BrowserModel& browser = tab.browser();
    Key key{tab.id(),
            browser.itemsRevision(),
            tab.recursiveSearchRevision(),
            tab.searchText().trimmed(),
            tab.searchScope(),
            sortOption,
            sortsAscending};
    if (m_key == key)
        return m_cachedItems;
    QList<FileItem> source;
    if (key.query.isEmpty())
        source = browser.items();
    else if (key.scope == BrowserSearchScope::subfolders)
        source = tab.recursiveSearchState().items;
    else
        source = browser.items(key.query);
    // The listing order breaks ties by path, so equal items keep their places.
    m_cachedItems = FileItemSort::sorted(source, sortOption, sortsAscending);
    m_key = std::move(key);
    return m_cachedItems;
}

} // namespace sorvandel
