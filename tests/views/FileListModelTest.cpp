/*
 * Feeds handmade directory listings to a FileListModel and checks the signals it sends, the texts,
 * icons and roles its cells return, and the lazy requests it starts or cancels. Loads do not
 * finish by themselves: the fake services store each completion, and a test calls it at the moment
 * it wants the icon or size to arrive. A typical test applies a listing, reads cells to start
 * loads, attaches spies, then applies a second listing or runs a completion. Spies are attached
 * after the setup steps, so their counts cover just the change under test.
 */
#include "views/FileListModel.h"
#include "views/FileItemStyling.h"

#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The default date is a fixed UTC time, so two calls with the same arguments build items that
// compare as unchanged. The "same items" step depends on this: a clock-based date would turn it
// into a change.
FileItem modelFileItem(const QString& name, qint64 size = 1, std::optional<QDateTime> modified = {}) {
    FileItem item;
    item.url = u"/d/"_s + name;
    item.name = name;
    item.fileSize = size;
    item.modificationDate = modified.value_or(QDateTime(QDate(2024, 3, 5), QTime(9, 5), QTimeZone::utc()));
    item.kindDescription = u"ファイル"_s;
    return item;
}

// Row order is the order of the names, and each path is "/d/" plus the name, so a test can look up
// the row of "c" as "/d/c".
QList<FileItem> listing(const QStringList& names) {
    QList<FileItem> items;
    for (const QString& name : names)
        items.append(modelFileItem(name));
    return items;
}

// Lazy services that answer with placeholders and keep the completions for the test to run.
struct FakeLazy {
    // Owned jointly by the icons vector and the cancel callback, so the flag can be set and read
    // whichever of the two lets go first.
    struct Pending {
        QString path;
        SharedFileIconCache::Completion completion;
        bool cancelled = false;
    };
    // One entry per call to the icon service, in order of asking. The size therefore counts loads
    // started, and icons[1] belongs to the second row asked for, wherever that row is now.
    std::vector<std::shared_ptr<Pending>> icons;
    std::vector<std::pair<QString, AppBundleSizeCache::Completion>> sizes;

    // The icon and packageSize functions write into this object through the captured pointer, so
    // it has to stay alive and in place while a model can still call them.
    FileListLazyServices services() {
        FileListLazyServices services;
        services.icon = [this](const QString& path, bool, const std::optional<QDateTime>&, QSizeF size,
                               SharedFileIconCache::Completion completion) {
            auto pending = std::make_shared<Pending>(Pending{path, std::move(completion)});
            icons.push_back(pending);
            // One pixel per logical unit, filled grey, so a placeholder cannot be mistaken for the
            // red or white icons that tests deliver later.
            QImage placeholder(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            placeholder.fill(Qt::gray);
            // Cancelling just sets a flag and leaves the completion callable, which lets a test
            // deliver an icon after its request was cancelled.
            return FileIconLoad{{placeholder, size},
                                std::make_shared<FileIconRequest>([pending] { pending->cancelled = true; })};
        };
        services.packageSize = [this](const QString& path, const std::optional<QDateTime>&,
                                      AppBundleSizeCache::Completion completion) {
            sizes.emplace_back(path, std::move(completion));
            // No size yet, so the cell has to show its waiting text until the stored completion is
            // run. The request has no cancel callback, so cancelled size loads leave no trace
            // here.
            return AppBundleSizeCache::SizeLoad{std::nullopt, std::make_shared<FileIconRequest>()};
        };
        // Answers at once with false and no request, so cloud status adds nothing to the model's
        // pending count.
        services.cloudStatus = [](const QString&, const std::optional<QDateTime>&,
                                  OneDriveFolderCloudStatusCache::Completion) {
            return OneDriveFolderCloudStatusCache::StatusLoad{false, nullptr};
        };
        return services;
    }
};

// Every notification a model sends, in order, as short words: "reset", "remove 2-3", "insert 1-1",
// "changed 0-4 c0-9", "changed 0-2 c1-4".
struct ModelRecorder {
    QStringList events;
    // The connections have no context object and last as long as the model, so the recorder must
    // exist whenever the model sends a signal.
    explicit ModelRecorder(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.append(u"reset"_s); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             events.append(u"remove %1-%2"_s.arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             events.append(u"insert %1-%2"_s.arg(first).arg(last));
                         });
        // The list of roles that dataChanged also carries is left out: the recorded words compare
        // cell ranges alone.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             events.append(u"changed %1-%2 c%3-%4"_s.arg(topLeft.row())
                                               .arg(bottomRight.row())
                                               .arg(topLeft.column())
                                               .arg(bottomRight.column()));
                         });
    }
};

} // namespace

