/*
 * Tests the status bar in two layers. Plain functions that turn operation records, search inputs
 * and zoom scales into text and numbers are checked against literal results, then a real bar is
 * fed a StatusBarState through setState and its child widgets are found by object name. The layout
 * tests put the bar in a window, set its geometry by hand and run the pending events before
 * measuring, since text and widths may change during those events. The record builders near the
 * top supply the operations for both layers.
 */
#include "window/BrowserStatusBar.h"

#include "browser/SelectionTally.h"
#include "operations/FileTransferProgressFormatter.h"
#include "window/BrowserPaneView.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Figures chosen to be easy to check: 420 of 1000 bytes is 42%, leaving 580 bytes, and 1 of 4
// items done leaves 3. Rate and seconds are set directly rather than derived from the bytes, so a
// paused record still carries them and the text has to drop them itself.
ManagedFileOperationRecord copying(bool paused) {
    ManagedFileOperationRecord record;
    record.kind = ManagedFileOperationKind::copy;
    record.state = ManagedFileOperationState::running;
    record.isPaused = paused;
    record.progress.completedBytes = 420;
    record.progress.totalBytes = 1000;
    record.progress.completedItems = 1;
    record.progress.totalItems = 4;
    record.progress.currentItemName = u"写真.jpg"_s;
    record.statistics.bytesPerSecond = 1500000;
    record.statistics.estimatedRemainingSeconds = 5;
    return record;
}

// The url is "/d/" plus the name, which is why selections below are written as "/d/a". A size of
// nullopt stands for a folder, or for a file whose size is not known.
FileItem item(const QString& name, bool folder, std::optional<qint64> size) {
    FileItem made;
    made.url = u"/d/"_s + name;
    made.name = name;
    made.isDirectory = folder;
    made.fileSize = size;
    return made;
}

QString operationStatus(const ManagedFileOperationRecord& record) {
    return StatusBarText::activeOperationStatusParts(record).joined();
}

// The selection holds urls, not names. A new tally for each call keeps one expectation's totals
// out of the next.
std::optional<qint64> selectedSize(const QList<FileItem>& shown, const QSet<QString>& selected) {
    SelectionTally tally;
    tally.recount(shown, selected);
    return StatusBarText::selectedItemsTotalSize(tally.totals());
}

} // namespace

TEST(StatusBarText, TheRunningOperationSaysWhatItDoesAndWhatRemains) {
    // 4 - 1 = 3 items and 1000 - 420 = 580 bytes. This part comes from the formatter, so its
    // wording can change without breaking the test, while the order and separators around it are
    // fixed as literals.
    const QString remaining = u"残り"_s + FileTransferProgressFormatter::remainingItemsText(3, 580);
    EXPECT_EQ(operationStatus(copying(false)),
              u"コピー中 写真.jpg・42%・1.5 MB/秒・残り約5秒・"_s + remaining);
    // Paused: neither rate nor time.
    EXPECT_EQ(operationStatus(copying(true)), u"コピーを一時停止中 写真.jpg・42%・"_s + remaining);

    // Without totals: no percentage; between items: no name; remaining counts never negative.
    ManagedFileOperationRecord trashing;
    // 5 done of a total of 0 would leave -5, and the expected text says 0. With no byte total
    // there is no percentage, and with an empty name the separator follows the verb directly.
    trashing.kind = ManagedFileOperationKind::trash;
    trashing.progress.completedItems = 5;
    trashing.progress.totalItems = 0;
    EXPECT_EQ(operationStatus(trashing), u"ゴミ箱に移動中・残り0 個"_s);
}

