/*
 * Serves a file listing to Qt views as a table and turns each new listing into model signals,
 * resetting only where rows cannot be moved one set at a time. apply() picks the route, and data()
 * then answers from m_items. Icons, package sizes and OneDrive states of folders are loaded when a
 * view first asks for them and announced by dataChanged when they arrive; they sit in three maps
 * by path, where an entry counts only while its revision equals the item's modification date.
 * row() finds a path through a hash built on demand, and whatever inserts or removes rows must log
 * the edit, remap the hash or mark it dirty.
 */
#include "views/FileListModel.h"

#include "files/FileItemChangeSet.h"
#include "files/FileLocationFormatter.h"
#include "operations/FileTableValueFormatter.h"
#include "views/FileItemStyling.h"

#include <QPointer>
#include <QTimeZone>
#include <algorithm>
#include <utility>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Contiguous runs of sorted positions, as (first, last) pairs in ascending order.
QList<std::pair<int, int>> contiguousRanges(const QSet<qsizetype>& positions) {
    // A QSet has no order of its own, so the positions are sorted before neighbours can be joined:
    // {7, 2, 3} gives (2, 3) and (7, 7). An empty set gives no ranges.
    QList<qsizetype> sorted(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    QList<std::pair<int, int>> ranges;
    for (qsizetype position : sorted) {
        if (!ranges.isEmpty() && ranges.last().second + 1 == position)
            ranges.last().second = int(position);
        else
            ranges.append({int(position), int(position)});
    }
    return ranges;
}

// Sets the pixel ratio so that the bitmap draws at its size in points: 64 pixels for a width of 32
// give a ratio of 2. The ratio comes from the width alone; a null bitmap or a width of 0 is passed
// on unchanged, which also avoids dividing by zero.
QImage withPointSize(const FileIconImage& image) {
    QImage bitmap = image.bitmap;
    if (!bitmap.isNull() && image.size.width() > 0)
        bitmap.setDevicePixelRatio(bitmap.width() / image.size.width());
    return bitmap;
}

// One state in two forms: badges() takes the symbol and nameToolTip() the text, so icon and
// tooltip cannot disagree.
struct CloudBadge {
    QString symbol;
    QString text;
};

// For files only; a folder's state comes from cloudStatus(). A running download and a file still
// in the cloud share one symbol and differ just in the tooltip's text. States not named here have
// no badge.
std::optional<CloudBadge> fileStatusBadge(const FileItem& item) {
    switch (item.cloudState.kind) {
    case CloudItemState::Kind::downloading:
        return CloudBadge{u"icloud.and.arrow.down"_s, u"同期中"_s};
    case CloudItemState::Kind::notDownloaded:
        return CloudBadge{u"icloud.and.arrow.down"_s, u"クラウド上"_s};
    case CloudItemState::Kind::error:
        return CloudBadge{u"exclamationmark.icloud"_s, u"同期エラー"_s};
    default:
        return std::nullopt;
    }
}

// A column that holds no date gives nullopt, the same as an item that lacks the date.
std::optional<QDateTime> dateOf(const FileItem& item, FileListColumn column) {
    switch (column) {
    case FileListColumn::modificationDate:
        return item.modificationDate;
    case FileListColumn::creationDate:
        return item.creationDate;
    case FileListColumn::lastOpenedDate:
        return item.lastOpenedDate;
    case FileListColumn::addedDate:
        return item.addedDate;
    default:
        return std::nullopt;
    }
}

// The row listing `path`: `hint` while it still does, else the first such row, or -1. Finding a row by
// path indexes the whole listing; the hint saves that where rows have not moved.
int rowListing(const FileListModel& model, const QString& path, qsizetype hint) {
    // item() returns null for a row out of range, so a hint of 500 kept from a longer listing is
    // harmless in one of 20 rows: it falls through to the search by path.
    const FileItem* at = model.item(int(hint));
    return at && at->url == path ? int(hint) : model.row(path);
}

} // namespace

// Wires the three loads to the shared caches. The model also works with a service left empty: it
// then shows no icon, "--" for a package's size, or no download badge on a folder. The choice
// about padding is captured here and holds for each icon these services load.
FileListLazyServices FileListLazyServices::standard(bool trimsTransparentPadding) {
    FileListLazyServices services;
    services.icon = [trimsTransparentPadding](const QString& path, bool isDirectory,
                                              const std::optional<QDateTime>& revision, QSizeF size,
                                              SharedFileIconCache::Completion completion) {
        return SharedFileIconCache::shared()->icon(path, isDirectory, revision, size, trimsTransparentPadding,
                                                   std::move(completion));
    };
    services.packageSize = [](const QString& path, const std::optional<QDateTime>& revision,
                              AppBundleSizeCache::Completion completion) {
        return AppBundleSizeCache::shared()->size(path, revision, std::move(completion));
    };
    services.cloudStatus = [](const QString& path, const std::optional<QDateTime>& revision,
                              OneDriveFolderCloudStatusCache::Completion completion) {
        return OneDriveFolderCloudStatusCache::shared()->hasUndownloadedContent(path, revision,
                                                                                std::move(completion));
    };
    return services;
}

