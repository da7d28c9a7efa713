#include "operations/ui/FileTransferProgressView.h"
#include "window/FileConflictResolutionSheet.h"
#include "window/FileOperationManagerView.h"
#include "window/NamingPromptSheet.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

struct ConflictAnswers {
    QStringList calls;
    std::unique_ptr<FileConflictResolutionSheet> sheet(int count) {
        auto made = std::make_unique<FileConflictResolutionSheet>(u"question"_s, count);
        QObject::connect(made.get(), &FileConflictResolutionSheet::resolved,
                         [this](FileConflictResolution resolution, bool all) {
                             calls.append(QString::number(int(resolution)) + (all ? u" all"_s : u" one"_s));
                         });
        QObject::connect(made.get(), &FileConflictResolutionSheet::cancelled,
                         [this] { calls.append(u"cancel"_s); });
        made->show();
        made->activateWindow();
        return made;
    }
};

QString resolved(FileConflictResolution resolution, bool all) {
    return QString::number(int(resolution)) + (all ? u" all"_s : u" one"_s);
}

} // namespace

TEST(FileConflictResolutionSheetTest, AnswersOnceByButtonOrKey) {
    ConflictAnswers answers;
    {
        // One conflict: no switch, and the answer applies to all.
        auto sheet = answers.sheet(1);
        EXPECT_EQ(sheet->findChild<QCheckBox*>(u"applyToAllConflictsToggle"_s), nullptr);
        sheet->findChild<QPushButton*>(u"replaceConflictButton"_s)->click();
        EXPECT_FALSE(sheet->isVisible());
    }
    {
        // Three: the switch starts on; turned off, skip reports it off.
        auto sheet = answers.sheet(3);
        QCheckBox* all = sheet->findChild<QCheckBox*>(u"applyToAllConflictsToggle"_s);
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(all->isChecked());
        all->click();
        sheet->findChild<QPushButton*>(u"skipConflictButton"_s)->click();
    }
    {
        auto sheet = answers.sheet(2);
        QTest::keyClick(sheet.get(), Qt::Key_Return);
    }
    {
        auto sheet = answers.sheet(2);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        // Closed already: a late close reports nothing more.
        sheet->reject();
    }
    EXPECT_EQ(answers.calls, (QStringList{resolved(FileConflictResolution::replace, true),
                                          resolved(FileConflictResolution::skip, false),
                                          resolved(FileConflictResolution::keepBoth, true), u"cancel"_s}));
}

TEST(FileConflictResolutionSheetTest, TheQuestionNamesTheItemOrTheCount) {
    const FileOperationConflict one{u"/a/メモ.txt"_s, u"/b/メモ.txt"_s};
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::move, {one}),
              u"「メモ.txt」はすでに存在します。移動方法を選んでください。"_s);
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::copy, {one, one, one}),
              u"同じ名前の項目が3件あります。コピー方法を選んでください。"_s);
    EXPECT_EQ(FileConflictResolutionSheet::conflictMessage(FileTransferOperation::copy, {}),
              u"同じ名前の項目が0件あります。コピー方法を選んでください。"_s);
}

TEST(NamingPromptSheetTest, SelectsTheBaseNameAndCreatesOnlyANameThatIsNotBlank) {
    QStringList calls;
    NamingPromptSheet sheet(u"新規ファイル"_s, u"新規ファイル.txt"_s, false);
    QObject::connect(&sheet, &NamingPromptSheet::created,
                     [&](const QString& name) { calls.append(u"create "_s + name); });
    QObject::connect(&sheet, &NamingPromptSheet::cancelled, [&] { calls.append(u"cancel"_s); });
    sheet.show();
    sheet.activateWindow();
    NamingPromptTextField* field = sheet.field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->selectedText(), u"新規ファイル"_s);
    // Typing replaces the base name and keeps the extension.
    QTest::keyClicks(field, u"x"_s);
    EXPECT_EQ(sheet.name(), u"x.txt"_s);

    QPushButton* create = sheet.findChild<QPushButton*>(u"namingPromptCreateButton"_s);
    field->selectAll();
    QTest::keyClicks(field, u"   "_s);
    EXPECT_FALSE(create->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty());
    // Text set from outside replaces the field's.
    sheet.setName(u" 書類 "_s);
    EXPECT_TRUE(create->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{u"create  書類 "_s});
    EXPECT_FALSE(sheet.isVisible());
}