TEST(StatusBarText, CountsSelectionSearchAndListing) {
    struct Case {
        const char* name;
        SearchStatusInputs inputs;
        QString expected;
    };
    // Each case starts from an idle folder with 40 of 40 items shown and changes just the fields
    // it is about, so an expected "40" comes from here unless the case sets its own count.
    const auto inputs = [](std::function<void(SearchStatusInputs&)> change) {
        SearchStatusInputs made;
        made.browserStatusText = u"40項目"_s;
        made.itemCount = 40;
        made.listingCount = 40;
        change(made);
        return made;
    };
    // The cases also fix which text wins: a selection replaces the status text, a search text of
    // mere white space counts as no search, and the detailed criteria add a suffix to whichever
    // count is shown.
    const Case cases[] = {
        {"loading", inputs([](SearchStatusInputs& i) { i.browserStatusText = u"読み込み中"_s; }),
         u"読み込み中"_s},
        {"three files",
         inputs([](SearchStatusInputs& i) { i.selectionCount = 3, i.selectedItemsTotalSize = 1500; }),
         u"3項目を選択(1.5 KB)"_s},
        {"three folders", inputs([](SearchStatusInputs& i) { i.selectionCount = 3; }), u"3項目を選択"_s},
        {"blank search", inputs([](SearchStatusInputs& i) { i.searchText = u"  \n"_s; }), u"40項目"_s},
        {"current folder", inputs([](SearchStatusInputs& i) { i.searchText = u"a"_s, i.itemCount = 12; }),
         u"12 / 40項目"_s},
        {"subfolders running", inputs([](SearchStatusInputs& i) {
             // In the subfolder scope the count stands alone, without "/ 40", although
             // listingCount is still 40 from the baseline.
             i.searchText = u"a"_s, i.scope = BrowserSearchScope::subfolders, i.isSearching = true,
             i.itemCount = 7;
         }),
         u"検索中… 7件"_s},
        {"subfolders finished at the limit with two unreadable places", inputs([](SearchStatusInputs& i) {
             // The limit is reported because isTruncated is set, not because the count is 2000.
             // The unreadable places come last, with their number.
             i.searchText = u"a"_s, i.scope = BrowserSearchScope::subfolders, i.itemCount = 2000,
             i.isTruncated = true, i.errorCount = 2;
         }),
         u"2000件・上限に到達・検索できない場所 2"_s},
        {"subfolders finished", inputs([](SearchStatusInputs& i) {
             i.searchText = u"a"_s, i.scope = BrowserSearchScope::subfolders, i.itemCount = 3;
         }),
         u"3件"_s},
        // Detailed criteria narrow the view without a search text: the count is what the view shows,
        // and the text says a filter is on.
        {"detailed criteria in the folder", inputs([](SearchStatusInputs& i) {
             // listingCount is lowered from 40 to 7 here, so the second number in "2 / 7" must
             // come from that field and not from the baseline's status text.
             i.filtersByDetailedCriteria = true, i.itemCount = 2, i.listingCount = 7;
         }),
         u"2 / 7項目・詳細条件で絞り込み中"_s},
        {"detailed criteria with a search text", inputs([](SearchStatusInputs& i) {
             i.searchText = u"a"_s, i.filtersByDetailedCriteria = true, i.itemCount = 1;
         }),
         u"1 / 40項目・詳細条件で絞り込み中"_s},
        {"detailed criteria in the subfolders", inputs([](SearchStatusInputs& i) {
             i.filtersByDetailedCriteria = true, i.scope = BrowserSearchScope::subfolders, i.itemCount = 4;
         }),
         u"4件・詳細条件で絞り込み中"_s},
        {"detailed criteria with a selection",
         inputs([](SearchStatusInputs& i) { i.filtersByDetailedCriteria = true, i.selectionCount = 1; }),
         u"1項目を選択・詳細条件で絞り込み中"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarText::searchStatusText(c.inputs), c.expected) << c.name;
}

TEST(StatusBarText, TheSelectedSizeCountsShownFilesOnly) {
    // Three files with sizes, two folders without, and a file "u" of unknown size, so that a
    // missing size can be told apart from a missing file.
    const QList<FileItem> shown{item(u"a"_s, false, 1000),        item(u"b"_s, false, 200),
                                item(u"c"_s, false, 300),         item(u"F"_s, true, std::nullopt),
                                item(u"G"_s, true, std::nullopt), item(u"u"_s, false, std::nullopt)};
    // 1000 + 200 + 300 = 1500.
    EXPECT_EQ(selectedSize(shown, {u"/d/a"_s, u"/d/b"_s, u"/d/c"_s}), 1500);
    // Folders alone give no total at all, so the bar can leave the size out instead of claiming
    // zero bytes.
    EXPECT_EQ(selectedSize(shown, {u"/d/F"_s, u"/d/G"_s}), std::nullopt);
    // One selected file is enough for a total: its unknown size counts as 0 and the folder beside
    // it adds nothing, so the result is 0 and not nullopt.
    EXPECT_EQ(selectedSize(shown, {u"/d/u"_s, u"/d/F"_s}), 0);
    EXPECT_EQ(selectedSize(shown, {}), std::nullopt);
    // Selected items the search hides add nothing.
    EXPECT_EQ(selectedSize(shown, {u"/d/a"_s, u"/d/hidden"_s}), 1000);
}

TEST(StatusBarZoom, IconZoomStepsStayWithinTheirRange) {
    struct Sequence {
        double start;
        int delta;
        int presses;
        QList<int> shown;
    };
    // From 100% six steps of -10 reach 40 and the seventh stays there. 395% plus 10 stops at 400,
    // and 44% less 10 would be 34 but stops at 40.
    const Sequence sequences[] = {
        {1.0, -10, 7, {90, 80, 70, 60, 50, 40, 40}},
        {3.95, 10, 2, {400, 400}},
        {0.44, -10, 1, {40}},
    };
    for (const Sequence& s : sequences) {
        double scale = s.start;
        QList<int> shown;
        for (int i = 0; i < s.presses; ++i) {
            // The result is fed into the next step, as repeated presses would do, so a rounding
            // error in one step would show up in the later percentages.
            scale = StatusBarZoom::steppedIconZoomScale(scale, s.delta);
            shown.append(StatusBarZoom::currentZoomPercent(BrowserViewMode::icons, scale, 100));
        }
        EXPECT_EQ(shown, s.shown) << s.start;
    }
    // Other views show the interface zoom.
    EXPECT_EQ(StatusBarZoom::currentZoomPercent(BrowserViewMode::list, 2.0, 130), 130);
    // In the icon view the scale counts and the interface zoom of 130 is ignored. 0.445 is 44.5%,
    // shown as 45, so the percentage is rounded and not cut off.
    EXPECT_EQ(StatusBarZoom::currentZoomPercent(BrowserViewMode::icons, 0.445, 130), 45);
}

TEST(BrowserStatusBarTest, ShowsTheOperationOrTheCountsAndCallsItsButtons) {
    BrowserStatusBar bar;
    QStringList calls;
    // Both signals write to the same list, so the final comparison checks their order across
    // signals as well as their names.
    QObject::connect(&bar, &BrowserStatusBar::cancelOperationRequested, [&] { calls.append(u"cancel"_s); });
    QObject::connect(&bar, &BrowserStatusBar::commandRequested, [&](BrowserCommand command) {
        calls.append(QString::fromUtf16(BrowserCommandTable::row(command).name));
    });
    StatusBarState state;
    state.statusText = u"4項目"_s;
    state.currentPath = u"/home/書類"_s;
    state.zoomPercent = 120;
    bar.setState(state);
    EXPECT_EQ(bar.findChild<QLabel*>(u"statusCountText"_s)->text(), u"4項目"_s);
    EXPECT_EQ(bar.findChild<QLabel*>(u"zoomPercentText"_s)->text(), u"120%"_s);
    // The path and zoom buttons are pressed before an operation is set, and the cancel button
    // after, which gives the order expected at the end.
    bar.findChild<QAbstractButton*>(u"copyCurrentPathButton"_s)->click();
    bar.findChild<QToolButton*>(u"zoomInButton"_s)->click();

    ManagedFileOperationRecord record = copying(false);
    // Clears totals and item name together while the record stays running, which leaves nothing to
    // compute a percentage from.
    record.progress = {};
    state.activeRecord = record;
    bar.setState(state);
    auto* stack = bar.findChild<QStackedWidget*>();
    EXPECT_EQ(stack->currentIndex(), 0);
    // Without totals the indicator is indeterminate.
    QProgressBar* progress = nullptr;
    // Several progress bars may carry this name, so the one in use is picked by visibility. The
    // bar itself is not shown in this test; isVisibleTo asks whether the child would appear if the
    // bar did, where isVisible would be false.
    for (QProgressBar* candidate : bar.findChildren<QProgressBar*>(u"fileOperationProgress"_s)) {
        if (candidate->isVisibleTo(&bar))
            progress = candidate;
    }
    ASSERT_NE(progress, nullptr);
    // QProgressBar draws a busy indicator when its minimum and maximum are both 0.
    EXPECT_EQ(progress->maximum(), 0);
    bar.findChild<QAbstractButton*>(u"cancelFileOperationButton"_s)->click();
    EXPECT_EQ(calls, (QStringList{u"copyPath"_s, u"zoomIn"_s, u"cancel"_s}));
}

// A queued ZIP as a pane at half of a 1,366-pixel screen shows it: the whole text beside the progress,
// and in a narrower bar only the item's name shortened.
TEST(BrowserStatusBarTest, TheOperationTextShowsWholeAndShortensOnlyTheName) {
    // 300 of 1000 bytes gives the 30% expected in the tail. No rate or remaining time is set, so
    // the figures are shorter than those of longCopy.
    ManagedFileOperationRecord record;
    record.kind = ManagedFileOperationKind::compress;
    record.state = ManagedFileOperationState::running;
    record.progress.completedItems = 34;
    record.progress.totalItems = 380;
    record.progress.completedBytes = 300;
    record.progress.totalBytes = 1000;
    record.progress.currentItemName = u"big/file_80.bin"_s;
    const StatusBarText::OperationStatusParts parts = StatusBarText::activeOperationStatusParts(record);
    // The tail starts with its own separator, and the checks below rely on that: the text is the
    // head, a space, the name and then the tail.
    ASSERT_TRUE(parts.tail.startsWith(u"・30%・"_s)) << parts.tail.toStdString();

    QWidget window;
    // Owned by the window, which deletes it at the end of the test.
    auto* bar = new BrowserStatusBar(&window);
    StatusBarState state;
    // A short path: with a long one the name would give way first, before the chip.
    state.currentPath = u"/home/user/書類"_s;
    state.activeRecord = record;
    bar->setState(state);
    window.show();
    const auto* text = bar->findChild<QLabel*>(u"fileOperationStatusText"_s);
    ASSERT_NE(text, nullptr);
    // No layout manages the bar, so window and bar are sized separately. Posted events go first
    // and then the event loop runs, so that layout work put off by the resize is finished before a
    // width is read.
    const auto showAt = [&](int width) {
        const int height = bar->sizeHint().height();
        window.resize(width, height);
        bar->setGeometry(0, 0, width, height);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    };

    showAt(683);
    EXPECT_EQ(text->text(), parts.joined());
    // A label narrower than its text would clip it even though text() still returns the whole
    // string, so the width is compared as well as the text.
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
    // A picture is saved only if this variable names a folder; an ordinary run writes nothing.
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        window.grab().save(QDir(out).filePath(u"status-bar-operation.png"_s));

    // Narrower by less than the name's width: the name gives way, and only the name.
    const int narrow = bar->sizeHint().width() - 40;
    // The bar is now 40 pixels short of its preferred width. Head and tail must survive whole,
    // with an ellipsis somewhere between them.
    showAt(narrow);
    EXPECT_TRUE(text->text().startsWith(parts.head + u" "_s)) << text->text().toStdString();
    EXPECT_TRUE(text->text().endsWith(parts.tail)) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains(u"…"_s)) << text->text().toStdString();
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
}