TEST(FileListModel, AppliesListingsAsChangeSets) {
    struct Step {
        const char* what;
        QStringList names;
        qint64 revision;
        // What apply() returns, which is not the same as silence: a new revision with the same
        // items returns none and still sends "changed 0-3 c1-4".
        FileListModel::Change change;
        QStringList events;
    };
    // The steps run on one model, so each expectation depends on the rows left by the step before
    // and the order matters. Going from a, c, x, d to c, e, f removes rows 2-3 first and then row
    // 0, so the earlier removal does not shift the later one; c is then row 0, and e and f go in
    // as rows 1-2. Swapping two rows or emptying the list is expected to reset instead of sending
    // row ranges.
    const QList<Step> steps = {
        {"first update",
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         1,
         FileListModel::Change::fullReload,
         {u"reset"_s}},
        {"same items", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, 1, FileListModel::Change::none, {}},
        {"new revision",
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         2,
         FileListModel::Change::none,
         {u"changed 0-3 c1-4"_s}},
        {"rename",
         {u"a"_s, u"x"_s, u"c"_s, u"d"_s},
         2,
         FileListModel::Change::rows,
         {u"remove 1-1"_s, u"insert 1-1"_s}},
        {"swap", {u"a"_s, u"c"_s, u"x"_s, u"d"_s}, 2, FileListModel::Change::fullReload, {u"reset"_s}},
        {"two ranges out, one range in, new revision",
         {u"c"_s, u"e"_s, u"f"_s},
         3,
         FileListModel::Change::rows,
         {u"remove 2-3"_s, u"remove 0-0"_s, u"insert 1-2"_s, u"changed 0-2 c1-4"_s}},
        {"emptied", {}, 3, FileListModel::Change::fullReload, {u"reset"_s}},
    };
    // Declared before the model and so destroyed after it, which keeps the pointer held by the
    // service functions valid for the model's whole life.
    FakeLazy lazy;
    FileListModel model(lazy.services());
    ModelRecorder recorder(model);
    for (const Step& step : steps) {
        // Drops the previous step's events, so each step is compared with its own signals alone.
        recorder.events.clear();
        EXPECT_EQ(model.apply(listing(step.names), step.revision), step.change) << step.what;
        EXPECT_EQ(recorder.events, step.events) << step.what;
        EXPECT_EQ(model.rowCount(), step.names.size()) << step.what;
        // Reads the names back through data(), since a correct row count could still hide rows in
        // the wrong order.
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.data(model.index(row, 0)).toString());
        EXPECT_EQ(shown, step.names) << step.what;
    }
}

