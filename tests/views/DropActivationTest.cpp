// Which pane is active after a drag from one pane's item view into the other's: the one whose view took
// the drop, whatever order the window's focus events come in.
#include "DropEvents.h"
#include "InstantLazyServices.h"
#include "platform/Clock.h"
#include "views/FileIconView.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// A window's dispatcher that keeps the pane made active last and counts the drops it was handed.
class ActivePaneRecorder final : public BrowserCommandDispatcher {
public:
    ActivePaneRecorder()
        : BrowserCommandDispatcher({}) {}

    void activatePane(const BrowserPaneID& pane) override { active = pane; }
    void dropItems(const CommandContext& context, const QList<QString>&, const QString&,
                   FileTransferOperation) override {
        if (context.pane)
            activatePane(*context.pane);
        ++drops;
    }

    std::optional<BrowserPaneID> active;
    int drops = 0;
};

FileItem fileIn(const QString& folder, const QString& name) {
    FileItem item;
    item.url = folder + u'/' + name;
    item.name = name;
    item.fileSize = 10;
    item.kindDescription = u"ファイル"_s;
    return item;
}

// Two panes side by side in one window, each with an item view of the kind under test on its own folder.
template <class View>
class DropActivation : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ActivePaneRecorder dispatcher;
    QWidget window;
    View* first = nullptr;  // on /from, the drag's source
    View* second = nullptr; // on /to, the drop's target

    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        first = makeView(BrowserPaneID::primary(), u"/from"_s, {fileIn(u"/from"_s, u"one.txt"_s)});
        second = makeView(BrowserPaneID::secondary(), u"/to"_s, {});
        layout->addWidget(first);
        layout->addWidget(second);
        window.resize(1000, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    View* makeView(const BrowserPaneID& pane, const QString& folder, const QList<FileItem>& items) {
        auto* view = new View(scheduler, nullptr, sorvandel::testing::instantLazyServices());
        view->controller().setDispatcher(&dispatcher);
        FileItemViewInputs inputs;
        inputs.items = items;
        inputs.reloadRevision = 1;
        inputs.currentDirectory = folder;
        inputs.commands.pane = pane;
        view->setInputs(inputs);
        return view;
    }

    // The first view has the focus and its pane is active, as after the press that starts a drag; one.txt
    // is then dropped on the blank of the second view.
    void dragOneIntoTheSecondPane() {
        first->setFocus(Qt::MouseFocusReason);
        first->controller().activate();
        ASSERT_EQ(dispatcher.active, BrowserPaneID::primary());
        const QPoint blank(second->viewport()->width() / 2, second->viewport()->height() / 2);
        ASSERT_TRUE(sorvandel::testing::dropFiles(second->viewport(), {u"/from/one.txt"_s}, blank, {}));
        ASSERT_EQ(dispatcher.drops, 1);
        ASSERT_EQ(dispatcher.active, BrowserPaneID::secondary());
    }

    static void giveFocus(QWidget* view, Qt::FocusReason reason) {
        QFocusEvent focusIn(QEvent::FocusIn, reason);
        QApplication::sendEvent(view, &focusIn);
    }
};

using ViewKinds = ::testing::Types<FileTableView, FileIconView>;
TYPED_TEST_SUITE(DropActivation, ViewKinds);

} // namespace

// The window hands the focus back to the drag's source after the drop (it was active again once the drag
// let the pointer go, or a menu of the drop closed): the pane that took the drop stays active.
TYPED_TEST(DropActivation, TheFocusGivenBackToTheSourceAfterTheDropLeavesTheTargetPaneActive) {
    ASSERT_NO_FATAL_FAILURE(this->dragOneIntoTheSecondPane());
    EXPECT_TRUE(this->second->hasFocus()) << "the keyboard stayed with the source";
    for (const Qt::FocusReason reason :
         {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::OtherFocusReason}) {
        this->giveFocus(this->first, reason);
        EXPECT_EQ(this->dispatcher.active, BrowserPaneID::secondary()) << "focus reason " << int(reason);
    }
}

// A focus the user moves into the source's view afterwards makes its pane active again.
TYPED_TEST(DropActivation, AFocusTheUserMovesAfterTheDropActivatesItsPane) {
    for (const Qt::FocusReason reason :
         {Qt::MouseFocusReason, Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ShortcutFocusReason}) {
        SCOPED_TRACE(int(reason));
        this->dispatcher.drops = 0;
        ASSERT_NO_FATAL_FAILURE(this->dragOneIntoTheSecondPane());
        this->giveFocus(this->first, reason);
        EXPECT_EQ(this->dispatcher.active, BrowserPaneID::primary());
    }
}