namespace {

// A copy as a long one shows it: a long name with underscores, and every figure.
ManagedFileOperationRecord longCopy() {
    // 1.3 of 2.5 GB is 52%, and 600 - 54 leaves 546 items. The remaining time of 69 seconds passes
    // a minute. Rate and time together make the tail long, which leaves the least room for the
    // name.
    ManagedFileOperationRecord record = copying(false);
    record.progress.currentItemName = u"2026年12月17日_バックアップ_最終版_議事録と資料.zip"_s;
    record.progress.completedItems = 54;
    record.progress.totalItems = 600;
    record.progress.completedBytes = 1'300'000'000;
    record.progress.totalBytes = 2'500'000'000;
    record.statistics.bytesPerSecond = 280'900'000;
    record.statistics.estimatedRemainingSeconds = 69;
    return record;
}

// A status bar in a window, shown at the width asked.
struct ShownStatusBar {
    // Must stay declared before bar: members are initialised in this order, and bar takes the
    // window as its parent and owner.
    QWidget window;
    BrowserStatusBar* bar = new BrowserStatusBar(&window);

    explicit ShownStatusBar(const StatusBarState& state) {
        bar->setState(state);
        window.show();
    }
    // Uses a fixed height of 28, so that going through many widths changes nothing but the width.
    void showAt(int width) {
        const int height = 28;
        window.resize(width, height);
        bar->setGeometry(0, 0, width, height);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // Returns the first widget of that type and name that would be visible with the bar, or null.
    // Hidden ones are passed over, which tells the stages of the shrinking layout apart.
    template <typename T>
    T* shown(const QString& name) const {
        for (T* candidate : bar->findChildren<T*>(name)) {
            if (candidate->isVisibleTo(bar))
                return candidate;
        }
        return nullptr;
    }
    // Moves a widget's rectangle into the bar's coordinates, since children of different parents
    // cannot be compared by their own geometry. QRect::right() is the last pixel inside, left +
    // width - 1.
    QRect inBar(const QWidget* widget) const { return {widget->mapTo(bar, QPoint(0, 0)), widget->size()}; }
};

} // namespace

// From the bar's whole width down to that of a pane at its least, the running operation's figures show
// whole, in their line's full height: the name gives way first, then the progress bar, then the path
// chip; then "キャンセル" becomes an icon, and last what is done goes. Nothing overlaps, and the whole text
// is the button's tooltip.
TEST(BrowserStatusBarTest, TheOperationsFiguresStayWholeDownToThePanesLeastWidth) {
    const ManagedFileOperationRecord record = longCopy();
    const StatusBarText::OperationStatusParts parts = StatusBarText::activeOperationStatusParts(record);
    // Drops the leading separator, because once the head is gone the text begins directly with the
    // figures. Testing for this ending holds in both forms.
    const QString figures = parts.tail.mid(1);
    StatusBarState state;
    state.currentPath = u"/home/user/書類/プロジェクト"_s;
    state.activeRecord = record;
    ShownStatusBar shown(state);
    // These three are looked up once and kept for the whole sweep, while the progress bar and the
    // cancel button are looked up again at each width because they can disappear or be exchanged.
    const auto* text = shown.bar->findChild<QLabel*>(u"fileOperationStatusText"_s);
    const auto* path = shown.bar->findChild<QAbstractButton*>(u"copyCurrentPathButton"_s);
    const auto* button = shown.bar->findChild<QAbstractButton*>(u"showFileTransferProgressWindowButton"_s);
    ASSERT_TRUE(text && path && button);
    EXPECT_EQ(button->toolTip(), parts.joined() + u"\n進行状況ウィンドウを表示"_s);

    // The pane's least content width, less the bar's 10 points of space at either end.
    const int least = BrowserPaneView::minimumContentWidth - 2 * 10;
    const int whole = shown.bar->sizeHint().width();
    // Without this the loop below could run no pass at all and its checks would prove nothing.
    ASSERT_GT(whole, least);
    QTextLayout line(text->text(), text->font());
    line.beginLayout();
    const qreal lineHeight = line.createLine().height();
    line.endLayout();
    bool headWent = false;
    // One bar is narrowed in steps of 6 pixels, from its preferred width to the least, so each
    // stage is reached from the one before it. The trace names the width at which a check failed.
    for (int width = whole; width >= least; width -= 6) {
        shown.showAt(width);
        SCOPED_TRACE(width);
        const QString says = text->text();
        ASSERT_TRUE(says.endsWith(figures)) << says.toStdString();
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(says));
        EXPECT_GE(text->height(), lineHeight);
        const auto* progress = shown.shown<QProgressBar>(u"fileOperationProgress"_s);
        // "キャンセル", or the same as an icon.
        const QWidget* cancelButton = shown.shown<QWidget>(u"cancelFileOperationButton"_s);
        // Prefers the button with text and falls back on the icon, so one of the two has to be
        // present at each width.
        const QWidget* cancel =
            cancelButton ? cancelButton : shown.shown<QWidget>(u"cancelFileOperationIconButton"_s);
        ASSERT_NE(cancel, nullptr);
        // Side by side, inside the bar.
        EXPECT_LE(shown.inBar(text).right(), shown.inBar(cancel).left());
        // A chip of zero width has given way completely and its position no longer counts.
        EXPECT_TRUE(path->width() == 0 || shown.inBar(cancel).right() < shown.inBar(path).left());
        EXPECT_LE(shown.inBar(path).right(), width);

        // In their order.
        const bool nameWhole = says == parts.joined();
        // 90 is the progress bar's full width; anything less means that it has begun to give way.
        const bool barWhole = progress && progress->width() == 90;
        const bool chipWhole = path->width() >= path->sizeHint().width();
        // The form with text is a QPushButton, so the class tells it from the icon without reading
        // its label.
        const bool cancelWhole = cancel->inherits("QPushButton");
        const bool headShown = says.startsWith(parts.head);
        // A shortened name is accepted while progress bar and chip are whole. Once either has
        // shrunk, the name must be down to a bare "…" or gone together with the head.
        EXPECT_TRUE(nameWhole || (barWhole && chipWhole) || says.startsWith(parts.head + u" …・"_s) ||
                    !headShown);
        // A progress bar that is shown but narrower than 90 is accepted only beside a whole chip,
        // so the two are not squeezed at the same time.
        EXPECT_TRUE(barWhole || chipWhole || !progress);
        // The icon may replace the text only after the chip has shrunk to nothing, and by the next
        // check the head may go only once the icon is in use.
        EXPECT_TRUE(cancelWhole || path->width() == 0);
        EXPECT_TRUE(headShown || !cancelWhole);
        // What went stays gone in a narrower bar.
        EXPECT_FALSE(headWent && headShown);
        // Updated after the check above, so the first width without a head passes and a head that
        // returns at a narrower one fails.
        headWent = headWent || !headShown;
    }
    EXPECT_TRUE(headWent) << "the narrowest bar shows the figures alone";
}