FileListModel::FileListModel(FileListLazyServices services, Clock& clock, QObject* parent)
    : QAbstractTableModel(parent)
    , m_services(std::move(services))
    , m_clock(clock) {
    // Having `this` as its context ends the connection with the model, so the lambda cannot run on
    // a destroyed one.
    connect(OneDriveFolderCloudStatusCache::shared(), &OneDriveFolderCloudStatusCache::invalidations, this,
            [this](const QString& folder) {
                // The entry goes before dataChanged is sent: a view that reads the badges in
                // answer to the signal would otherwise get the outdated state again, and no new
                // load would start.
                auto entry = m_statuses.find(folder);
                if (entry != m_statuses.end()) {
                    if (entry->request)
                        entry->request->cancel();
                    m_statuses.erase(entry);
                }
                const int found = row(folder);
                if (found >= 0)
                    Q_EMIT dataChanged(index(found, 0), index(found, 0), {BadgesRole, Qt::ToolTipRole});
            });
}

// Pending loads have no one left to report to. A completion that comes later all the same finds
// its QPointer null and returns.
FileListModel::~FileListModel() {
    cancelAllLazy();
}

// Takes over a new listing by the first route that fits: the caller's ready-made step, nothing at
// all for an equal listing, a reset, or a change set worked out here. `revision` stands apart from
// the items: when it differs from the last one, or on the first call, the date columns are
// announced even though no item changed. The result tells the caller which route was taken.
FileListModel::Change FileListModel::apply(const QList<FileItem>& items, qint64 revision,
                                           bool forceFullReload, quint64 listingNumber,
                                           const std::optional<FileItemListingStep>& step) {
    const bool revisionChanged = !m_revision || *m_revision != revision;
    m_revision = revision;
    // A step is used only if it leads from the listing applied last to this one and its counts add
    // up: 100 rows with 3 removed and 5 inserted need a list of 102. A step that did not fit would
    // announce rows that do not match m_items. A last listing numbered 0 never matches.
    const bool stepFollows =
        !forceFullReload && step && m_listingNumber != 0 && step->from == m_listingNumber &&
        step->to == listingNumber && !step->changes.requiresFullReload &&
        m_items.size() - step->changes.removedIndexes.size() + step->changes.insertedIndexes.size() ==
            items.size();
    // The list numbered as the one applied last is that one: nothing to compare.
    const bool sameListing = listingNumber != 0 && listingNumber == m_listingNumber;
    // Stored only after the two comparisons above, which need the number of the previous listing.
    m_listingNumber = listingNumber;
    if (stepFollows && !m_items.isEmpty() && !items.isEmpty()) {
        const FileItemChangeSet& changes = step->changes;
        // Removals together with insertions are applied as row changes only where
        // m_batchesMixedChanges allows it; otherwise the step is passed over and the checks below
        // decide.
        const bool mixed = !changes.removedIndexes.isEmpty() && !changes.insertedIndexes.isEmpty();
        if (!mixed || m_batchesMixedChanges) {
            applyRowChanges(items, changes, false);
            if (revisionChanged)
                emitDateColumnsChanged();
            return Change::rows;
        }
    }
    if (!forceFullReload && (sameListing || items == m_items)) {
        if (revisionChanged)
            emitDateColumnsChanged();
        return Change::none;
    }
    // Everything is replaced between the begin and end calls, because views read the model again
    // as soon as endResetModel() signals. By then the hash must count as outdated and no lazy
    // value of the former listing may be left.
    const auto reset = [&] {
        beginResetModel();
        m_items = items;
        m_indexDirty = true;
        cancelAllLazy();
        endResetModel();
        return Change::fullReload;
    };
    // Rows appearing in an empty list or all going reset anyway: no change set is worked out for them,
    // which for a large listing would cost the main thread a look-up table of every path.
    if (forceFullReload || m_items.isEmpty() || items.isEmpty())
        return reset();
    const FileItemChangeSet changes(m_items, items);
    const bool mixed = !changes.removedIndexes.isEmpty() && !changes.insertedIndexes.isEmpty();
    if (changes.requiresFullReload || (mixed && !m_batchesMixedChanges))
        return reset();
    applyRowChanges(items, changes, true);
    if (revisionChanged)
        emitDateColumnsChanged();
    return Change::rows;
}

