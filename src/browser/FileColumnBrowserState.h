#pragma once

#include "files/FileItem.h"
#include "operations/FileOperationTransfer.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvandel {

// How a row of the column view is painted: a selected row of the focused column (`current`), the row
// whose folder is open in the next column (`path`), or plainly.
enum class FileColumnSelectionHighlight { none, path, current };

// The row that Up or Down selects.
enum class FileColumnVerticalMove { up, down };

// One listing the column view must start: the folder (standardized) and the generation it carries.
struct FileColumnReloadRequest {
    QString directoryURL;
    QUuid generation;

    friend bool operator==(const FileColumnReloadRequest&, const FileColumnReloadRequest&) = default;
};

// The columns of the column view and the focused one, with pure transitions: nothing here touches the
// file system or a widget; the only side effect is making fresh random generations. A listing result is
// applied only while the column still carries the generation the listing was started with, so a late
// result never lands in a column that was removed, replaced or reloaded again.
//
// Folders "match" when their standardized paths are equal; selections are kept exactly as given and
// compared by plain equality. Column indices out of bounds are ignored by every operation. A value:
// copy it freely; main thread by convention (it has no thread state of its own).
class FileColumnBrowserState {
public:
    struct Column {
        QString directoryURL;               // standardized when made by this class
        std::optional<QString> pathItemURL; // the item in the column to the left that opened this one
        QList<FileItem> items;              // display order
        QSet<QString> selection;            // as given, not standardized
        bool isLoading = false;
        std::optional<QString> errorMessage; // the failure sentence of the latest listing
        QUuid loadGeneration;

        friend bool operator==(const Column&, const Column&) = default;
    };

    QList<Column> columns;
    int focusedColumnIndex = 0;

    // Where a url is listed in a column's items (plain equality, the first position), -1 when it is not,
    // or -2 when the locator has no index of that column's items. A holder of an index of the listings
    // passes one so that a selection in a column of 100,000 items costs look-ups rather than a scan;
    // without one (or for a column it cannot answer for), the items are scanned.
    using ItemLocator = std::function<qsizetype(int columnIndex, const QString& url)>;

    // One root column for `directory` holding `items`, focused.
    static FileColumnBrowserState root(const QString& directory, const QList<FileItem>& items);

    // The tab's folder or its listing changed: refreshes the first column listing `directory` in place
    // and focuses it (every other column stays), or replaces all columns by one root column.
    void synchronize(const QString& directory, const QList<FileItem>& items);
    // The user selected in a column: focuses it and removes every column to its right. For a
    // one-element selection, the column's item with exactly that url.
    std::optional<FileItem> setSelection(const QSet<QString>& selection, int index,
                                         const ItemLocator& locate = {});
    // Opens a navigable item of column `index` as the new last column (loading); the generation of its
    // listing, or none (nothing changes) for an item that cannot be navigated or a bad index.
    std::optional<QUuid> beginLoadingChildren(const FileItem& item, int index);
    // The first entries of a child listing still under way: shown by the column still waiting for
    // `generation` while it has no items (a reloaded column keeps its previous ones until the whole
    // listing lands). The column stays loading; selection and focus are untouched.
    void showFirstBatch(const QList<FileItem>& items, const QString& directory, const QUuid& generation);
    // A child listing succeeded: applied only to the column still waiting for `generation`.
    void finishLoading(const QList<FileItem>& items, const QString& directory, const QUuid& generation);
    // A child listing failed: the waiting column stops loading and shows `message`; items stay.
    void failLoading(const QString& message, const QString& directory, const QUuid& generation);
    // The lowest column listing `directory` that waits for `generation`.
    std::optional<int> matchingLoadIndex(const QString& directory, const QUuid& generation) const;
    // Starts a new listing for every column but the one of `rootDirectory` (which the tab refreshes);
    // their items and selections stay shown meanwhile. The requests in column order.
    QList<FileColumnReloadRequest> beginReloadingVisibleChildColumns(const QString& rootDirectory);
    // Folders the program moved or renamed (standardized, deepest source first; the first that holds a
    // path decides): every column's folder, the item that opened it, its items' urls and navigation urls
    // and its selection follow by whole path components. Each column whose folder moved starts a new
    // listing (keeping its items meanwhile) unless it lists `rootDirectory`, which the tab lists. The
    // requests in column order; focus is untouched.
    QList<FileColumnReloadRequest> relocate(const QList<FileOperationTransfer>& relocations,
                                            const QString& rootDirectory);
    // The listing a column waits for (`generation`) found its folder gone: that column and every column
    // to its right close, and focus moves left of them when it was among them. False (nothing changes)
    // for the first column, which never closes, or when no column waits for that listing.
    bool closeVanished(const QString& directory, const QUuid& generation);
    // A selection set from outside: goes to the first column whose items contain all of it (compared
    // standardized), else to the column of `directory`; focuses that column and removes nothing.
    void applyExternalSelection(const QSet<QString>& selection, const QString& directory,
                                const ItemLocator& locate = {});
    std::optional<FileItem> itemForVerticalMove(FileColumnVerticalMove move) const;
    bool isPathSelection(const QString& url, int index) const;
    FileColumnSelectionHighlight selectionHighlight(const QString& url, int index) const;

    bool isValidIndex(int index) const { return index >= 0 && index < columns.size(); }

    friend bool operator==(const FileColumnBrowserState&, const FileColumnBrowserState&) = default;

private:
    void removeColumnsAfter(int index);
    qsizetype position(int index, const QString& url, const ItemLocator& locate) const;
};

} // namespace sorvandel
