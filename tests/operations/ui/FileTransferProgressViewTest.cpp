/*
 * Drives FileTransferProgressView with jobs that the tests step by hand, and checks its labels,
 * buttons and repaints, along with the geometry of the rate chart's path. In each view test a
 * manager on a manual clock runs a job that blocks in Stepper::take(); the test advances the
 * clock, releases one step and waits until the report shows in the manager's active record. Such a
 * job ends only when its token is cancelled, so each of these tests cancels the operation and then
 * waits for its task, because the job uses the test's Stepper by reference.
 */
#include "operations/ui/FileTransferProgressView.h"
#include "operations/FileOperationManager.h"
#include "operations/FileTransferProgressFormatter.h"
#include "operations/ui/FileTransferProgressWindowPresenter.h"
#include "operations/ui/FileTransferRateChart.h"

#include "platform/DefaultsStore.h"
#include "support/TempTree.h"
#include "support/VisibleTexts.h"
#include "support/WaitUntil.h"
#include "window/AppWindowIdentifiers.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Lets the test release a running job's progress reports one at a time.
class Stepper {
public:
    void step() {
        {
            std::lock_guard lock(m_mutex);
            ++m_steps;
        }
        m_wake.notify_all();
    }
    // Waits for a step; false once the token is cancelled.
    bool take(const FileOperationCancellationToken& token) {
        // Steps are counted, so one released before the job gets here is kept and not lost.
        std::unique_lock lock(m_mutex);
        while (m_steps == 0) {
            if (token.isCancelled())
                return false;
            // Cancelling the token does not notify m_wake, so the wait is cut into 10 ms turns;
            // without the timeout a cancelled job would sleep here for good.
            m_wake.wait_for(lock, 10ms);
        }
        --m_steps;
        // The token is read again because it may have been cancelled while a step was pending;
        // that step is used up but brings no report.
        return !token.isCancelled();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_steps = 0;
};

QString labelText(const QWidget& view, const QString& name) {
    const QLabel* label = view.findChild<QLabel*>(name);
    // A missing label gives an empty string, so the comparison in the test fails instead of
    // crashing.
    return label ? label->text() : QString();
}

class FileTransferProgressViewTest : public test::TempHomeTest {
protected:
    void SetUp() override { DefaultsStore::setStandardForTesting(&defaults); }
    // The store is a member of the fixture, so the standard pointer is reset here, before the
    // member is destroyed.
    void TearDown() override { DefaultsStore::setStandardForTesting(nullptr); }
    InMemoryDefaultsStore defaults;
};

} // namespace

TEST(FileTransferRateChart, RatesSpanTheWidthAndNeedTwoValues) {
    EXPECT_TRUE(FileTransferRateChart::ratePath({5}, QSizeF(119, 72)).isEmpty());
    // A width of 119 puts neighbouring values 1 apart, as 120 values have 119 gaps. The peak, 100,
    // is drawn at 1/1.15 of the height, about 62.6 of 72, so its y is about 9.4; the value 0 lies
    // on the bottom edge at 72.
    const QPainterPath path = FileTransferRateChart::ratePath({0, 100, 50}, QSizeF(119, 72));
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_DOUBLE_EQ(path.elementAt(1).x, 1.0);
    EXPECT_NEAR(path.elementAt(1).y, 72 - 72 / 1.15, 1e-9);
    EXPECT_DOUBLE_EQ(path.elementAt(0).y, 72.0);
    // With all 120 values and a width of 238 the gap is 2, so the last value lands on 119 * 2 =
    // 238, the right edge.
    QList<double> full(120, 1.0);
    EXPECT_DOUBLE_EQ(FileTransferRateChart::ratePath(full, QSizeF(238, 72)).currentPosition().x(), 238.0);
}