// Brings m_items to `items`: rows out and in, then the updated rows, then the lazy entries of
// removed paths, with dataChanged last. Removed indexes are positions in the old list, inserted
// and updated ones in the new list. That is why the removed paths are read before any row moves,
// and the updated rows are replaced after.
void FileListModel::applyRowChanges(const QList<FileItem>& items, const FileItemChangeSet& changes,
                                    bool sharesItems) {
    QSet<QString> removedPaths;
    for (qsizetype position : changes.removedIndexes)
        removedPaths.insert(m_items.at(position).url);

    const QList<std::pair<int, int>> removed = contiguousRanges(changes.removedIndexes);
    const QList<std::pair<int, int>> inserted = contiguousRanges(changes.insertedIndexes);
    // Each range costs the views a round of signals and may shift the rows behind it, so beyond
    // maxRangesApart a single layout change takes over. Removed {2, 3, 9} and inserted {5} count
    // as three ranges: (2, 3), (9, 9) and (5, 5).
    if (removed.size() + inserted.size() > maxRangesApart)
        moveRowsInOneStep(items, removed, inserted, removedPaths);
    else
        moveRowsByRange(items, removed, inserted, removedPaths);
    // Every row now holds its new item apart from the updated ones. Either take the caller's list whole
    // so that both share one buffer, or keep these rows and replace the updated ones: a list the caller
    // goes on patching (the pane's sorted listing) must not be shared, or its next patch copies it whole.
    if (sharesItems) {
        m_items = items;
    } else {
        for (const qsizetype position : changes.updatedIndexes)
            m_items[position] = items.at(position);
    }
    // Updated items keep their entries: if the modification date changed, the next read notices
    // the old revision and loads again. A path that is both removed and inserted loses its entry
    // and is asked for anew.
    auto forget = [&removedPaths](auto& map) {
        for (const QString& path : removedPaths) {
            auto entry = map.find(path);
            if (entry == map.end())
                continue;
            if (entry->request)
                entry->request->cancel();
            map.erase(entry);
        }
    };
    forget(m_icons);
    forget(m_sizes);
    forget(m_statuses);
    // Sent last, so that a view reading the rows at once gets the new items. Neighbouring rows
    // share one signal over all columns.
    for (const auto& [first, last] : contiguousRanges(changes.updatedIndexes))
        Q_EMIT dataChanged(index(first, 0), index(last, ListColumns::sectionCount - 1));
}

// Applies the change range by range with the matching begin and end calls. Removal runs from the
// last range to the first, so the old positions still to come stay right: taking (1, 1) and (3, 3)
// from A B C D removes D, then B. Insertion runs forwards, as a new position is right only once
// the ranges before it are in.
void FileListModel::moveRowsByRange(const QList<FileItem>& items, const QList<std::pair<int, int>>& removed,
                                    const QList<std::pair<int, int>>& inserted,
                                    const QSet<QString>& removedPaths) {
    // The edit log moves rows but drops no paths, so removed ones are taken out of the hash here.
    // This has to come before the insertions, which may add the same path again at its new row.
    if (!m_indexDirty) {
        for (const QString& path : removedPaths)
            m_rowByPath.remove(path);
    }
    for (auto range = removed.rbegin(); range != removed.rend(); ++range) {
        beginRemoveRows({}, range->first, range->second);
        m_items.remove(range->first, range->second - range->first + 1);
        // Noted before endRemoveRows(), because a slot of the signal it sends may already call
        // row().
        noteRowEdit(range->first, -(range->second - range->first + 1));
        endRemoveRows();
    }
    for (const auto& [first, last] : inserted) {
        beginInsertRows({}, first, last);
        // One insert of empty items opens the whole gap, so the rows behind it shift once rather
        // than once per new row. The copy then fills the gap before endInsertRows() lets the views
        // read it.
        m_items.insert(first, last - first + 1, FileItem{});
        std::copy(items.begin() + first, items.begin() + last + 1, m_items.begin() + first);
        noteRowEdit(first, last - first + 1);
        // The new entries carry the size of the log after this insertion, so editedRow() applies
        // only later edits to them. If noteRowEdit() found the log full, the index is dirty by now
        // and the entries are left to the rebuild.
        if (!m_indexDirty) {
            for (int row = first; row <= last; ++row)
                m_rowByPath.insert(m_items.at(row).url, IndexedRow{row, int(m_rowEdits.size())});
        }
        endInsertRows();
    }
}

namespace {

// The row each of `oldCount` rows moves to once the `removed` rows (old positions) go and the `inserted`
// rows (new positions) come, both as ascending ranges; -1 for a removed row. The rows that stay keep
// their order.
std::vector<int> rowsAfter(int oldCount, const QList<std::pair<int, int>>& removed,
                           const QList<std::pair<int, int>>& inserted) {
    // With 5 old rows, (1, 1) removed and (0, 0) and (3, 4) inserted, the result is 1, -1, 2, 5,
    // 6: `next` is the next free new row and jumps over each inserted range it meets. New rows
    // behind the last kept one do not show up here; the caller appends them.
    std::vector<int> after(std::size_t(oldCount), -1);
    auto gone = removed.cbegin();
    auto come = inserted.cbegin();
    int next = 0;
    for (int row = 0; row < oldCount; ++row) {
        while (gone != removed.cend() && gone->second < row)
            ++gone;
        if (gone != removed.cend() && gone->first <= row)
            continue;
        while (come != inserted.cend() && come->first == next) {
            next = come->second + 1;
            ++come;
        }
        after[std::size_t(row)] = next++;
    }
    return after;
}

} // namespace