// The path chip takes back its room when the operation's text goes.
TEST(BrowserStatusBarTest, ThePathChipTakesItsRoomBackWhenTheOperationEnds) {
    StatusBarState state;
    state.statusText = u"12項目"_s;
    state.currentPath = u"/home/user/書類/プロジェクト/二〇二六年の資料"_s;
    ShownStatusBar shown(state);
    const auto* path = shown.bar->findChild<QAbstractButton*>(u"copyCurrentPathButton"_s);
    shown.showAt(560);
    const int before = path->width();
    // At 560 the chip has its full preferred width while idle. Otherwise the comparison at the end
    // could pass with a chip that was short from the start.
    ASSERT_GE(before, path->sizeHint().width());

    StatusBarState copying = state;
    copying.activeRecord = longCopy();
    shown.bar->setState(copying);
    shown.showAt(560);
    EXPECT_LT(path->width(), before);

    // The window is not resized here, so the chip has to widen because of the new state alone.
    shown.bar->setState(state);
    QApplication::processEvents();
    EXPECT_EQ(path->width(), before);
}

// Another font lays the text out again: the operation's text takes its new line's height and shows what
// fits its new width, and each cancel button has a name of its own.
TEST(BrowserStatusBarTest, TheOperationTextIsLaidOutAgainForAnotherFont) {
    StatusBarState state;
    state.currentPath = u"/home/user/書類"_s;
    state.activeRecord = longCopy();
    ShownStatusBar shown(state);
    shown.showAt(900);
    const auto* text = shown.bar->findChild<QLabel*>(u"fileOperationStatusText"_s);
    ASSERT_TRUE(text);
    // findChildren counts hidden widgets too, so this shows that both buttons exist from the start
    // under separate names, whichever of them is visible.
    EXPECT_EQ(shown.bar->findChildren<QWidget*>(u"cancelFileOperationButton"_s).size(), 1);
    EXPECT_EQ(shown.bar->findChildren<QWidget*>(u"cancelFileOperationIconButton"_s).size(), 1);

    // The font is set on the bar and reaches the label by inheritance. No resize follows, so the
    // new layout must come from the font change itself.
    QFont larger = shown.bar->font();
    larger.setPixelSize(16);
    shown.bar->setFont(larger);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    QTextLayout line(text->text(), text->font());
    line.beginLayout();
    const qreal lineHeight = line.createLine().height();
    line.endLayout();
    EXPECT_GE(text->height(), lineHeight);
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()))
        << text->text().toStdString();
    EXPECT_GE(text->sizeHint().height(), lineHeight);
}
