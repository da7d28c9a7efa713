/*
 * Keeps a row of folder columns consistent while selections, listings and renames arrive in any
 * order. The tab's own folder enters through synchronize; a selection cuts the columns to its
 * right and yields the single chosen item, which the caller can pass to beginLoadingChildren to
 * append the next column. Starting a listing marks the column as loading and hands out a
 * generation, and the caller must bring that generation back with the result, where
 * matchingLoadIndex finds the column or the result is dropped. Reloads and relocations issue new
 * generations in the same way, which makes older listings of those columns stale.
 */
#include "browser/FileColumnBrowserState.h"

#include "platform/Location.h"
#include "sidebar/WorkspacePaths.h"

#include <algorithm>

namespace sorvandel {

namespace {

// Plain equality is tried first, which spares standardizing both paths when they are already the
// same.
bool matches(const QString& a, const QString& b) {
    return a == b || Location::standardized(a) == Location::standardized(b);
}

} // namespace

// A new state has no columns, so synchronize finds no match and builds the root column.
FileColumnBrowserState FileColumnBrowserState::root(const QString& directory, const QList<FileItem>& items) {
    FileColumnBrowserState state;
    state.synchronize(directory, items);
    return state;
}

void FileColumnBrowserState::synchronize(const QString& directory, const QList<FileItem>& items) {
    // The column found keeps its selection, its opening item and its generation; only the items,
    // the loading flag and the error change.
    for (int index = 0; index < columns.size(); ++index) {
        Column& column = columns[index];
        if (!matches(column.directoryURL, directory))
            continue;
        column.items = items;
        column.isLoading = false;
        column.errorMessage.reset();
        focusedColumnIndex = index;
        return;
    }
    // No column lists this folder, so the old row of columns has no link to it and is replaced as
    // a whole.
    Column column;
    column.directoryURL = Location::standardized(directory);
    column.items = items;
    column.loadGeneration = QUuid::createUuid();
    columns = {std::move(column)};
    focusedColumnIndex = 0;
}

// With four columns and index 1, columns 2 and 3 go. For the last column there is nothing to
// erase, and the test keeps the start of the range within the list.
void FileColumnBrowserState::removeColumnsAfter(int index) {
    if (index + 1 < columns.size())
        columns.erase(columns.begin() + index + 1, columns.end());
}

std::optional<FileItem> FileColumnBrowserState::setSelection(const QSet<QString>& selection, int index,
                                                             const ItemLocator& locate) {
    if (!isValidIndex(index))
        return std::nullopt;
    focusedColumnIndex = index;
    columns[index].selection = selection;
    removeColumnsAfter(index);
    // The selection is already stored and the columns to the right are gone; an empty or multiple
    // selection just has no single item to return.
    if (selection.size() != 1)
        return std::nullopt;
    const qsizetype found = position(index, *selection.begin(), locate);
    if (found < 0)
        return std::nullopt;
    return columns[index].items.at(found);
}

// Asks the locator first and checks its answer against the items. A row counts only if it is in
// range and holds this very url, and -1 is final. Anything else, such as -2, or row 12 in a column
// of ten items, leads to the scan. The column index is not checked here, so callers must pass a
// valid one.
qsizetype FileColumnBrowserState::position(int index, const QString& url, const ItemLocator& locate) const {
    const QList<FileItem>& items = columns[index].items;
    if (locate) {
        const qsizetype found = locate(index, url);
        if (found >= 0 && found < items.size() && items.at(found).url == url)
            return found;
        if (found == -1)
            return -1;
        // No index for this column, or one that does not describe its items: they are scanned.
    }
    for (qsizetype position = 0; position < items.size(); ++position) {
        if (items.at(position).url == url)
            return position;
    }
    return -1;
}

std::optional<QUuid> FileColumnBrowserState::beginLoadingChildren(const FileItem& item, int index) {
    if (!item.navigationURL || !isValidIndex(index))
        return std::nullopt;
    // Clearing the right side first puts the new column at index + 1, where isPathSelection
    // expects the column opened from this one.
    removeColumnsAfter(index);
    Column column;
    // Listed urls are standardized already (FileItem's contract).
    column.directoryURL = *item.navigationURL;
    column.pathItemURL = item.url;
    column.isLoading = true;
    column.loadGeneration = QUuid::createUuid();
    // Copied before the column is moved into the list, after which the local object should no
    // longer be read.
    const QUuid generation = column.loadGeneration;
    columns.append(std::move(column));
    return generation;
}

// A column keeps its generation after its listing has ended, so a match does not prove that it is
// still loading; showFirstBatch tests that itself.
std::optional<int> FileColumnBrowserState::matchingLoadIndex(const QString& directory,
                                                             const QUuid& generation) const {
    for (int index = 0; index < columns.size(); ++index) {
        const Column& column = columns[index];
        if (column.loadGeneration == generation && matches(column.directoryURL, directory))
            return index;
    }
    return std::nullopt;
}

void FileColumnBrowserState::showFirstBatch(const QList<FileItem>& items, const QString& directory,
                                            const QUuid& generation) {
    const std::optional<int> index = matchingLoadIndex(directory, generation);
    // Without the loading test, a batch arriving after the full listing of an empty folder could
    // fill the column again. The test for items stops a batch from replacing rows already shown.
    if (!index || !columns[*index].isLoading || !columns[*index].items.isEmpty())
        return;
    columns[*index].items = items;
}

void FileColumnBrowserState::finishLoading(const QList<FileItem>& items, const QString& directory,
                                           const QUuid& generation) {
    const std::optional<int> index = matchingLoadIndex(directory, generation);
    if (!index)
        return;
    Column& column = columns[*index];
    // The full listing replaces the rows of a first batch instead of adding to them, so nothing
    // appears twice. The selection is not adjusted to the new items.
    column.items = items;
    column.isLoading = false;
    column.errorMessage.reset();
}

void FileColumnBrowserState::failLoading(const QString& message, const QString& directory,
                                         const QUuid& generation) {
    const std::optional<int> index = matchingLoadIndex(directory, generation);
    if (!index)
        return;
    Column& column = columns[*index];
    column.isLoading = false;
    column.errorMessage = message;
}

QList<FileColumnReloadRequest>
FileColumnBrowserState::beginReloadingVisibleChildColumns(const QString& rootDirectory) {
    QList<FileColumnReloadRequest> requests;
    for (Column& column : columns) {
        if (matches(column.directoryURL, rootDirectory))
            continue;
        // The new generation makes a listing already under way for this column stale: its result
        // will no longer find the column.
        column.loadGeneration = QUuid::createUuid();
        column.isLoading = true;
        column.errorMessage.reset();
        requests.append({Location::standardized(column.directoryURL), column.loadGeneration});
    }
    return requests;
}

// Rewrites paths in place and asks for listings only where a folder itself moved. Renaming /docs/x
// to /docs/y changes an item in the /docs column but requests nothing. Renaming /docs to /papers
// turns its item /docs/x into /papers/x and requests /papers, unless that is the root folder. A
// rename inside /pics leaves the items of /docs alone.
QList<FileColumnReloadRequest>
FileColumnBrowserState::relocate(const QList<FileOperationTransfer>& relocations,
                                 const QString& rootDirectory) {
    QList<FileColumnReloadRequest> requests;
    if (relocations.isEmpty())
        return requests;
    for (Column& column : columns) {
        const QString directory = WorkspacePaths::relocated(column.directoryURL, relocations);
        // Compared after the new folder is known but before it is stored, since the old path is
        // lost with the next assignment.
        const bool moved = directory != column.directoryURL;
        column.directoryURL = directory;
        if (column.pathItemURL)
            column.pathItemURL = WorkspacePaths::relocated(*column.pathItemURL, relocations);
        // A column's items and selection lie in its folder: only a move from inside it (or of it) can
        // reach them, and a column of 100,000 items is not walked for a rename elsewhere.
        const QStringList folder = WorkspacePaths::components(Location::standardized(column.directoryURL));
        const bool reachesItems =
            std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& relocation) {
                return WorkspacePaths::beginsWith(WorkspacePaths::components(relocation.sourceURL), folder);
            });
        if (!moved && !reachesItems)
            continue;
        for (FileItem& item : column.items) {
            item.url = WorkspacePaths::relocated(item.url, relocations);
            if (item.navigationURL)
                item.navigationURL = WorkspacePaths::relocated(*item.navigationURL, relocations);
        }
        // The members of a set are its keys and cannot be edited in place, so a new set is built
        // from the relocated paths.
        QSet<QString> selection;
        for (const QString& url : std::as_const(column.selection))
            selection.insert(WorkspacePaths::relocated(url, relocations));
        column.selection = std::move(selection);
        // A column that only had items renamed is up to date now. A moved root column has its
        // paths rewritten as well but gets no new generation.
        if (!moved || matches(directory, rootDirectory))
            continue;
        column.loadGeneration = QUuid::createUuid();
        column.isLoading = true;
        column.errorMessage.reset();
        requests.append({directory, column.loadGeneration});
    }
    return requests;
}