// Does the work of moveRowsByRange() as one layout change, whatever the number of ranges.
// Selection and current item live in persistent indexes, which Qt does not adjust in a layout
// change, so they are remapped here, between the two layout signals.
void FileListModel::moveRowsInOneStep(const QList<FileItem>& items, const QList<std::pair<int, int>>& removed,
                                      const QList<std::pair<int, int>>& inserted,
                                      const QSet<QString>& removedPaths) {
    // The rows keep their order, so the columns stay as they are: only the vertical layout changes.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> after = rowsAfter(int(m_items.size()), removed, inserted);
    // Read only after layoutAboutToBeChanged(): a view or proxy may create persistent indexes in
    // answer to that signal, and these have to move as well.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const int row = after[std::size_t(index.row())];
        // createIndex() rather than index(), which checks against rowCount(): m_items still holds
        // the old rows here, and a new position may lie beyond them. An invalid index ends the
        // persistent index of a removed row.
        to.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    // The rows are taken from the old list and the new ones from the caller's, which is not shared:
    // the caller may go on patching it in place. The updated rows are replaced afterwards.
    QList<FileItem> old = std::exchange(m_items, {});
    // If another list shares the buffer, the non-const data() would first copy every item,
    // including the rows about to go. In that case the rows that stay are copied one by one
    // instead of moved.
    const bool owned = old.isDetached();
    m_items.reserve(items.size());
    for (std::size_t row = 0; row < after.size(); ++row) {
        if (after[row] < 0)
            continue;
        // Fills up with inserted rows until the next free position is the one this old row moves
        // to. The size of m_items doubles as the position in `items`, since both count new rows.
        while (m_items.size() < after[row])
            m_items.append(items.at(m_items.size()));
        if (owned)
            m_items.append(std::move(old.data()[row]));
        else
            m_items.append(old.at(qsizetype(row)));
    }
    // Rows inserted behind the last kept row, which no old row led up to.
    while (m_items.size() < items.size())
        m_items.append(items.at(m_items.size()));
    // The hash is brought up to date before layoutChanged(), as a slot of that signal may look up
    // a row. It needs m_items complete, because it reads the inserted paths from there.
    moveIndexedRows(after, removedPaths, inserted);
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The dates themselves are unchanged and only their wording may differ, so just the display role
// is announced. Without rows there is no valid last index to name, hence the early return.
void FileListModel::emitDateColumnsChanged() {
    if (m_items.isEmpty())
        return;
    // The four date columns are adjacent in the model.
    Q_EMIT dataChanged(index(0, ListColumns::section(FileListColumn::modificationDate)),
                       index(int(m_items.size()) - 1, ListColumns::section(FileListColumn::addedDate)),
                       {Qt::DisplayRole});
}

// Null for a row out of range, including the -1 that row() returns, so the two can be chained. The
// pointer holds only until m_items changes.
const FileItem* FileListModel::item(int row) const {
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return &m_items.at(row);
}

// Logs an insertion (positive count) or a removal (negative count) at `first` instead of
// correcting every entry of the hash. Each look-up replays the log, so its length is limited: once
// maxRowEdits is reached, the index is marked dirty and the next look-up rebuilds it.
void FileListModel::noteRowEdit(int first, int count) {
    if (m_indexDirty)
        return;
    if (m_rowEdits.size() >= maxRowEdits) {
        m_indexDirty = true;
        return;
    }
    m_rowEdits.push_back(RowEdit{first, count});
}

// Called from look-ups, so a listing that is never searched by path is never hashed. Fewer entries
// than rows is normal, as a path may be listed twice, but more entries than rows means some are
// left over. The log is emptied along with the hash, since the new entries count edits from 0.
void FileListModel::rebuildIndexIfNeeded() const {
    if (!m_indexDirty && m_rowByPath.size() <= m_items.size())
        return;
    m_rowByPath.clear();
    m_rowEdits.clear();
    m_rowByPath.reserve(m_items.size());
    // From the end, so that the first row of a path listed twice wins.
    for (int row = int(m_items.size()) - 1; row >= 0; --row)
        m_rowByPath.insert(m_items.at(row).url, IndexedRow{row, 0});
    m_indexDirty = false;
}

// Replays the edits logged since the entry was made. Row 10 with 3 rows removed from row 4 (first
// 4, count -3) becomes 7, and 2 rows then inserted at 7 make it 9, as an insertion at the row
// itself also pushes it down. Row 5 lies among the removed rows 4 to 6 and gives -1, which ends
// the replay.
int FileListModel::editedRow(const IndexedRow& indexed) const {
    int row = indexed.row;
    for (auto edit = m_rowEdits.cbegin() + indexed.since; edit != m_rowEdits.cend() && row >= 0; ++edit) {
        if (edit->count > 0 && row >= edit->first)
            row += edit->count;
        else if (edit->count < 0 && row >= edit->first - edit->count)
            row += edit->count;
        else if (edit->count < 0 && row >= edit->first)
            row = -1;
    }
    return row;
}

// Brings the hash over a one-step move. Each entry is first taken through the pending edits to its
// row in the old list and then through `after` to the new one, after which the log can be emptied.
// Inserted paths are added last: their rows are new positions already and must not pass through
// `after`.
void FileListModel::moveIndexedRows(const std::vector<int>& after, const QSet<QString>& removedPaths,
                                    const QList<std::pair<int, int>>& inserted) {
    if (m_indexDirty)
        return;
    // Moving every entry in place costs a pass without hashing; indexing the rows again would hash and
    // insert every path.
    for (const QString& path : removedPaths)
        m_rowByPath.remove(path);
    for (IndexedRow& indexed : m_rowByPath) {
        const int row = editedRow(indexed);
        // A row that cannot be mapped is kept as -1. row() rejects it at the next look-up and
        // rebuilds the index.
        indexed = IndexedRow{row >= 0 && std::size_t(row) < after.size() ? after[std::size_t(row)] : -1, 0};
    }
    m_rowEdits.clear();
    for (const auto& [first, last] : inserted) {
        for (int row = first; row <= last; ++row)
            m_rowByPath.insert(m_items.at(row).url, IndexedRow{row, 0});
    }
}

// A path without an entry gives -1 at once. A row that is found counts only as a candidate until
// the item there proves to have this path, so a mistake in the edit log costs a rebuild instead of
// pointing at the wrong file.
int FileListModel::row(const QString& path) const {
    rebuildIndexIfNeeded();
    const auto found = m_rowByPath.constFind(path);
    if (found == m_rowByPath.cend())
        return -1;
    const int row = editedRow(*found);
    if (row >= 0 && row < m_items.size() && m_items.at(row).url == path)
        return row;
    // The kept index went wrong somewhere: index every row again.
    m_indexDirty = true;
    rebuildIndexIfNeeded();
    return m_rowByPath.value(path).row;
}

QList<QString> FileListModel::paths() const {
    QList<QString> paths;
    paths.reserve(m_items.size());
    for (const FileItem& item : m_items)
        paths.append(item.url);
    return paths;
}

// The location column shows each item's parent relative to this folder, so that column's text is
// all that changes and the rows stay.
void FileListModel::setCurrentDirectory(const QString& folder) {
    if (folder == m_currentDirectory)
        return;
    m_currentDirectory = folder;
    if (!m_items.isEmpty()) {
        const int column = ListColumns::location;
        Q_EMIT dataChanged(index(0, column), index(int(m_items.size()) - 1, column), {Qt::DisplayRole});
    }
}

// The items and the path index stay valid through this reset, as no row moves. The lazy values are
// dropped, so the views ask for them again under the new appearance.
void FileListModel::setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance appearance) {
    if (appearance == m_appearance)
        return;
    beginResetModel();
    m_appearance = appearance;
    cancelAllLazy();
    endResetModel();
}