TEST(NamingPromptSheetTest, EscapeCancelsEvenWithTextSelectedAndAFolderNameStartsWhollySelected) {
    QStringList calls;
    NamingPromptSheet sheet(u"新規フォルダ"_s, u"新規フォルダ"_s, false);
    QObject::connect(&sheet, &NamingPromptSheet::created, [&](const QString&) { calls.append(u"create"_s); });
    QObject::connect(&sheet, &NamingPromptSheet::cancelled, [&] { calls.append(u"cancel"_s); });
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return sheet.field()->hasFocus(); }));
    EXPECT_EQ(sheet.field()->selectedText(), u"新規フォルダ"_s);
    QTest::keyClick(sheet.field(), Qt::Key_Escape);
    EXPECT_EQ(calls, QStringList{u"cancel"_s});
    EXPECT_FALSE(sheet.isVisible());
}

// A file system's name holds 255 bytes: a longer name keeps the prompt open with the name as typed and
// one line saying the limit; Return and "作成" create nothing until the name fits.
TEST(NamingPromptSheetTest, ANameTooLongStaysInThePromptWithTheLimitSaid) {
    struct Case {
        QString name;
        bool fits;
    };
    const Case cases[] = {
        {u"a"_s.repeated(255), true},  {u"a"_s.repeated(256), false},
        {u"a"_s.repeated(260), false}, {u"あ"_s.repeated(85), true}, // three bytes each: 255
        {u"あ"_s.repeated(86), false},
    };
    for (const Case& c : cases) {
        QStringList calls;
        NamingPromptSheet sheet(u"新規フォルダ"_s, u"新規フォルダ"_s, false);
        QObject::connect(&sheet, &NamingPromptSheet::created,
                         [&](const QString& name) { calls.append(name); });
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return sheet.field()->hasFocus(); }));
        const QLabel* limit = sheet.findChild<QLabel*>(u"namingPromptLimit"_s);
        ASSERT_TRUE(limit);
        EXPECT_FALSE(limit->isVisible());
        const int heightWithoutLimit = sheet.height();
        sheet.setName(c.name);
        EXPECT_EQ(limit->isVisible(), !c.fits) << c.name.size();
        // The prompt's size is its layout's, the limit line included, and the only one it may have: a
        // window manager is told that size, not a width alone with a height it may keep.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(sheet.width(), NamingPromptSheet::promptWidth);
        EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
        EXPECT_EQ(sheet.size(), sheet.minimumSize());
        EXPECT_EQ(sheet.height() > heightWithoutLimit, !c.fits) << c.name.size();
        EXPECT_EQ(sheet.findChild<QPushButton*>(u"namingPromptCreateButton"_s)->isEnabled(), c.fits);
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        EXPECT_EQ(calls, c.fits ? QStringList{c.name} : QStringList()) << c.name.size();
        EXPECT_EQ(sheet.isVisible(), !c.fits) << c.name.size();
        EXPECT_EQ(sheet.name(), c.name);
        EXPECT_EQ(limit->text(), u"名前が長すぎます（255バイトまで）"_s);
        EXPECT_LE(limit->sizeHint().width(), sheet.contentsRect().width() - 40) << "one line";
    }
}

// A running card's progress line, in a list of any width, breaks only between its parts or inside the
// item's name: never between "残り" and "3項目", inside a percentage or a rate.
TEST(FileOperationManagerViewTest, TheProgressLineKeepsEachFigureWithItsWords) {
    ManagedFileOperationRecord running;
    running.id = QUuid::createUuid();
    running.kind = ManagedFileOperationKind::copy;
    running.sourceNames = {u"a"_s, u"b"_s, u"c"_s};
    running.sourceCount = 3;
    running.state = ManagedFileOperationState::running;
    running.progress.currentItemName = u"2026年12月17日_打ち合わせ議事録_最終確認版.txt"_s;
    running.progress.completedItems = 0;
    running.progress.totalItems = 3;
    running.progress.completedBytes = 12'000'000;
    running.progress.totalBytes = 64'000'000;
    running.statistics.bytesPerSecond = 4'500'000;
    running.statistics.estimatedRemainingSeconds = 95;
    const QString plain = FileOperationManagerView::progressText(running);
    const QString name = *running.progress.currentItemName;
    ASSERT_TRUE(plain.contains(u"残り3項目"_s)) << plain.toStdString();

    FileOperationManagerView view;
    view.setRecords({running});
    const QLabel* label = view.findChild<QLabel*>(u"fileOperationProgressText"_s);
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    // The marks that hold the figures together take no room.
    const QFontMetricsF metrics(label->font());
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(shown), metrics.horizontalAdvance(plain));
    QString visible = shown;
    EXPECT_EQ(visible.remove(QChar(0x2060)).replace(QChar(QChar::Nbsp), u' '), plain);

    for (int width = 60; width <= 700; width += 7) {
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<int> starts;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts.append(line.textStart());
        }
        layout.endLayout();
        for (const int start : starts) {
            const bool betweenParts = start == 0 || shown.at(start - 1) == u'・';
            EXPECT_TRUE(betweenParts || start < name.size())
                << "at " << width << ": a line starts with \""
                << shown.mid(start, 8).remove(QChar(0x2060)).toStdString() << "\"";
        }
    }
}

