#pragma once

#include "cloud/OneDriveFolderCloudStatusCache.h"
#include "files/AppBundleSizeCache.h"
#include "files/FileItem.h"
#include "files/FileItemChangeSet.h"
#include "files/SharedFileIconCache.h"
#include "platform/Clock.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"
#include "views/FileItemStyling.h"
#include "views/FileListColumns.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace sorvandel {

// Where the list model gets what it loads lazily for shown rows. Each call answers at once (a cached
// value, or a placeholder and a request) and may call its completion later on the main thread.
struct FileListLazyServices {
    std::function<FileIconLoad(const QString& path, bool isDirectory,
                               const std::optional<QDateTime>& revision, QSizeF size,
                               SharedFileIconCache::Completion completion)>
        icon;
    std::function<AppBundleSizeCache::SizeLoad(const QString& path, const std::optional<QDateTime>& revision,
                                               AppBundleSizeCache::Completion completion)>
        packageSize;
    std::function<OneDriveFolderCloudStatusCache::StatusLoad(const QString& path,
                                                             const std::optional<QDateTime>& revision,
                                                             OneDriveFolderCloudStatusCache::Completion)>
        cloudStatus;

    // The process-wide icon, package-size and OneDrive status caches; icons are asked for with their
    // transparent padding trimmed (the list) or kept (the icon grid).
    static FileListLazyServices standard(bool trimsTransparentPadding = true);
};