// Icons are loaded for one size, so held and pending ones alike are dropped, while package sizes
// and cloud states stay. The map is emptied before the signal, so the repaint asks at the new
// size.
void FileListModel::setIconSize(QSizeF size) {
    if (size == m_iconSize)
        return;
    m_iconSize = size;
    for (auto& entry : m_icons) {
        if (entry.request)
            entry.request->cancel();
    }
    m_icons.clear();
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_items.size()) - 1, 0), {Qt::DecorationRole});
}

// An entry holds the model's handle on its load, so the load is cancelled before the entry goes.
// No signal is sent: a caller that is not resetting has to announce the change itself.
void FileListModel::cancelAllLazy() {
    auto cancelAll = [](auto& map) {
        for (auto& entry : map) {
            if (entry.request)
                entry.request->cancel();
        }
        map.clear();
    };
    cancelAll(m_icons);
    cancelAll(m_sizes);
    cancelAll(m_statuses);
}

// Keeps the lazy entries of rows `first` to `last`, both included, and cancels and drops the
// others. The range is cut to the listing: with 20 rows, -3 to 50 keeps rows 0 to 19. An empty
// range such as 0 to -1 drops every entry.
void FileListModel::retainLazyRequests(int first, int last) {
    // The paths of the rows kept, rather than the row of every pending path: that would index the whole
    // listing by path after every reset, where only a screenful of rows matters.
    QSet<QString> kept;
    first = std::max(first, 0);
    last = std::min(last, int(m_items.size()) - 1);
    for (int at = first; at <= last; ++at)
        kept.insert(m_items.at(at).url);
    // Arrived values go as well: kept for every row ever shown, they would make this walk, which runs at
    // each scroll step, as long as the listing; shown again, a row finds them in the process-wide caches.
    auto retain = [&](auto& map) {
        for (auto entry = map.begin(); entry != map.end();) {
            if (!kept.contains(entry.key())) {
                if (entry->request)
                    entry->request->cancel();
                entry = map.erase(entry);
            } else {
                ++entry;
            }
        }
    };
    retain(m_icons);
    retain(m_sizes);
    retain(m_statuses);
}