TEST(FileListModel, ChangedItemsBecomeOneDataChangedPerRangeAndSignalsCountAsTheySpy) {
    FileListModel model(FakeLazy{}.services());
    model.apply(listing({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}), 1);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Starts equal to the applied listing, so the edits below are the sole differences. The
    // revision stays 1 as well, because a new one would announce the whole table as changed.
    QList<FileItem> next = listing({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
    next[1].fileSize = 99;
    next[2].fileSize = 98;
    next[4].fileSize = 97;
    // Inserted after the size edits, so their indexes still mean b, c and e. The new row takes
    // place 3 and pushes d to 4 and e to 5.
    next.insert(3, modelFileItem(u"new"_s));
    EXPECT_EQ(model.apply(next, 1), FileListModel::Change::rows);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    // Neighbours b and c share one signal for rows 1-2, and e gets its own. Rows are numbered as
    // in the new listing, so e is reported at 5, not 4.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 5);
    EXPECT_EQ(model.data(model.index(5, ListColumns::section(FileListColumn::fileSize))).toString(),
              u"97.0 B"_s);
    EXPECT_EQ(model.row(u"/d/new"_s), 3);
    EXPECT_EQ(model.row(u"/d/e"_s), 5);
}

// Rows going and coming in many ranges at once move in one layout change, whether the lists are compared
// or a step leads from one to the other: every persistent index follows its row or becomes invalid with
// it, the rows are the new list's, and each path is found at its new row.
TEST(FileListModel, ManyRangesMoveInOneLayoutChangeThatPersistentIndexesFollow) {
    // Names are padded to two digits, n00 to n29, so the number in a name equals its row before
    // the change.
    QStringList before;
    for (int i = 0; i < 30; ++i)
        before.append(u"n%1"_s.arg(i, 2, 10, QChar(u'0')));
    // Drops the ten multiples of three, each a separate one-row range, and adds n05x, n17x and
    // n29x, leaving 30 - 10 + 3 = 23 rows. For example n07 moves from row 7 to 5: n00, n03 and n06
    // are gone and n05x has come in.
    QStringList after;
    for (const QString& name : before) {
        if (name.mid(1).toInt() % 3 != 0)
            after.append(name);
        if (name == u"n05"_s || name == u"n17"_s || name == u"n29"_s)
            after.append(name + u"x"_s);
    }
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "stepped" : "compared");
        FileListModel model(FakeLazy{}.services());
        const QList<FileItem> first = listing(before);
        const QList<FileItem> second = listing(after);
        const quint64 firstNumber = nextListingNumber();
        const quint64 secondNumber = nextListingNumber();
        // The stepped run gives the first listing its number, so that the step can name it as its
        // starting point; the compared run passes 0.
        model.apply(first, 1, false, stepped ? firstNumber : 0);
        // A lookup before the change, so that answers remembered from the old rows would show up
        // below: n20 is at 20 here and belongs at 15 afterwards.
        ASSERT_EQ(model.row(u"/d/n20"_s), 20);
        // One index per row, with the columns cycling, so the check also catches an index that
        // keeps its row but slips to another column.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(model.index(row, row % model.columnCount()));
        QStringList events;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { events.append(u"remove"_s); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { events.append(u"insert"_s); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { events.append(u"layout"_s); });

        // Stays empty in the compared run, where the model has to find the differences between the
        // two lists itself.
        std::optional<FileItemListingStep> step;
        if (stepped)
            step = FileItemListingStep{firstNumber, secondNumber, FileItemChangeSet(first, second)};
        EXPECT_EQ(model.apply(second, 1, false, stepped ? secondNumber : 0, step),
                  FileListModel::Change::rows);
        // A single "layout" also proves that no separate removals or insertions were sent, since
        // those would have added their own words.
        EXPECT_EQ(events, QStringList{u"layout"_s});
        for (int row = 0; row < kept.size(); ++row) {
            const QString name = before.at(row);
            if (!after.contains(name)) {
                EXPECT_FALSE(kept.at(row).isValid()) << name.toStdString();
                continue;
            }
            EXPECT_EQ(kept.at(row).row(), after.indexOf(name)) << name.toStdString();
            EXPECT_EQ(kept.at(row).column(), row % model.columnCount()) << name.toStdString();
        }
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            shown.append(model.data(model.index(row, 0)).toString());
            EXPECT_EQ(model.row(u"/d/"_s + after.at(row)), row);
        }
        EXPECT_EQ(shown, after);
        // A path that has left the list gives -1, not its old row.
        EXPECT_EQ(model.row(u"/d/n03"_s), -1);
    }
}

TEST(FileListModel, ForcedReloadAndAppearanceChangeReset) {
    FileListModel model(FakeLazy{}.services());
    model.apply(listing({u"a"_s}), 1);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The same items at the same revision would normally return none; the forced flag alone turns
    // this into a reload.
    EXPECT_EQ(model.apply(listing({u"a"_s}), 1, true), FileListModel::Change::fullReload);
    model.setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance::finder);
    model.setOneDriveDefaultAppearance(OneDriveDefaultFolderAppearance::finder);
    // One reset from the forced reload and one from the first appearance call. Setting the same
    // appearance again must not add a third.
    EXPECT_EQ(resets.count(), 2);
}

