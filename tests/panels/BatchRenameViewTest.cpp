/*
 * Checks batch renaming from its pure parts up to the whole sheet: when the button is on, which
 * rows changed, what the model announces, and how the sheet previews and renames. The sheet
 * computes its preview apart from the edit that caused it, so tests wait with settled() before
 * they read the table. The disk check of the preview passes through a gate that a test can close
 * to hold a preview midway and open to let it finish. The rename command records its rule and then
 * suspends until the test answers true or false through pending.
 */
#include "panels/BatchRenameView.h"

#include "panels/PanelTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Holds the preview's calls on the disk while closed, so that a test can change the fields while a preview
// computes. Any thread.
class Gate {
public:
    // Counts itself as held before it waits, so isHolding() can see it. The wait releases the
    // mutex, which lets the other methods run meanwhile; with the gate open the condition holds at
    // once and the call goes straight through.
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_held;
        m_changed.wait(lock, [this] { return m_open; });
        --m_held;
    }
    // Stops calls that arrive from now on; one that has already passed goes on undisturbed.
    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notified after the lock is released, so that a woken thread need not wait for the mutex
        // again, and to all, since several calls may be held.
        m_changed.notify_all();
    }
    // True while a gate-closed preview waits at its disk check, which shows that it has begun with
    // the fields as they were then.
    bool isHolding() {
        const std::lock_guard lock(m_mutex);
        return m_held > 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Open at first, so tests that do not use the gate run without delay.
    bool m_open = true;
    int m_held = 0;
};

// The new name equals the last part of the path, so this row counts as one that keeps its name.
BatchRenamePreviewItem row(const QString& name, std::optional<QString> error = std::nullopt) {
    return BatchRenamePreviewItem{u"/f/"_s + name, name, std::move(error)};
}

// A row whose item gets a new name.
BatchRenamePreviewItem renamed(const QString& name, std::optional<QString> error = std::nullopt) {
    // "b" at "/f/b" becomes "新b", which differs from the name in the path and so counts as a new
    // name.
    return BatchRenamePreviewItem{u"/f/"_s + name, u"新"_s + name, std::move(error)};
}

// One row per character of `names`, each named by it.
QList<BatchRenamePreviewItem> rows(const QString& names) {
    QList<BatchRenamePreviewItem> made;
    for (const QChar name : names)
        made.append(row(QString(name)));
    return made;
}

class BatchRenameViewTest : public ::testing::Test {
protected:
    // Without a command, the function handed to the sheet is empty. The gate has to be open when
    // this is called, because it waits for the first preview.
    std::unique_ptr<BatchRenameView> open(bool withCommand = true) {
        BatchRenameView::PerformBatchRename perform;
        if (withCommand)
            perform = [this](BatchRenameRule rule) -> QCoro::Task<bool> {
                // The rule and the pending answer are both set before the first suspension, so a
                // test that sees the count of rules grow can answer at once.
                rules.append(rule);
                // A fresh answer for each rename replaces the last one, so a test answers one
                // rename before it starts the next.
                pending = std::make_unique<PendingAnswer>();
                QCoro::Task<bool> waiting = pending->wait();
                co_return co_await std::move(waiting);
            };
        // The selection is read through a callback, so a test sets it before it opens the sheet.
        auto sheet = std::make_unique<BatchRenameView>([this] { return selection; }, perform, service);
        QObject::connect(sheet.get(), &BatchRenameView::closed, [this] { ++closes; });
        sheet->show();
        // A fatal assertion would need a function that returns nothing, so this one records a
        // failure and goes on.
        EXPECT_TRUE(settled(*sheet));
        return sheet;
    }

    // The preview of the current fields is shown.
    static bool settled(BatchRenameView& sheet) {
        return waitUntil([&] { return sheet.isPreviewCurrent(); });
    }

    // Column 0 holds the present name, 1 the new name and 2 the state or error text.
    QStringList column(BatchRenameView& sheet, int column) {
        QStringList texts;
        const QAbstractItemModel* model = sheet.previewModel();
        for (int r = 0; r < model->rowCount(); ++r)
            texts.append(model->index(r, column).data().toString());
        return texts;
    }

    QPushButton* button(BatchRenameView& sheet) {
        return sheet.findChild<QPushButton*>(u"applyBatchRenameButton"_s);
    }

    // A test that stops early at a failed assertion may leave the gate closed; opening it here
    // keeps a held preview from waiting forever.
    void TearDown() override { gate->open(); }