// An entry stays in its map after its value has arrived but then holds no request, so it is no
// longer counted.
int FileListModel::pendingLazyRequestCount() const {
    int count = 0;
    auto countPending = [&](const auto& map) {
        for (const auto& entry : map)
            count += entry.request ? 1 : 0;
    };
    countPending(m_icons);
    countPending(m_sizes);
    countPending(m_statuses);
    return count;
}

// For completions, which know the path and revision they were asked for but not where the row is
// by now. Nothing is sent if the path is gone or is listed with another modification date, since
// the value would not belong to that item.
void FileListModel::emitCellChanged(const QString& path, const std::optional<QDateTime>& revision,
                                    FileListColumn column, int role) {
    const int found = row(path);
    if (found < 0 || m_items.at(found).modificationDate != revision)
        return;
    const QModelIndex cell = index(found, ListColumns::section(column));
    Q_EMIT dataChanged(cell, cell, {role});
}

// Keeps the plain image next to the styled one, so that shownAs() can change the look without
// loading again.
FileListModel::IconValue FileListModel::IconValue::of(const QImage& plain,
                                                      const FileItemStyling::IconLook& look) {
    return {plain, look, FileItemStyling::styledIcon(look, plain)};
}

// Styles again only when the look differs, and keeps the result, so repeated paints cost one
// comparison. It starts from `plain` each time, so effects do not pile up. The reference holds
// until the value is next replaced.
const QImage& FileListModel::IconValue::shownAs(const FileItemStyling::IconLook& wanted) {
    if (look != wanted)
        *this = of(plain, wanted);
    return styled;
}

// Never waits for a load: it returns the icon held for this modification date, the placeholder of
// a load under way, or the first image of a load it starts. It runs within the const data(), so
// the callback gets a non-const pointer to send its signal through.
QImage FileListModel::iconFor(const FileItem& item) const {
    const FileItemStyling::IconLook look = FileItemStyling::iconLook(item, m_appearance);
    auto entry = m_icons.find(item.url);
    if (entry != m_icons.end() && entry->revision == item.modificationDate) {
        if (entry->value)
            return entry->value->shownAs(look);
        // Painted again while its icon loads (a view asks for the icon more than once per paint): the
        // load already asked for goes on.
        if (entry->request && entry->placeholder)
            return entry->placeholder->shownAs(look);
    }
    // What is still pending here was asked for under another modification date, and its completion
    // would be turned away by the revision check.
    if (entry != m_icons.end() && entry->request)
        entry->request->cancel();
    if (!m_services.icon)
        return {};
    auto* self = const_cast<FileListModel*>(this);
    const QString path = item.url;
    const std::optional<QDateTime> revision = item.modificationDate;
    // The row asked for: where the icon most likely still belongs when it arrives.
    const qsizetype hint = &item - m_items.constData();
    // The entry goes in before the service is called, so that a completion running within the call
    // already finds it. `slot` is not used after the call, during which the map may change.
    Lazy<IconValue>& slot = m_icons[path];
    slot = {revision, std::nullopt, nullptr, std::nullopt};
    FileIconLoad load = m_services.icon(
        path, item.isDirectory, revision, m_iconSize,
        [guard = QPointer<FileListModel>(self), path, revision, hint](const FileIconImage& image) {
            if (!guard)
                return;
            // Two checks guard a late result: the entry must still wait for this revision, and the
            // row must still list the path with that date. If only the row fails, the entry is
            // erased, so that a later paint starts afresh.
            auto arrived = guard->m_icons.find(path);
            if (arrived == guard->m_icons.end() || arrived->revision != revision)
                return;
            const int at = rowListing(*guard, path, hint);
            if (at < 0 || guard->m_items.at(at).modificationDate != revision) {
                guard->m_icons.erase(arrived);
                return;
            }
            arrived->request.reset();
            arrived->placeholder.reset();
            arrived->value = IconValue::of(
                withPointSize(image), FileItemStyling::iconLook(guard->m_items.at(at), guard->m_appearance));
            const QModelIndex cell = guard->index(at, ListColumns::section(FileListColumn::name));
            Q_EMIT guard->dataChanged(cell, cell, {Qt::DecorationRole});
        });
    // Looked up again, because a completion or a slot may have changed the map during the call. A
    // value stored in the meantime wins over the image the call returned.
    auto stored = m_icons.find(path);
    IconValue shown = IconValue::of(withPointSize(load.image), look);
    if (stored == m_icons.end())
        return shown.styled;
    if (stored->value)
        return stored->value->shownAs(look);
    // With a request, the returned image only bridges the wait. Without one it is final and is
    // stored as the value, so later paints do not call the service again.
    if (load.request) {
        // The placeholder shows until the icon arrives; the entry stays pending.
        stored->request = load.request;
        stored->placeholder = shown;
        return shown.styled;
    }
    stored->value = shown;
    return shown.styled;
}