// The rows of the list view: one FileItem per row, one column per section of ListColumns (in its order; the
// view hides and orders them). Listings arrive through apply() and become row changes: removals per
// contiguous range (descending), then insertions (ascending), then dataChanged of updated rows. A change
// of more than maxRangesApart ranges is one layout change instead (VerticalSortHint: the rows that stay
// keep their order and the columns are untouched), with every persistent index moved to its row's new
// place or made invalid with its removed row, then dataChanged of updated rows. A model reset happens
// only where the rows cannot be matched (see apply()). Icons, package sizes and OneDrive folder
// status are asked for only when a shown cell needs them, kept per path and revision (the modification
// date), turned into one dataChanged when they arrive for a row still listed at that revision, and
// dropped (requests cancelled) when the row goes or scrolls out of the retained range. Main thread.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the row's FileItem (name column and every other)
        PathRole,                    // QString
        IsHiddenRole,                // bool: drawn at reduced opacity
        BadgesRole,                  // QStringList of symbol names drawn at the name's end, right to left
        TagsRole,                    // QVariantList of {name, QColor} pairs as QVariantMap
    };

    // What one apply() did, for the view (selection restore) and the tests.
    enum class Change { none, rows, fullReload };

    explicit FileListModel(FileListLazyServices services = FileListLazyServices::standard(),
                           Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~FileListModel() override;

    // Applies a listing. The items replace the rows through their change set; a reset happens when
    // `forceFullReload` is set, when the change set cannot be expressed as row changes (a reordering, a
    // path listed twice), or when rows appear in an empty list or the list becomes empty. A new
    // `revision` (any change of it) re-renders the four date columns of every row, since "today" and
    // "yesterday" move. Applying the same items and revision changes nothing.
    // `listingNumber` (0: none) numbers `items` (nextListingNumber); when `step` leads from the list
    // applied last to these items, its change set is used as it is instead of comparing the lists, and
    // the model then keeps rows of its own rather than sharing the caller's list (which the caller goes
    // on patching in place). The same number as the list applied last means the same items.
    Change apply(const QList<FileItem>& items, qint64 revision, bool forceFullReload = false,
                 quint64 listingNumber = 0, const std::optional<FileItemListingStep>& step = std::nullopt);

    const QList<FileItem>& items() const { return m_items; }
    const FileItem* item(int row) const;
    // The first row listing `path` (as the item's url, unchanged), or -1.
    int row(const QString& path) const;
    QList<QString> paths() const;
    // The paths among `paths` that the model lists as folders (FileItem::isDirectory), as the listing
    // found them: the disk is not asked.
    QSet<QString> folderPaths(const QList<QString>& paths) const;

    // The folder that the location column is relative to.
    void setCurrentDirectory(const QString& folder);
    QString currentDirectory() const { return m_currentDirectory; }
    // Redraws the icons with the new rule (a reset, as it touches every row).
    void setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance appearance);
    OneDriveDefaultFolderAppearance oneDriveDefaultAppearance() const { return m_appearance; }
    // Icon size in points (the list asks for 24 x zoom).
    void setIconSize(QSizeF size);
    QSizeF iconSize() const { return m_iconSize; }
    // Whether a change set holding both removals and insertions becomes row changes (the list, the
    // default) or a reset (the icon grid, which moves items only for pure removals or pure insertions).
    void setBatchesMixedChanges(bool batches) { m_batchesMixedChanges = batches; }
    // The accessible text of an item (Qt::AccessibleTextRole); unset: none.
    void setAccessibleText(std::function<QString(const FileItem&)> text) {
        m_accessibleText = std::move(text);
    }
    // The accessible value of an item, read as its description (Qt::AccessibleDescriptionRole, which
    // item views hand to assistive technology); unset: none. Asked for on every read: it may follow
    // state outside the model.
    void setAccessibleValue(std::function<QString(const FileItem&)> value) {
        m_accessibleValue = std::move(value);
    }

    // Forgets the lazily loaded values of rows outside [first, last] (the process-wide caches keep them),
    // cancelling their pending requests.
    void retainLazyRequests(int first, int last);
    int pendingLazyRequestCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    template <class T>
    struct Lazy {
        std::optional<QDateTime> revision;
        std::optional<T> value;
        FileIconRequestPtr request;   // while pending
        std::optional<T> placeholder; // shown while pending, where the value has one (icons)
    };
    // An icon kept for a row: its plain icon and the picture made from it for the row's look. A row
    // whose look changed (its OneDrive colour, its first tag's colour, a badge) at the same revision is
    // styled again from the plain icon, without a new load.
    struct IconValue {
        QImage plain;
        FileItemStyling::IconLook look;
        QImage styled;
        static IconValue of(const QImage& plain, const FileItemStyling::IconLook& look);
        const QImage& shownAs(const FileItemStyling::IconLook& wanted);
    };

    QVariant displayText(const FileItem& item, int section) const;
    QVariant toolTip(const FileItem& item, int section) const;
    QImage iconFor(const FileItem& item) const;
    QString packageSizeText(const FileItem& item) const;
    std::optional<bool> cloudStatus(const FileItem& item) const;
    QStringList badges(const FileItem& item) const;
    QString nameToolTip(const FileItem& item) const;

    void applyRowChanges(const QList<FileItem>& items, const FileItemChangeSet& changes, bool sharesItems);
    // Removes, then inserts, each range of rows with its own begin and end.
    void moveRowsByRange(const QList<FileItem>& items, const QList<std::pair<int, int>>& removed,
                         const QList<std::pair<int, int>>& inserted, const QSet<QString>& removedPaths);
    // Removes and inserts every range in one layout change: persistent indexes follow their rows, and
    // those of removed rows become invalid.
    void moveRowsInOneStep(const QList<FileItem>& items, const QList<std::pair<int, int>>& removed,
                           const QList<std::pair<int, int>>& inserted, const QSet<QString>& removedPaths);
    void noteRowEdit(int first, int count);
    void cancelAllLazy();
    void emitCellChanged(const QString& path, const std::optional<QDateTime>& revision, FileListColumn column,
                         int role);
    void emitDateColumnsChanged();
    void rebuildIndexIfNeeded() const;
    const QTimeZone& systemTimeZone() const;

    FileListLazyServices m_services;
    Clock& m_clock;
    QList<FileItem> m_items;
    std::optional<qint64> m_revision;
    QString m_currentDirectory;
    OneDriveDefaultFolderAppearance m_appearance = OneDriveDefaultFolderAppearance::oneDrive;
    QSizeF m_iconSize{24, 24};
    bool m_batchesMixedChanges = true;
    std::function<QString(const FileItem&)> m_accessibleText;
    std::function<QString(const FileItem&)> m_accessibleValue;

    quint64 m_listingNumber = 0;

    // Rows by path, kept across row changes without re-indexing every row: an entry holds its row as it
    // was after the first `since` edits of m_rowEdits, and the later edits move it (an edit: `count` rows
    // inserted at `first`, or -count removed from there). Re-indexed when the edits pile up or a look-up
    // does not land on its path.
    struct IndexedRow {
        int row = -1;
        int since = 0;
    };
    struct RowEdit {
        int first = 0;
        int count = 0;
    };
    // The row an entry stands for after the edits since it was indexed; -1 when one removed it.
    int editedRow(const IndexedRow& indexed) const;
    // Moves every entry to the row `after` gives for it (see moveRowsInOneStep) and indexes the inserted
    // rows, leaving no edits to follow.
    void moveIndexedRows(const std::vector<int>& after, const QSet<QString>& removedPaths,
                         const QList<std::pair<int, int>>& inserted);
    static constexpr std::size_t maxRowEdits = 256;
    // Above this many ranges of removed and inserted rows in all, one change moves them in one layout
    // change: each range on its own costs the views a pass over every row (the table's row header walks
    // all its sections), so a few thousand scattered removals would cost millions.
    static constexpr qsizetype maxRangesApart = 8;
    mutable QHash<QString, IndexedRow> m_rowByPath;
    mutable std::vector<RowEdit> m_rowEdits;
    // The system's time zone, read again when a second old: reading it examines the zone file, which
    // every date cell of every paint would otherwise do.
    mutable std::optional<QTimeZone> m_timeZone;
    mutable std::chrono::steady_clock::time_point m_timeZoneRead;
    mutable bool m_indexDirty = false;
    mutable QHash<QString, Lazy<IconValue>> m_icons;
    mutable QHash<QString, Lazy<std::optional<qint64>>> m_sizes;
    mutable QHash<QString, Lazy<bool>> m_statuses;
};

} // namespace sorvandel