TEST(FileListModel, CellTexts) {
    FileItem folder = modelFileItem(u"Folder"_s);
    folder.isDirectory = true;
    folder.fileSize.reset();
    folder.navigationURL = folder.url;
    FileItem tagged = modelFileItem(u"tagged.txt"_s, 1536);
    tagged.tags = {{u"赤"_s, FinderTagColor::red}, {u"青"_s, FinderTagColor::blue}};
    tagged.isHidden = true;
    tagged.creationDate.reset();
    FileItem cloud = modelFileItem(u"cloud.txt"_s);
    cloud.cloudState = CloudItemState::error(u"壊れています"_s);
    FileListModel model(FakeLazy{}.services());
    model.setCurrentDirectory(u"/"_s);
    model.apply({folder, tagged, cloud}, 1);
    auto text = [&](int row, int section, int role = Qt::DisplayRole) {
        return model.data(model.index(row, section), role).toString();
    };
    EXPECT_EQ(text(0, ListColumns::section(FileListColumn::fileSize)), u"--"_s);
    EXPECT_EQ(text(1, ListColumns::section(FileListColumn::fileSize)), u"1.5 KB"_s);
    EXPECT_EQ(text(1, ListColumns::section(FileListColumn::tags)), u"赤, 青"_s);
    EXPECT_EQ(text(1, ListColumns::section(FileListColumn::creationDate)), u"--"_s);
    // The expected text takes everything after the tenth character from the cell itself, so this
    // pins the date 2024/03/05 and leaves the time of day unchecked.
    EXPECT_EQ(text(1, ListColumns::section(FileListColumn::modificationDate)),
              u"2024/03/05 09:05"_s.left(10) +
                  text(1, ListColumns::section(FileListColumn::modificationDate)).mid(10));
    // The location is relative to the current directory set above: with "/" as the base,
    // /d/tagged.txt gives "d".
    EXPECT_EQ(text(1, ListColumns::location), u"d"_s);
    // Asked at column 3 rather than the name column, because the role has to answer for cells
    // other than the name too.
    EXPECT_TRUE(model.data(model.index(1, 3), FileListModel::IsHiddenRole).toBool());
    EXPECT_EQ(text(2, ListColumns::section(FileListColumn::cloud)), u"エラー"_s);
    // For an item in error, the cloud cell's tooltip carries the error message, while its kind and
    // name cells give the path.
    EXPECT_EQ(text(2, ListColumns::section(FileListColumn::cloud), Qt::ToolTipRole), u"壊れています"_s);
    EXPECT_EQ(text(2, ListColumns::section(FileListColumn::kind), Qt::ToolTipRole), u"/d/cloud.txt"_s);
    EXPECT_EQ(text(2, ListColumns::section(FileListColumn::name), Qt::ToolTipRole), u"/d/cloud.txt"_s);
    const QVariantList tags = model.data(model.index(1, 0), FileListModel::TagsRole).toList();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].toMap().value(u"name"_s).toString(), u"赤"_s);
}

TEST(FileListModel, OneDriveBadgesAndToolTips) {
    FileItem shared = modelFileItem(u"s"_s);
    shared.isDirectory = true;
    shared.isInOneDrive = true;
    shared.isInSharedOneDrive = true;
    FileItem downloading = modelFileItem(u"f"_s);
    downloading.isInOneDrive = true;
    downloading.cloudState = CloudItemState::of(CloudItemState::Kind::downloading);
    FakeLazy lazy;
    FileListLazyServices services = lazy.services();
    // Replaces one service and keeps the rest of the fake. The status is true at once, so the
    // badge is expected on the first read with no completion to run.
    services.cloudStatus = [](const QString&, const std::optional<QDateTime>&,
                              OneDriveFolderCloudStatusCache::Completion) {
        return OneDriveFolderCloudStatusCache::StatusLoad{true, nullptr};
    };
    FileListModel model(services);
    model.apply({shared, downloading}, 1);
    // The order of the badges matters to the comparison: cloud first, then shared. The tooltip
    // below names the same two states the other way round.
    EXPECT_EQ(model.data(model.index(0, 0), FileListModel::BadgesRole).toStringList(),
              (QStringList{u"icloud.and.arrow.down"_s, u"person.2.fill"_s}));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), u"/d/s\n共有 / クラウド上"_s);
    // The tooltip uses the general syncing text, while the cloud column of the same item names the
    // exact state, downloading.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ToolTipRole).toString(), u"/d/f\n同期中"_s);
    EXPECT_EQ(model.data(model.index(1, ListColumns::section(FileListColumn::cloud))).toString(),
              u"ダウンロード中"_s);
}