// The stored value has three states: not there yet ("計算中…"), there but without a size ("--"), and
// a number of bytes. As in iconFor(), the entry is stored before the service is called and looked
// up again after.
QString FileListModel::packageSizeText(const FileItem& item) const {
    auto entry = m_sizes.find(item.url);
    if (entry == m_sizes.end() || entry->revision != item.modificationDate) {
        if (entry != m_sizes.end() && entry->request)
            entry->request->cancel();
        if (!m_services.packageSize)
            return u"--"_s;
        auto* self = const_cast<FileListModel*>(this);
        const QString path = item.url;
        const std::optional<QDateTime> revision = item.modificationDate;
        m_sizes[path] = {revision, std::nullopt, nullptr, std::nullopt};
        AppBundleSizeCache::SizeLoad load = m_services.packageSize(
            path, revision,
            [guard = QPointer<FileListModel>(self), path, revision](std::optional<qint64> size) {
                if (!guard)
                    return;
                auto arrived = guard->m_sizes.find(path);
                if (arrived == guard->m_sizes.end() || arrived->revision != revision)
                    return;
                arrived->request.reset();
                arrived->value = size;
                guard->emitCellChanged(path, revision, FileListColumn::fileSize, Qt::DisplayRole);
            });
        entry = m_sizes.find(path);
        if (entry == m_sizes.end())
            return u"--"_s;
        // A completion that ran within the call has already set the value and cleared the request.
        // Storing the request after that would leave a finished entry counted as pending.
        if (load.cached)
            entry->value = load.cached;
        else if (!entry->value)
            entry->request = load.request;
    }
    if (!entry->value)
        return u"計算中…"_s;
    return *entry->value ? FileTableValueFormatter::fileSize(**entry->value) : u"--"_s;
}

// Whether a folder holds content not downloaded yet; nullopt while that is unknown, which both
// callers treat as no. It loads in the same way as packageSizeText(), but announces the badges of
// the name cell. A tooltip can start the load as well as a paint, and the entry lets both share
// it.
std::optional<bool> FileListModel::cloudStatus(const FileItem& item) const {
    auto entry = m_statuses.find(item.url);
    if (entry == m_statuses.end() || entry->revision != item.modificationDate) {
        if (entry != m_statuses.end() && entry->request)
            entry->request->cancel();
        if (!m_services.cloudStatus)
            return std::nullopt;
        auto* self = const_cast<FileListModel*>(this);
        const QString path = item.url;
        const std::optional<QDateTime> revision = item.modificationDate;
        m_statuses[path] = {revision, std::nullopt, nullptr, std::nullopt};
        OneDriveFolderCloudStatusCache::StatusLoad load = m_services.cloudStatus(
            path, revision, [guard = QPointer<FileListModel>(self), path, revision](bool hasCloudContent) {
                if (!guard)
                    return;
                auto arrived = guard->m_statuses.find(path);
                if (arrived == guard->m_statuses.end() || arrived->revision != revision)
                    return;
                arrived->request.reset();
                arrived->value = hasCloudContent;
                guard->emitCellChanged(path, revision, FileListColumn::name, BadgesRole);
            });
        entry = m_statuses.find(path);
        if (entry == m_statuses.end())
            return std::nullopt;
        if (load.cached)
            entry->value = load.cached;
        else if (!entry->value)
            entry->request = load.request;
    }
    return entry->value;
}

// The download state comes first and the sharing badge second. Items outside OneDrive leave early,
// so they never start a cloud status load.
QStringList FileListModel::badges(const FileItem& item) const {
    QStringList symbols;
    if (!item.isInOneDrive)
        return symbols;
    if (item.isDirectory) {
        if (cloudStatus(item).value_or(false))
            symbols.append(u"icloud.and.arrow.down"_s);
    } else if (const auto badge = fileStatusBadge(item)) {
        symbols.append(badge->symbol);
    }
    if (item.isInSharedOneDrive)
        symbols.append(u"person.2.fill"_s);
    return symbols;
}

// The states follow the path on a second line, sharing first: a shared folder with content in the
// cloud adds "共有 / クラウド上". Without any state the tooltip is the path alone, with no empty line.
QString FileListModel::nameToolTip(const FileItem& item) const {
    if (!item.isInOneDrive)
        return item.url;
    QStringList parts;
    if (item.isInSharedOneDrive)
        parts.append(u"共有"_s);
    if (item.isDirectory) {
        if (cloudStatus(item).value_or(false))
            parts.append(u"クラウド上"_s);
    } else if (const auto badge = fileStatusBadge(item)) {
        parts.append(badge->text);
    }
    if (parts.isEmpty())
        return item.url;
    return item.url + u'\n' + parts.join(u" / "_s);
}