    // "taken.txt" is in the folder but not in the selection, so it can serve as a name that is
    // already in use. The tree is declared before the selection, which takes its paths from it.
    TempTree tree{{u"b.txt"_s, u"a.txt"_s, u"c"_s, u"taken.txt"_s}};
    // Shared with the service's callback, so the gate lives on for a preview that is still running
    // on another thread when the fixture goes.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    BatchRenameService service = [gate = gate] {
        BatchRenameService made;
        // The capture takes the former function before the assignment replaces it, so the wrapper
        // calls that one and not itself.
        made.exists = [gate, exists = made.exists](const QString& path) {
            gate->pass();
            return exists(path);
        };
        return made;
    }();
    // Deliberately not in name order: the table is expected to list a, b, c.
    QStringList selection{tree.path(u"b.txt"_s), tree.path(u"a.txt"_s), tree.path(u"c"_s)};
    // One entry for each time the command was started, whatever its answer.
    QList<BatchRenameRule> rules;
    std::unique_ptr<PendingAnswer> pending;
    int closes = 0;
};

} // namespace

// One new name among the rows is enough to turn the button on, while one error among them turns it
// off, as does a rename that is running.
TEST(BatchRenameEnablementTest, RenamingNeedsRowsWithoutErrorsANewNameAndNoRenameRunning) {
    struct Case {
        const char* name;
        bool applying;
        QList<BatchRenamePreviewItem> rows;
        bool enabled;
    };
    const QList<Case> cases = {
        {"usable rows", false, {renamed(u"a"_s), renamed(u"b"_s)}, true},
        {"one row", false, {renamed(u"a"_s)}, true},
        {"one of two renamed", false, {row(u"a"_s), renamed(u"b"_s)}, true},
        {"no new name: a search text that matches nothing", false, {row(u"a"_s), row(u"b"_s)}, false},
        {"no rows", false, {}, false},
        {"a row with an error",
         false,
         {renamed(u"a"_s), renamed(u"b"_s, u"変更後の名前が重複します"_s)},
         false},
        {"while renaming", true, {renamed(u"a"_s)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchRenameView::canRename(c.applying, c.rows), c.enabled) << c.name;
}

// The same decision from figures already at hand. With three rows and a new name, {false, 3, true,
// true} is off for the error alone and {true, 3, false, true} for the running rename alone.
TEST(BatchRenameEnablementTest, ByRowCountErrorsAndNewNamesAlone) {
    struct Case {
        bool applying;
        qsizetype rows;
        bool anyError;
        bool anyNewName;
        bool enabled;
    };
    const Case cases[] = {
        {false, 2, false, true, true},   {false, 1, false, true, true}, {false, 0, false, false, false},
        {false, 3, true, true, false},   {true, 3, false, true, false}, {true, 0, true, false, false},
        {false, 3, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchRenameView::canRename(c.applying, c.rows, c.anyError, c.anyNewName), c.enabled)
            << c.applying << ' ' << c.rows << ' ' << c.anyError << ' ' << c.anyNewName;
}

// Ranges include both ends and cover just the rows that both lists have. From "ab" to "aXcd" the
// answer is {1, 1}: rows 2 and 3 are new, not changed.
TEST(BatchRenamePreviewTableTest, ReportsEachRunOfChangedRowsAmongThoseKept) {
    using Ranges = QList<BatchRenamePreviewTable::RowRange>;
    struct Case {
        const char* name;
        QList<BatchRenamePreviewItem> before, after;
        Ranges changed;
    };
    QList<BatchRenamePreviewItem> withError = rows(u"abc"_s);
    // The names stay equal and the message alone differs, so comparing names would miss this row.
    withError[2].errorMessage = u"同じ名前の項目があります"_s;
    const QList<Case> cases = {
        {"the same rows", rows(u"abcd"_s), rows(u"abcd"_s), {}},
        {"every row", rows(u"abcd"_s), rows(u"wxyz"_s), {{0, 3}}},
        {"two runs", rows(u"abcdef"_s), rows(u"aXcYZf"_s), {{1, 1}, {3, 4}}},
        {"only the error", rows(u"abc"_s), withError, {{2, 2}}},
        {"rows added", rows(u"ab"_s), rows(u"aXcd"_s), {{1, 1}}},
        {"rows removed", rows(u"abcd"_s), rows(u"Xb"_s), {{0, 0}}},
        {"from nothing", {}, rows(u"ab"_s), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchRenamePreviewTable::changedRows(c.before, c.after), c.changed) << c.name;

    // Too many runs become one from the first changed row to the last.
    QList<BatchRenamePreviewItem> before;
    QList<BatchRenamePreviewItem> after;
    // Odd rows change and even rows do not, so each odd row is a run of its own: with a limit of m
    // there are 2m + 4 rows and m + 2 runs, two more than allowed. The last row, 2m + 3, is odd
    // and so changed.
    for (int i = 0; i < 2 * BatchRenamePreviewTable::maximumRanges + 4; ++i) {
        before.append(row(QString::number(i)));
        after.append(row(QString::number(i) + (i % 2 ? u"x"_s : QString())));
    }
    EXPECT_EQ(BatchRenamePreviewTable::changedRows(before, after), (Ranges{{1, int(after.size()) - 1}}));

    // The first argument is the new rows, the second those now shown, and the third a count that
    // the table carries along unchanged.
    const BatchRenamePreviewTable table = BatchRenamePreviewTable::make(withError, rows(u"abc"_s), 7);
    EXPECT_EQ(table.sourceNames, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_TRUE(table.hasError);
    EXPECT_EQ(table.shownCount, 7u);
    EXPECT_FALSE(BatchRenamePreviewTable::make(rows(u"ab"_s), {}, 0).hasError);
    EXPECT_FALSE(BatchRenamePreviewTable::make(rows(u"ab"_s), {}, 0).changesAnyName);
    EXPECT_TRUE(BatchRenamePreviewTable::make({row(u"a"_s), renamed(u"b"_s)}, {}, 0).changesAnyName);
}

// Events read as first to last row, then first to last column: "change 3-4 0-2" means rows 3 and 4
// across all three columns.
TEST(BatchRenamePreviewModelTest, NotifiesRowsAddedRemovedAndChangedInBatches) {
    BatchRenamePreviewModel model;
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&](const QModelIndex&, int first, int last) {
                         events.append(u"insert %1-%2"_s.arg(first).arg(last));
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [&](const QModelIndex&, int first, int last) {
                         events.append(u"remove %1-%2"_s.arg(first).arg(last));
                     });
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, &model,
        [&](const QModelIndex& from, const QModelIndex& to) {
            events.append(
                u"change %1-%2 %3-%4"_s.arg(from.row()).arg(to.row()).arg(from.column()).arg(to.column()));
        });
    const auto show = [&](const QList<BatchRenamePreviewItem>& next) {
        // The rows and the count are read from the model just before the table is made, so its
        // ranges fit what the model shows.
        const QList<BatchRenamePreviewItem> shown = model.rows();
        return model.show(BatchRenamePreviewTable::make(next, shown, model.shownCount()));
    };

    show(rows(u"abcdef"_s));
    EXPECT_EQ(events, QStringList{u"insert 0-5"_s});
    events.clear();
    // The table handed back holds the rows that were shown before, here "abcdef".
    const BatchRenamePreviewTable replaced = show(rows(u"aXcYZf"_s));
    EXPECT_EQ(events, (QStringList{u"change 1-1 0-2"_s, u"change 3-4 0-2"_s}));
    EXPECT_EQ(replaced.rows, rows(u"abcdef"_s));
    EXPECT_EQ(model.index(1, 0).data().toString(), u"X"_s);
    events.clear();
    // Rows 0 and 1 are the same as before, so the removal of the four others is the one event.
    show(rows(u"aX"_s));
    EXPECT_EQ(events, QStringList{u"remove 2-5"_s});
    events.clear();

    // A table made against rows no longer shown marks every kept row changed.
    const BatchRenamePreviewTable early = BatchRenamePreviewTable::make(rows(u"aXc"_s), {}, 0);
    // This table was made against no rows, so it carries no changed ranges that could be used. Row
    // 2 is inserted, and rows 0 and 1 are reported although their names are the same.
    model.show(early);
    EXPECT_EQ(events, (QStringList{u"insert 2-2"_s, u"change 0-1 0-2"_s}));
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(BatchRenameViewTest, PreviewsEveryKeystrokeAndMarksConflicts) {
    auto sheet = open();
    // Nothing typed: every item keeps its name, and there is nothing to rename.
    EXPECT_EQ(column(*sheet, 0), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c"_s}));
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c"_s}));
    EXPECT_EQ(column(*sheet, 2), (QStringList(3, u"変更可能"_s)));
    EXPECT_FALSE(button(*sheet)->isEnabled());

    // Each typed character is an edit of its own; settled() waits for the preview of the last one.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenamePrefixField"_s), u"x-"_s);
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"x-a.txt"_s, u"x-b.txt"_s, u"x-c"_s}));
    EXPECT_TRUE(button(*sheet)->isEnabled());

    // The sequence: its steppers appear with their start values and stop at their bounds.
    auto* toggle = sheet->findChild<QCheckBox*>(u"batchRenameSequenceToggle"_s);
    auto* start = sheet->findChild<QSpinBox*>(u"batchRenameStartStepper"_s);
    auto* digits = sheet->findChild<QSpinBox*>(u"batchRenameDigitsStepper"_s);
    EXPECT_FALSE(start->isVisible());
    toggle->click();
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(start->text(), u"開始: 1"_s);
    EXPECT_EQ(digits->text(), u"桁数: 2"_s);
    ASSERT_TRUE(settled(*sheet));
    // The number goes before the extension, padded to two digits, and counts in the order of the
    // table: a.txt gets 01 although b.txt was selected first.
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"x-a01.txt"_s, u"x-b02.txt"_s, u"x-c03"_s}));
    // Values out of range are moved to the nearest bound, 0 to 999999 for the start and 1 to 8 for
    // the digits.
    start->setValue(-5);
    EXPECT_EQ(start->value(), 0);
    start->setValue(2000000);
    EXPECT_EQ(start->value(), 999999);
    digits->setValue(0);
    EXPECT_EQ(digits->value(), 1);
    digits->setValue(9);
    EXPECT_EQ(digits->value(), 8);
    toggle->click();
    EXPECT_FALSE(start->isVisible());
    // Turning the sequence off hides the steppers but keeps their values in the rule.
    EXPECT_EQ(sheet->rule().sequenceDigits, 8);
    ASSERT_TRUE(settled(*sheet));
    saveScreenshot(sheet.get(), u"batch-rename"_s);

    // A name another item has, and two rows with one name, disable the button.
    QLineEdit* search = sheet->findChild<QLineEdit*>(u"batchRenameSearchField"_s);
    QLineEdit* replacement = sheet->findChild<QLineEdit*>(u"batchRenameReplacementField"_s);
    sheet->findChild<QLineEdit*>(u"batchRenamePrefixField"_s)->clear();
    QTest::keyClicks(search, u"a"_s);
    QTest::keyClicks(replacement, u"taken"_s);
    ASSERT_TRUE(settled(*sheet));
    // Row 0 is a.txt, which would become taken.txt, a file that exists outside the selection.
    EXPECT_EQ(column(*sheet, 2).first(), u"同じ名前の項目があります"_s);
    EXPECT_FALSE(button(*sheet)->isEnabled());
    search->clear();
    // A slash separates folders in a path and cannot be part of a name, so all three rows get the
    // error.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenameSuffixField"_s), u"/"_s);
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(column(*sheet, 2), (QStringList(3, u"使用できない名前です"_s)));
    EXPECT_FALSE(button(*sheet)->isEnabled());
}