TEST_F(FileTransferProgressViewTest, ShowsTheRunningOperationAndItsButtonsWork) {
    ManualScheduler clock;
    FileOperationManager manager(clock, clock);
    int opened = 0, dismissed = 0;
    FileTransferProgressWindowPresenter presenter(
        &manager, [&] { ++opened; }, [&] { ++dismissed; });
    FileTransferProgressView view(&manager, defaults);
    const AppWindowDescriptor window = AppWindowIdentifiers::fileTransferProgressWindow();
    view.setWindowTitle(window.title);
    view.resize(window.defaultSize);
    view.show();
    EXPECT_TRUE(test::visibleTexts(view).contains(u"実行中のファイル操作はありません"_s));

    Stepper stepper;
    constexpr qint64 total = 48'000'000;
    auto job = FileOperationManager::blockingJob([&](const FileOperationCancellationTokenPtr& token,
                                                     const FileOperationManager::ProgressCallback& progress) {
        FileOperationBatchResult result;
        // The bytes grow unevenly, by 2.7 or 0.6 million a step (2.7, 5.4, 6.0, 8.7 million), so
        // the rate varies, yet they never go back.
        for (int i = 1; stepper.take(*token); ++i) {
            // The return value is not needed: the next take() sees a cancellation and ends the
            // loop.
            token->waitWhilePausedThenIsCancelled();
            progress({i * 2'000'000LL + (i % 3) * 700'000LL, total, i / 4, 3,
                      u"旅行の写真 %1.jpg"_s.arg(i / 4 + 1)});
        }
        result.wasCancelled = true;
        result.skippedURLs = {u"/home/u/写真/a.jpg"_s};
        return result;
    });
    auto running =
        manager.enqueue(ManagedFileOperationKind::copy,
                        {u"/home/u/写真/a.jpg"_s, u"/home/u/写真/b.jpg"_s, u"/home/u/写真/c.jpg"_s},
                        u"/home/u/書類/バックアップ"_s, job);
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeRecord().has_value(); }));
    // By 700 ms on the manual clock the presenter must have asked for the window, and just once.
    clock.advance(700ms);
    EXPECT_EQ(opened, 1);
    for (int i = 1; i <= 10; ++i) {
        // The clock moves before each step, so successive reports are 300 ms apart and a rate can
        // be worked out.
        clock.advance(300ms);
        stepper.step();
        // The report before this one cannot satisfy the wait: for i = 3 it gave 5.4 million, below
        // the 6 million asked for here.
        ASSERT_TRUE(test::waitUntil([&] {
            return manager.activeRecord() &&
                   manager.activeRecord()->progress.completedBytes >= i * 2'000'000LL;
        }));
    }
    const ManagedFileOperationRecord record = *manager.activeRecord();
    EXPECT_FALSE(record.statistics.rateHistory.isEmpty());
    EXPECT_EQ(labelText(view, u"fileTransferProgressSummary"_s),
              FileTransferProgressFormatter::percentText(*record.progress.fractionCompleted()));
    const QStringList shown = test::visibleTexts(view);
    EXPECT_TRUE(shown.contains(u"3個の項目をコピー中"_s)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(u"写真 から バックアップ へ"_s));
    // The tenth report names file 10 / 4 + 1 = 3 in integer division.
    EXPECT_TRUE(shown.contains(u"旅行の写真 3.jpg"_s));
    EXPECT_TRUE(view.grab().save(u"/tmp/sorvandel-transfer-progress-running.png"_s));

    auto* pause = view.findChild<QToolButton*>(u"pauseFileTransferButton"_s);
    EXPECT_EQ(pause->toolTip(), u"一時停止"_s);
    pause->click();
    // The record is waited for first, since the job runs apart from the test; the button and chart
    // are then compared with it.
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeRecord() && manager.activeRecord()->isPaused; }));
    EXPECT_EQ(pause->toolTip(), u"再開"_s);
    EXPECT_TRUE(test::visibleTexts(view).contains(u"3個の項目のコピーを一時停止中"_s));
    EXPECT_TRUE(view.findChild<FileTransferRateChart*>()->isPaused());
    EXPECT_TRUE(view.grab().save(u"/tmp/sorvandel-transfer-progress-paused.png"_s));
    pause->click();
    ASSERT_TRUE(test::waitUntil([&] { return !manager.activeRecord()->isPaused; }));

    view.findChild<QToolButton*>(u"cancelFileTransferButton"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !manager.activeRecord().has_value(); }));
    EXPECT_TRUE(QCoro::waitFor(std::move(running)).wasCancelled);
    ASSERT_TRUE(test::waitUntil([&] { return dismissed == 1; }));
    const QStringList idle = test::visibleTexts(view);
    EXPECT_TRUE(idle.contains(u"実行中のファイル操作はありません"_s));
    ASSERT_TRUE(manager.records().first().summary.has_value());
    // Once idle, the view shows the summary of the latest record, so the expected text is built
    // from that record.
    EXPECT_TRUE(idle.contains(u"直近: コピー — "_s + *manager.records().first().summary))
        << idle.join(u'|').toStdString();
    EXPECT_TRUE(view.grab().save(u"/tmp/sorvandel-transfer-progress-idle.png"_s));
}

namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        m_counts.insert(widget, 0);
    }
    int count(QWidget* widget) const { return m_counts.value(widget); }
    void reset() {
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
            it.value() = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_counts[static_cast<QWidget*>(watched)];
        // Returning false lets the event go on to the widget, which still paints as usual.
        return false;
    }

private:
    QHash<QWidget*, int> m_counts;
};

} // namespace