bool FileColumnBrowserState::closeVanished(const QString& directory, const QUuid& generation) {
    const std::optional<int> index = matchingLoadIndex(directory, generation);
    if (!index || *index == 0)
        return false;
    columns.erase(columns.begin() + *index, columns.end());
    // Closing from column 2 with focus on 3 moves the focus to 1, while a focus on 0 stays. The
    // index is at least 1 here, so the result cannot be negative.
    focusedColumnIndex = std::min(focusedColumnIndex, *index - 1);
    return true;
}

void FileColumnBrowserState::applyExternalSelection(const QSet<QString>& selection, const QString& directory,
                                                    const ItemLocator& locate) {
    // An empty selection is ignored and does not clear a column; every column would count as
    // containing all of it.
    if (selection.isEmpty() || columns.isEmpty())
        return;
    QSet<QString> standardized;
    for (const QString& url : selection)
        standardized.insert(Location::standardized(url));
    std::optional<int> target;
    for (int index = 0; index < columns.size() && !target; ++index) {
        // Listed urls are standardized already (FileItem's contract).
        if (locate) {
            // Stops at the first member missing from the column, so a column that does not fit is
            // usually left early.
            const bool all = std::all_of(standardized.begin(), standardized.end(), [&](const QString& url) {
                return position(index, url, locate) >= 0;
            });
            if (all)
                target = index;
            continue;
        }
        // Without an index, a lookup per item, stopping as soon as every member was found.
        qsizetype found = 0;
        for (const FileItem& item : std::as_const(columns[index].items)) {
            // For a selection of two, the second hit ends the scan and makes this column the
            // target. The count relies on a url being listed once in a column.
            if (standardized.contains(item.url) && ++found == standardized.size())
                break;
        }
        if (found == standardized.size())
            target = index;
    }
    // Runs only if no column holds the whole selection; the first column listing the given folder
    // then takes it, even though some members are not among its items.
    for (int index = 0; index < columns.size() && !target; ++index) {
        if (matches(columns[index].directoryURL, directory))
            target = index;
    }
    if (!target)
        return;
    focusedColumnIndex = *target;
    // Stored as given, not in the standardized form used for the search.
    columns[*target].selection = selection;
}