TEST(FileOperationManagerViewTest, CardsShowStateProgressAndTheirButtons) {
    FileOperationManagerView view;
    QStringList calls;
    QObject::connect(&view, &FileOperationManagerView::clearFinishedHistoryRequested,
                     [&] { calls.append(u"clear"_s); });
    QObject::connect(&view, &FileOperationManagerView::pauseOrResumeRequested,
                     [&] { calls.append(u"pause"_s); });
    QObject::connect(&view, &FileOperationManagerView::cancelRequested,
                     [&](const QUuid&) { calls.append(u"cancel"_s); });
    EXPECT_TRUE(view.findChild<QLabel*>(u"fileOperationHistoryEmpty"_s)->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s)->isVisibleTo(&view));

    ManagedFileOperationRecord running;
    running.id = QUuid::createUuid();
    running.kind = ManagedFileOperationKind::copy;
    running.sourceNames = {u"a"_s, u"b"_s, u"c"_s};
    running.sourceCount = 3;
    running.state = ManagedFileOperationState::running;
    running.isPaused = true;
    running.progress.completedItems = 5;
    running.progress.totalItems = 3;
    ManagedFileOperationRecord queued = running;
    queued.id = QUuid::createUuid();
    queued.state = ManagedFileOperationState::queued;
    view.setRecords({running, queued});
    EXPECT_FALSE(view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s)->isVisibleTo(&view));
    EXPECT_EQ(FileOperationManagerView::title(running), u"コピー・3項目"_s);
    // Paused, with the completed count past the total: no negative remainder.
    EXPECT_EQ(FileOperationManagerView::progressText(running), u"100%・一時停止中・残り0項目"_s);
    QList<QPushButton*> pauses = view.findChildren<QPushButton*>(u"pauseQueuedFileOperationButton"_s);
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_EQ(pauses.first()->text(), u"再開"_s);
    pauses.first()->click();
    EXPECT_EQ(view.findChildren<QPushButton*>(u"cancelQueuedFileOperationButton"_s).size(), 2);

    ManagedFileOperationRecord trashed;
    trashed.id = QUuid::createUuid();
    trashed.kind = ManagedFileOperationKind::trash;
    trashed.sourceNames = {u"x"_s};
    trashed.sourceCount = 1;
    trashed.state = ManagedFileOperationState::completed;
    trashed.summary = u"1項目をゴミ箱に移動しました"_s;
    view.setRecords({trashed});
    EXPECT_EQ(FileOperationManagerView::title(trashed), u"ゴミ箱に移動・1項目"_s);
    QPushButton* clear = view.findChild<QPushButton*>(u"clearFileOperationHistoryButton"_s);
    EXPECT_TRUE(clear->isVisibleTo(&view));
    clear->click();
    EXPECT_EQ(calls, (QStringList{u"pause"_s, u"clear"_s}));
}

// The progress window and the operation list name the same number of items: those the user chose, not
// the files inside them that a ZIP job's progress counts.
TEST(FileOperationManagerViewTest, TheProgressWindowAndTheListCountTheItemsChosen) {
    const struct {
        ManagedFileOperationKind kind;
        int chosen;
        int progressItems;
        QString window;
        QString list;
    } cases[] = {
        {ManagedFileOperationKind::copy, 3, 3, u"3個の項目をコピー中"_s, u"コピー・3項目"_s},
        {ManagedFileOperationKind::compress, 1, 3, u"1個の項目をZIP作成中"_s, u"ZIP作成・1項目"_s},
        {ManagedFileOperationKind::extract, 1, 12, u"1個の項目をZIP展開中"_s, u"ZIP展開・1項目"_s},
    };
    for (const auto& c : cases) {
        ManagedFileOperationRecord record;
        record.kind = c.kind;
        record.sourceCount = c.chosen;
        record.progress.totalItems = c.progressItems;
        record.state = ManagedFileOperationState::running;
        EXPECT_EQ(FileTransferProgressView::title(record), c.window);
        EXPECT_EQ(FileOperationManagerView::title(record), c.list);
    }
}