// A search text that no name contains leaves every name as it is: the button is off, and Return, pressed
// before or after the preview came, renames nothing and leaves the sheet open.
TEST_F(BatchRenameViewTest, ASearchTextThatMatchesNothingRenamesNothingAndKeepsTheSheet) {
    auto sheet = open();
    QLineEdit* search = sheet->findChild<QLineEdit*>(u"batchRenameSearchField"_s);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenameReplacementField"_s), u"y"_s);
    QTest::keyClicks(search, u"zzz"_s);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c"_s}));
    EXPECT_FALSE(button(*sheet)->isEnabled());
    QTest::keyClick(search, Qt::Key_Return);
    // Gives a rename that was merely queued the chance to start, so that the empty list below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rules.isEmpty());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(BatchRenameViewTest, RenamesWithTheRuleOfTheMomentAndStaysOpenWhenRefused) {
    auto sheet = open();
    QLineEdit* prefix = sheet->findChild<QLineEdit*>(u"batchRenamePrefixField"_s);
    QTest::keyClicks(prefix, u"n"_s);
    // Return may come before the preview of "n": the rename waits for it.
    QTest::keyClick(prefix, Qt::Key_Return);
    // The rule arrives once the preview of "n" is shown, with no second press needed.
    ASSERT_TRUE(waitUntil([&] { return rules.size() == 1; }));
    EXPECT_EQ(rules.first().prefix, u"n"_s);
    EXPECT_FALSE(button(*sheet)->isEnabled());
    // Edits while it runs do not change what the command got.
    QTest::keyClicks(prefix, u"m"_s);
    EXPECT_EQ(rules.first().prefix, u"n"_s);
    // False means refused: the button comes back on and the sheet stays open with the edited
    // fields.
    pending->answer(false);
    ASSERT_TRUE(waitUntil([&] { return button(*sheet)->isEnabled(); }));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(sheet->rule().prefix, u"nm"_s);

    button(*sheet)->click();
    ASSERT_TRUE(waitUntil([&] { return rules.size() == 2; }));
    // Answers the second rename; pending was replaced when that one started.
    pending->answer(true);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(BatchRenameViewTest, AnEmptySelectionOffersNothingAndEscapeCloses) {
    selection.clear();
    auto sheet = open();
    EXPECT_EQ(sheet->previewModel()->rowCount(), 0);
    EXPECT_FALSE(button(*sheet)->isEnabled());
    // Escape closes the sheet within the key press, so no waiting is needed here.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(sheet->isVisible());

    selection = {tree.path(u"a.txt"_s), tree.path(u"b.txt"_s)};
    auto unbound = open(false);
    EXPECT_EQ(unbound->previewModel()->rowCount(), 2);
    EXPECT_FALSE(button(*unbound)->isEnabled());
}

TEST_F(BatchRenameViewTest, AStalePreviewIsNeverShownNorRenamedBy) {
    auto sheet = open();
    QLineEdit* prefix = sheet->findChild<QLineEdit*>(u"batchRenamePrefixField"_s);
    // The first new name each time the table changes.
    QStringList shown;
    // If the outdated preview of "p" were shown, "pa.txt" would appear in this list.
    QObject::connect(sheet->previewModel(), &QAbstractItemModel::dataChanged, sheet.get(),
                     [&] { shown.append(sheet->previewModel()->index(0, 1).data().toString()); });

    // "p" computes while "q" is typed: the table keeps the last preview, and the rename pressed now
    // waits for the preview of "pq".
    gate->close();
    QTest::keyClicks(prefix, u"p"_s);
    // Makes sure that the preview of "p" is under way before "q" is typed; otherwise it might
    // start with both letters and nothing would be outdated.
    ASSERT_TRUE(waitUntil([&] { return gate->isHolding(); }));
    QTest::keyClicks(prefix, u"q"_s);
    EXPECT_FALSE(sheet->isPreviewCurrent());
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c"_s}));
    // The button is on although the table still shows the old names, so a press is accepted ahead
    // of its preview. Clicking a disabled button would do nothing, hence the fatal check.
    ASSERT_TRUE(button(*sheet)->isEnabled());
    button(*sheet)->click();
    EXPECT_TRUE(rules.isEmpty());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return rules.size() == 1; }));
    EXPECT_EQ(rules.first().prefix, u"pq"_s);
    // The table went straight from the old names to those of "pq" (the rename's start previews again).
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.filter(u"pqa.txt"_s).size(), shown.size()) << shown.join(u' ').toStdString();
    EXPECT_EQ(column(*sheet, 1), (QStringList{u"pqa.txt"_s, u"pqb.txt"_s, u"pqc"_s}));
    // Refused, so that the sheet stays open for the next two cases.
    pending->answer(false);
    ASSERT_TRUE(waitUntil([&] { return button(*sheet)->isEnabled(); }));
    // No preview may be left over when the gate closes again, or the hold seen next could be that
    // one and not the preview of "r".
    ASSERT_TRUE(settled(*sheet));

    // An edit after the press drops the request.
    gate->close();
    QTest::keyClicks(prefix, u"r"_s);
    ASSERT_TRUE(waitUntil([&] { return gate->isHolding(); }));
    button(*sheet)->click();
    QTest::keyClicks(prefix, u"s"_s);
    gate->open();
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(column(*sheet, 1).first(), u"pqrsa.txt"_s);
    // The one rule is still that of "pq"; neither "pqr" nor "pqrs" reached the command.
    EXPECT_EQ(rules.size(), 1);

    // A press whose preview turns out to have conflicts renames nothing.
    gate->close();
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenameSearchField"_s), u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return gate->isHolding(); }));
    // With "a" replaced by "b" behind the prefix "pqrs", a.txt and b.txt both become "pqrsb.txt".
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenameReplacementField"_s), u"b"_s);
    button(*sheet)->click();
    gate->open();
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(column(*sheet, 2).at(1), u"変更後の名前が重複します"_s);
    EXPECT_FALSE(button(*sheet)->isEnabled());
    EXPECT_EQ(rules.size(), 1);
}