// Down goes one row past the last selected row and Up one row before the first, both held within
// the list. With five items and rows 1 and 3 selected, Down gives row 4 and Up gives row 0; from
// row 4, Down stays there.
std::optional<FileItem> FileColumnBrowserState::itemForVerticalMove(FileColumnVerticalMove move) const {
    if (!isValidIndex(focusedColumnIndex))
        return std::nullopt;
    const Column& column = columns[focusedColumnIndex];
    const qsizetype count = column.items.size();
    if (count == 0)
        return std::nullopt;
    qsizetype first = -1;
    qsizetype last = -1;
    if (!column.selection.isEmpty()) {
        for (qsizetype position = 0; position < count; ++position) {
            if (!column.selection.contains(column.items[position].url))
                continue;
            if (first < 0)
                first = position;
            last = position;
        }
    }
    // With nothing selected, or only urls no longer listed, first and last are still -1: Down then
    // gives row 0, and Up gives the last row, because count stands in for first.
    qsizetype target = 0;
    if (move == FileColumnVerticalMove::down)
        target = std::min(last + 1, count - 1);
    else
        target = std::max((first < 0 ? count : first) - 1, qsizetype(0));
    return column.items[target];
}

// The open row is known from the column to its right, which remembers the item that opened it. The
// last column has no neighbour and so no such row, and neither does one followed by a column
// without an opening item.
bool FileColumnBrowserState::isPathSelection(const QString& url, int index) const {
    if (index < 0 || index + 1 >= columns.size())
        return false;
    const std::optional<QString>& pathItem = columns[index + 1].pathItemURL;
    return pathItem && *pathItem == Location::standardized(url);
}

FileColumnSelectionHighlight FileColumnBrowserState::selectionHighlight(const QString& url, int index) const {
    // Tested before the path case, so a row that is both selected in the focused column and open
    // in the next one is current. Once the focus moves right, the same row becomes path.
    if (isValidIndex(index) && index == focusedColumnIndex && columns[index].selection.contains(url))
        return FileColumnSelectionHighlight::current;
    if (isPathSelection(url, index))
        return FileColumnSelectionHighlight::path;
    return FileColumnSelectionHighlight::none;
}

} // namespace sorvandel