// Cards added while the list is shown are laid out before the list takes its height: each lies whole in
// the list's view, with no scroll bar while they fit, up to 360 points, past which the list scrolls.
TEST(FileOperationManagerViewTest, TheListHoldsEveryCardWholeUpToItsHeightThenScrolls) {
    FileOperationManagerView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* list = view.findChild<QScrollArea*>(u"fileOperationList"_s);
    ASSERT_TRUE(list);
    const auto record = [](ManagedFileOperationState state, const QString& summary) {
        ManagedFileOperationRecord made;
        made.id = QUuid::createUuid();
        made.kind = ManagedFileOperationKind::copy;
        made.sourceNames = {u"a"_s};
        made.sourceCount = 1;
        made.state = state;
        made.destinationPath = u"/home/user/書類"_s;
        made.progress.totalItems = 4;
        made.progress.completedItems = 1;
        if (!summary.isEmpty())
            made.summary = summary;
        return made;
    };
    const auto shownCards = [&] {
        QList<QWidget*> cards;
        for (QWidget* card : view.findChildren<QWidget*>(u"fileOperationCard"_s)) {
            if (card->isVisible())
                cards.append(card);
        }
        return cards;
    };
    // The list holds its cards whole: each lies inside the list's view at the height its own layout asks
    // for its width (not squeezed into a list too low for it).
    const auto wholeInList = [&](qsizetype count) {
        const QList<QWidget*> cards = shownCards();
        return cards.size() == count && std::all_of(cards.begin(), cards.end(), [&](QWidget* card) {
                   const QRect shown(card->mapTo(list->viewport(), QPoint(0, 0)), card->size());
                   const int asked = card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                               : card->sizeHint().height();
                   return list->viewport()->rect().contains(shown) && card->height() >= asked;
               });
    };
    // What is seen: the sheet holds whole what the list shows of every card, as soon as the list shows
    // it. A list that takes its height before the sheet grows with it shows its cards cut at the sheet's
    // edge meanwhile.
    const auto wholeInSheet = [&] {
        const QList<QWidget*> cards = shownCards();
        const QRect viewport(list->viewport()->mapTo(&view, QPoint(0, 0)), list->viewport()->size());
        return std::all_of(cards.begin(), cards.end(), [&](QWidget* card) {
            const QRect seen = QRect(card->mapTo(&view, QPoint(0, 0)), card->size()) & viewport;
            return seen.isEmpty() || view.rect().contains(seen);
        });
    };
    const QString longSummary = u"一部の項目はコピーできませんでした。"_s.repeated(6);
    struct Case {
        const char* what;
        QList<ManagedFileOperationRecord> records;
    };
    const Case cases[] = {
        {"one running", {record(ManagedFileOperationState::running, {})}},
        {"a running and two finished, one with a summary of several lines",
         {record(ManagedFileOperationState::completed, {}),
          record(ManagedFileOperationState::completedWithIssues, longSummary),
          record(ManagedFileOperationState::running, {})}},
        {"one finished", {record(ManagedFileOperationState::completed, u"完了しました"_s)}},
    };
    for (const Case& c : cases) {
        view.setRecords(c.records);
        EXPECT_TRUE(waitUntil([&] { return wholeInList(c.records.size()); })) << c.what;
        EXPECT_TRUE(wholeInSheet()) << c.what;
        EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << c.what;
        EXPECT_LE(list->height(), 360) << c.what;
    }

    // A running operation's updates, each already waiting when the one before it is shown, with a
    // long item name: its card shows from each update on, not only once the updates stop, and whole.
    ManagedFileOperationRecord running = record(ManagedFileOperationState::running, {});
    running.progress.currentItemName = u"2026年12月17日_バックアップ_最終版_議事録と資料_第二版.zip"_s;
    running.progress.totalBytes = 2'500'000'000;
    running.statistics.bytesPerSecond = 280'900'000;
    running.statistics.estimatedRemainingSeconds = 69;
    int updates = 0;
    int shown = 0;
    std::function<void()> update = [&] {
        if (updates > 0 && shownCards().size() == 1)
            ++shown;
        if (++updates <= 20)
            QMetaObject::invokeMethod(&view, update, Qt::QueuedConnection);
        running.progress.completedBytes = updates * 100'000'000;
        view.setRecords({running});
    };
    update();
    ASSERT_TRUE(waitUntil([&] { return updates > 20; }));
    EXPECT_EQ(shown, 20);
    EXPECT_TRUE(waitUntil([&] { return wholeInList(1); }));
    EXPECT_TRUE(wholeInSheet());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());

    QList<ManagedFileOperationRecord> many;
    for (int i = 0; i < 12; ++i)
        many.append(record(ManagedFileOperationState::completed, u"完了しました"_s));
    view.setRecords(many);
    EXPECT_TRUE(waitUntil([&] {
        const QList<QWidget*> cards = shownCards();
        return list->height() == 360 && list->verticalScrollBar()->isVisible() && cards.size() == 12 &&
               cards.first()->mapTo(list->viewport(), QPoint(0, 0)) == QPoint(0, 0) &&
               cards.first()->height() >= cards.first()->sizeHint().height();
    })) << list->height();
    EXPECT_TRUE(wholeInSheet());
    EXPECT_TRUE(view.rect().contains(list->geometry())) << "the sheet grew with its list";
}