// A report that changes the bytes repaints the figures it changed, not the operation's icon, its pause
// button or a rate chart whose history stayed.
TEST_F(FileTransferProgressViewTest, AReportRepaintsOnlyWhatItChanged) {
    ManualScheduler clock;
    FileOperationManager manager(clock, clock);
    FileTransferProgressView view(&manager, defaults);
    view.resize(AppWindowIdentifiers::fileTransferProgressWindow().defaultSize);
    view.show();
    // Paint events reach a window only once it is exposed, so counting earlier would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    Stepper stepper;
    auto job = FileOperationManager::blockingJob([&](const FileOperationCancellationTokenPtr& token,
                                                     const FileOperationManager::ProgressCallback& progress) {
        for (int i = 1; stepper.take(*token); ++i)
            progress({i * 100'000LL, 1'000'000, 0, 1, u"a.bin"_s});
        FileOperationBatchResult result;
        result.wasCancelled = true;
        return result;
    });
    auto running = manager.enqueue(ManagedFileOperationKind::copy, {u"/home/u/a.bin"_s}, u"/home/u/b"_s, job);
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeRecord().has_value(); }));
    const auto report = [&](int i) {
        clock.advance(100ms);
        stepper.step();
        ASSERT_TRUE(test::waitUntil([&] {
            return manager.activeRecord() && manager.activeRecord()->progress.completedBytes >= i * 100'000LL;
        }));
        // The view follows the manager's change, then paints on the next request.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };
    // The first report also fills in what was blank before it. Its repaints are drained before the
    // counter is attached, so that only the second report is counted.
    report(1);
    QCoreApplication::processEvents();

    PaintCounter paints;
    auto* icon = view.findChild<QLabel*>(u"fileTransferKindIcon"_s);
    auto* pause = view.findChild<QToolButton*>(u"pauseFileTransferButton"_s);
    auto* chart = view.findChild<FileTransferRateChart*>();
    auto* bar = view.findChild<QWidget*>(u"fileTransferProgressBar"_s);
    ASSERT_TRUE(icon && pause && chart && bar);
    for (QWidget* widget : std::initializer_list<QWidget*>{icon, pause, chart, bar})
        paints.watch(widget);
    // From 10 % to 20 %.
    report(2);
    EXPECT_EQ(paints.count(icon), 0);
    EXPECT_EQ(paints.count(pause), 0);
    EXPECT_GT(paints.count(bar), 0);
    // The chart given the history it shows draws nothing again; another history it draws.
    const QList<double> history = {1, 2, 3};
    chart->setHistory(history, false);
    QCoreApplication::processEvents();
    // The first setHistory() may repaint the chart; clearing the counts afterwards leaves just the
    // effect of the repeated call.
    paints.reset();
    chart->setHistory(history, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count(chart), 0);
    chart->setHistory({1, 2, 3, 4}, false);
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count(chart), 0);
    // The job would wait for further steps, so it has to be cancelled before its task is waited
    // for.
    manager.cancelOperation(manager.activeRecord()->id);
    EXPECT_TRUE(QCoro::waitFor(std::move(running)).wasCancelled);
}

// Once every byte is through, the operation may still be placing its items; the time left is then no
// longer being worked out.
TEST_F(FileTransferProgressViewTest, NoTimeIsEstimatedOnceEveryByteIsThrough) {
    ManualScheduler clock;
    FileOperationManager manager(clock, clock);
    FileTransferProgressView view(&manager, defaults);
    view.show();
    Stepper stepper;
    auto job = FileOperationManager::blockingJob([&](const FileOperationCancellationTokenPtr& token,
                                                     const FileOperationManager::ProgressCallback& progress) {
        // Reports 4 and 5 both give 1,000,000 of 1,000,000 bytes, so the fifth adds time but no
        // bytes.
        for (int i = 1; stepper.take(*token); ++i)
            progress({std::min(i, 4) * 250'000LL, 1'000'000, i < 4 ? 0 : 1, 1, u"a.bin"_s});
        FileOperationBatchResult result;
        result.wasCancelled = true;
        return result;
    });
    auto running = manager.enqueue(ManagedFileOperationKind::copy, {u"/home/u/a.bin"_s}, u"/home/u/b"_s, job);
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeRecord().has_value(); }));
    const auto remainingTime = [&] { return labelText(view, u"fileTransferRemainingTime"_s); };
    const auto report = [&](int i) {
        clock.advance(500ms);
        stepper.step();
        ASSERT_TRUE(test::waitUntil([&] {
            return manager.activeRecord() &&
                   manager.activeRecord()->progress.completedBytes >= std::min(i, 4) * 250'000LL;
        }));
    };
    report(1);
    report(2);
    // Two reports, 500 ms and 250,000 bytes apart, are enough for an estimate, whose text starts
    // with 約.
    ASSERT_TRUE(test::waitUntil([&] { return remainingTime().startsWith(u"約"_s); }))
        << remainingTime().toStdString();
    for (int i = 3; i <= 5; ++i)
        report(i);
    // report() waits for the manager's record, not for the view, so the view must reach 100%
    // before its remaining time is read.
    ASSERT_TRUE(
        test::waitUntil([&] { return labelText(view, u"fileTransferProgressSummary"_s) == u"100%"_s; }));
    EXPECT_EQ(remainingTime(), u"—"_s);
    manager.cancelOperation(manager.activeRecord()->id);
    EXPECT_TRUE(QCoro::waitFor(std::move(running)).wasCancelled);
}