TEST(FileListModel, LateIconsReachOnlyRowsStillListedAtTheirRevision) {
    FakeLazy lazy;
    FileListModel model(lazy.services());
    model.apply(listing({u"a"_s, u"b"_s, u"c"_s}), 1);
    // Reading the decoration is what starts a load, so this puts one request per row in flight,
    // with icons[0] to icons[2] standing for a, b and c.
    for (int row = 0; row < 3; ++row)
        model.data(model.index(row, 0), Qt::DecorationRole);
    ASSERT_EQ(lazy.icons.size(), 3u);
    EXPECT_EQ(model.pendingLazyRequestCount(), 3);

    // b goes: its request is cancelled and its late icon changes nothing.
    model.apply(listing({u"a"_s, u"c"_s}), 1);
    EXPECT_TRUE(lazy.icons[1]->cancelled);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QImage red(48, 48, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // Runs the completion although its request was cancelled, as happens when a load finishes just
    // too late.
    lazy.icons[1]->completion({red, {24, 24}});
    EXPECT_EQ(changed.count(), 0);

    // a's icon arrives: one dataChanged of its name cell, and the icon is shown from then on.
    lazy.icons[0]->completion({red, {24, 24}});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    const QImage shown = model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(shown.pixelColor(24, 24), QColor(Qt::red));
    // Still three loads: reading the arrived icon did not ask the service again.
    EXPECT_EQ(lazy.icons.size(), 3u);

    // c scrolls out of the retained range: its request is cancelled.
    model.retainLazyRequests(0, 0);
    EXPECT_TRUE(lazy.icons[2]->cancelled);
    // Nothing is left pending: a has arrived, b was cancelled when its row went, and c was
    // cancelled by the narrower range.
    EXPECT_EQ(model.pendingLazyRequestCount(), 0);
}

// A view asks for a row's icon more than once per paint, and again at every repaint while it loads: the
// load asked for first goes on (it was cancelled and asked for again each time, so an icon could never
// arrive for a row painted often enough).
TEST(FileListModel, IconsAskedForAgainWhileLoadingKeepTheirLoad) {
    FakeLazy lazy;
    FileListModel model(lazy.services());
    model.apply(listing({u"a"_s, u"b"_s}), 1);
    const QModelIndex a = model.index(0, 0);
    // The placeholder serves as the reference: repeated reads during the load must return the same
    // image.
    const QImage first = model.data(a, Qt::DecorationRole).value<QImage>();
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(model.data(a, Qt::DecorationRole).value<QImage>(), first);
    ASSERT_EQ(lazy.icons.size(), 1u);
    EXPECT_FALSE(lazy.icons[0]->cancelled);
    EXPECT_EQ(model.pendingLazyRequestCount(), 1);

    QImage red(48, 48, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    lazy.icons[0]->completion({red, {24, 24}});
    EXPECT_EQ(model.data(a, Qt::DecorationRole).value<QImage>().pixelColor(24, 24), QColor(Qt::red));
    EXPECT_EQ(lazy.icons.size(), 1u);

    // Scrolled out of the retained range, the arrived icon is forgotten too; shown again, the row asks
    // the process-wide cache for it once more.
    model.retainLazyRequests(1, 1);
    model.data(a, Qt::DecorationRole);
    EXPECT_EQ(lazy.icons.size(), 2u);
}

TEST(FileListModel, LateIconsFollowRowsThatMovedSinceTheyWereAskedFor) {
    FakeLazy lazy;
    FileListModel model(lazy.services());
    model.apply(listing({u"a"_s, u"b"_s}), 1);
    model.data(model.index(0, 0), Qt::DecorationRole);
    model.data(model.index(1, 0), Qt::DecorationRole);
    ASSERT_EQ(lazy.icons.size(), 2u);

    // A row inserted above both: each icon lands on its row's new place, not on the row asked for.
    ASSERT_EQ(model.apply(listing({u"0"_s, u"a"_s, u"b"_s}), 1), FileListModel::Change::rows);
    // Attached after the insertion, so the two signals counted are those of the icons arriving.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QImage red(48, 48, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    lazy.icons[0]->completion({red, {24, 24}});
    lazy.icons[1]->completion({red, {24, 24}});
    ASSERT_EQ(changed.count(), 2);
    // icons[0] was asked for at row 0, but a is now at row 1, so its signal must name row 1;
    // likewise b moves from 1 to 2.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.index(2, 0));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DecorationRole).value<QImage>().pixelColor(24, 24),
              QColor(Qt::red));
    EXPECT_EQ(lazy.icons.size(), 2u); // shown from the arrived icon, not asked for again
}

// A row's icon is kept while what it shows holds, not only while the item's modification date does: the
// sync client recolours a OneDrive folder, or a tag's colour changes, without touching the folder's date.
// Whether the icon had arrived or was still loading, the row shows the new look, made from the icon
// already loaded.
TEST(FileListModel, AnIconChangesWithItsItemsLookAtTheSameModificationDate) {
    FileItem blue = modelFileItem(u"Docs"_s);
    blue.isDirectory = true;
    blue.isInOneDrive = true;
    blue.oneDriveFolderColor = OneDriveFolderColor::blue;
    // Copied from blue so that the folder colour is the one difference, with path, size and date
    // the same.
    FileItem red = blue;
    red.oneDriveFolderColor = OneDriveFolderColor::red;
    FileItem tagged = modelFileItem(u"a.txt"_s);
    tagged.tags = {{u"仕事"_s, FinderTagColor::green}};
    FileItem retagged = tagged;
    retagged.tags = {{u"仕事"_s, FinderTagColor::purple}};
    FileItem plainFolder = blue;
    plainFolder.oneDriveFolderColor.reset();
    const struct {
        const char* what;
        FileItem before;
        FileItem after;
        QColor shownAfter;
    } cases[] = {
        {"OneDrive colour", blue, red, FileItemStyling::oneDriveColor(OneDriveFolderColor::red)},
        {"tag colour", tagged, retagged, FileItemStyling::tagColor(FinderTagColor::purple)},
        {"colour taken away", blue, plainFolder, Qt::white},
    };
    // Samples the middle column four pixels down, at (24, 4) in a 48-pixel icon. rgb() reports
    // full alpha, so the comparison is of colour alone.
    const auto centre = [](const QImage& image) { return image.pixelColor(image.width() / 2, 4).rgb(); };
    QImage white(48, 48, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    for (const auto& c : cases) {
        // Both orders are needed: an arrived icon has to be styled again at once, while one still
        // loading has to take the new look when it comes in.
        for (const bool arrivedFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (arrivedFirst ? ", icon arrived" : ", icon loading"));
            FakeLazy lazy;
            FileListModel model(lazy.services());
            model.apply({c.before}, 1);
            model.data(model.index(0, 0), Qt::DecorationRole);
            ASSERT_EQ(lazy.icons.size(), 1u);
            if (arrivedFirst)
                lazy.icons[0]->completion({white, {24, 24}});

            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            // The result is rows because the item itself differs; a new revision over equal items
            // would return none.
            ASSERT_EQ(model.apply({c.after}, 2), FileListModel::Change::rows);
            // The views are told to paint the name cell again.
            EXPECT_TRUE(std::any_of(changed.cbegin(), changed.cend(), [&](const QList<QVariant>& signal) {
                return signal.at(0).toModelIndex().column() == 0 && signal.at(0).toModelIndex().row() == 0;
            }));
            // Stands for the repaint that follows the signal. It must neither start a second load
            // nor cancel the one in flight.
            model.data(model.index(0, 0), Qt::DecorationRole);
            if (!arrivedFirst) {
                EXPECT_FALSE(lazy.icons[0]->cancelled);
                lazy.icons[0]->completion({white, {24, 24}});
            }
            EXPECT_EQ(centre(model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>()),
                      c.shownAfter.rgb());
            EXPECT_EQ(lazy.icons.size(), 1u); // styled again from the icon it had, not loaded again
        }
    }
}

// A tag colours a folder's or a document's icon as a silhouette; a photo keeps its thumbnail, recognisable,
// with the tag's colour on its corner rather than painted over the whole picture.
TEST(FileListModel, ATaggedPhotoKeepsItsThumbnailAndShowsItsTagsColour) {
    // A picture of many colours, opaque to its edges as a photo is.
    QImage photo(48, 32, QImage::Format_ARGB32_Premultiplied);
    // Hue shifts by 7 per column and 3 per row, and brightness climbs from 60 to 184, within the
    // limit of 255. Pixel (4, 4), for example, has hue 40 and brightness 76.
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor::fromHsv((x * 7 + y * 3) % 360, 120, 60 + y * 4));
    }
    // The kinds of colour the picture shows, coarsely, and how much of it is exactly `colour`.
    const auto colours = [](const QImage& image) {
        // The mask keeps the top three bits of each colour channel, so near shades count as one
        // kind: 0x47 and 0x5f both become 0x40. Small rounding differences from drawing therefore
        // barely move the count.
        QSet<QRgb> kinds;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                kinds.insert(image.pixel(x, y) & 0xffe0e0e0);
        }
        return kinds.size();
    };
    // Returns a fraction from 0 to 1 and divides by the pixel count, so the image must not be
    // empty.
    const auto share = [](const QImage& image, const QColor& colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        }
        return double(count) / (image.width() * image.height());
    };
    const QColor red = FileItemStyling::tagColor(FinderTagColor::red);
    // The upper-case .JPG checks that the ending is matched whatever its case, and the folder
    // named like a picture checks that the name alone does not make an item a photo.
    const struct {
        const char* what;
        QString name;
        bool isDirectory;
        bool staysAPicture;
    } cases[] = {
        {"photo", u"海辺.JPG"_s, false, true},
        {"picture", u"図.png"_s, false, true},
        {"document", u"メモ.txt"_s, false, false},
        {"folder named like a picture", u"写真.jpg"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileItem item = modelFileItem(c.name);
        item.isDirectory = c.isDirectory;
        item.tags = {{u"重要"_s, FinderTagColor::red}};
        FakeLazy lazy;
        FileListModel model(lazy.services());
        model.apply({item}, 1);
        model.data(model.index(0, 0), Qt::DecorationRole);
        ASSERT_EQ(lazy.icons.size(), 1u);
        lazy.icons[0]->completion({photo, {24, 16}});
        const QImage shown = model.data(model.index(0, 0), Qt::DecorationRole).value<QImage>();
        ASSERT_EQ(shown.size(), photo.size());
        if (c.staysAPicture) {
            EXPECT_GT(colours(shown), colours(photo) * 3 / 4);
            // A pixel near the top left must be untouched, so the mark has to sit in some other
            // corner.
            EXPECT_EQ(shown.pixelColor(4, 4), photo.pixelColor(4, 4));
            // Of the 48 x 32 = 1536 pixels, at least 31 and fewer than 384 must be exactly the
            // tag's red: enough to notice, too little to cover the picture.
            EXPECT_GT(share(shown, red), 0.02);
            EXPECT_LT(share(shown, red), 0.25);
        } else {
            // The delivered image is opaque everywhere, so its silhouette fills the whole picture
            // and every pixel takes the tag's colour.
            EXPECT_EQ(share(shown, red), 1.0);
        }
    }
}

TEST(FileListModel, PackageSizesArriveLaterAndFollowTheRow) {
    FileItem package = modelFileItem(u"Tool.app"_s);
    package.isDirectory = true;
    package.isPackage = true;
    package.fileSize.reset();
    FakeLazy lazy;
    FileListModel model(lazy.services());
    model.apply({package}, 1);
    const QModelIndex size = model.index(0, ListColumns::section(FileListColumn::fileSize));
    // This first read both shows the waiting text and starts the size request whose completion is
    // run below.
    EXPECT_EQ(model.data(size).toString(), u"計算中…"_s);
    ASSERT_EQ(lazy.sizes.size(), 1u);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    lazy.sizes[0].second(2500000);
    EXPECT_EQ(changed.count(), 1);
    // 2500000 bytes read as 2.5 MB because units step by 1000; with steps of 1024 the value would
    // be about 2.4.
    EXPECT_EQ(model.data(size).toString(), u"2.5 MB"_s);
    // The size that arrived is kept, so reading the cell again starts no second calculation.
    EXPECT_EQ(lazy.sizes.size(), 1u);
}