// ListColumns::column() has no value for the location section, which is therefore answered before
// the switch.
QVariant FileListModel::displayText(const FileItem& item, int section) const {
    const std::optional<FileListColumn> column = ListColumns::column(section);
    if (!column)
        return FileLocationFormatter::relativeParentPath(item.url, m_currentDirectory);
    switch (*column) {
    case FileListColumn::name:
        return item.name;
    case FileListColumn::modificationDate:
    case FileListColumn::creationDate:
    case FileListColumn::lastOpenedDate:
    case FileListColumn::addedDate: {
        const std::optional<QDateTime> date = dateOf(item, *column);
        if (!date)
            return u"--"_s;
        // The formatter is given the current time, so the text may change while the item does not.
        // apply() has the date columns read again for that reason when the revision changes.
        return FileTableValueFormatter::modificationDate(*date, m_clock.now(), systemTimeZone());
    }
    case FileListColumn::fileSize:
        // Only a directory that is a package has its size worked out, in the background. Other
        // directories show "--", and so does a file whose size is not known.
        if (item.isDirectory && item.isPackage)
            return packageSizeText(item);
        if (item.isDirectory || !item.fileSize)
            return u"--"_s;
        return FileTableValueFormatter::fileSize(*item.fileSize);
    case FileListColumn::kind:
        return item.kindDescription;
    case FileListColumn::tags: {
        QStringList names;
        for (const FinderTag& tag : item.tags)
            names.append(tag.name);
        return names.join(u", "_s);
    }
    case FileListColumn::cloud:
        return FileItemStyling::cloudStateText(item.cloudState);
    }
    return {};
}

// Read from the system at most once a second instead of for each date cell, so a change of time
// zone shows up with a short delay. The steady clock keeps the interval right when the system time
// is set. The next refresh overwrites the object the reference points to.
const QTimeZone& FileListModel::systemTimeZone() const {
    const auto now = std::chrono::steady_clock::now();
    if (!m_timeZone || now - m_timeZoneRead >= std::chrono::seconds(1)) {
        m_timeZone = QTimeZone::systemTimeZone();
        m_timeZoneRead = now;
    }
    return *m_timeZone;
}

// The path is the default. The name column may add OneDrive states to it, and the cloud column
// puts the error text in its place, but only while the item has an error.
QVariant FileListModel::toolTip(const FileItem& item, int section) const {
    if (section == ListColumns::section(FileListColumn::name))
        return nameToolTip(item);
    if (section == ListColumns::section(FileListColumn::cloud) && item.cloudState.isError())
        return item.cloudState.errorText;
    return item.url;
}

// A path that is not listed gives row -1 and so no item, and is left out just as a file is.
QSet<QString> FileListModel::folderPaths(const QList<QString>& paths) const {
    QSet<QString> folders;
    for (const QString& path : paths) {
        if (const FileItem* listed = item(row(path)); listed && listed->isDirectory)
            folders.insert(path);
    }
    return folders;
}

// A table has no rows below its cells, so a valid parent must get 0; otherwise a view that treats
// the model as a tree would find the whole listing under each cell.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ListColumns::sectionCount;
}

// Reading is not free of effects: the icon, the badges, the name's tooltip and a package's size
// may each start a load. The item, path, hidden state and tags are answered in every column, so a
// delegate can ask any cell for them; the icon, badges and accessible texts belong to the name
// column alone.
QVariant FileListModel::data(const QModelIndex& index, int role) const {
    const FileItem* found = item(index.row());
    if (!found || index.column() < 0 || index.column() >= ListColumns::sectionCount)
        return {};
    const FileItem& row = *found;
    const int column = index.column();
    const bool isName = column == ListColumns::section(FileListColumn::name);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(row, column);
    case Qt::DecorationRole:
        return isName ? QVariant(iconFor(row)) : QVariant();
    case Qt::ToolTipRole:
        return toolTip(row, column);
    case Qt::TextAlignmentRole:
        return column == ListColumns::section(FileListColumn::fileSize)
                   ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    // The two accessibility functions are optional. Where one is not set, or in another column,
    // the invalid value leaves the wording to Qt.
    case Qt::AccessibleTextRole:
        return m_accessibleText && isName ? QVariant(m_accessibleText(row)) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return m_accessibleValue && isName ? QVariant(m_accessibleValue(row)) : QVariant();
    case ItemRole:
        // Wraps a copy, so the receiver may keep the item beyond the next change of m_items.
        return QVariant::fromValue(row);
    case PathRole:
        return row.url;
    case IsHiddenRole:
        return row.isHidden;
    case BadgesRole:
        return isName ? QVariant(badges(row)) : QVariant();
    // Each tag goes out as a map of its name and its finished colour, so a delegate can draw it
    // without knowing FinderTag.
    case TagsRole: {
        QVariantList tags;
        for (const FinderTag& tag : row.tags)
            tags.append(
                QVariantMap{{u"name"_s, tag.name}, {u"color"_s, FileItemStyling::tagColor(tag.color)}});
        return tags;
    }
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ListColumns::sectionCount)
        return {};
    if (role == Qt::DisplayRole)
        return ListColumns::spec(section).title;
    return {};
}

// Editing is limited to the name cell, while dropping is decided per item and holds for its whole
// row. An invalid index, which Qt uses for the area outside the rows, gets no flags, so the model
// itself offers no drop there.
Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    const FileItem* found = item(index.row());
    if (!found)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == ListColumns::section(FileListColumn::name))
        flags |= Qt::ItemIsEditable;
    if (found->canNavigate())
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

} // namespace sorvandel
