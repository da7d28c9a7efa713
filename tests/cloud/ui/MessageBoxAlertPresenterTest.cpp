/*
 * Runs real modal message boxes and answers them from within. present() blocks until its box
 * closes, so each test first calls whenShown(), whose timer fires in the box's own event loop and
 * reads, clicks or types there.
 */
#include "cloud/ui/MessageBoxAlertPresenter.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Acts on the message box once it is shown, polling the event loop that its modal run spins.
void whenShown(std::function<void(QMessageBox&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    // The lambda keeps its own copies of poll and act, because whenShown() has returned by the
    // time the timer fires.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before act runs, so one whenShown() acts on one box only.
        poll->stop();
        poll->deleteLater();
        act(*box);
    });
    poll->start();
}

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts.append(button->text());
    return texts;
}

} // namespace

TEST(MessageBoxAlertPresenter, ShowsTheTextsAndAnswersTheChosenButton) {
    QString text, informative, defaultButton, escapeButton;
    QStringList buttons;
    whenShown([&](QMessageBox& box) {
        text = box.text();
        informative = box.informativeText();
        buttons = buttonTexts(box);
        defaultButton = box.defaultButton()->text();
        escapeButton = box.escapeButton()->text();
        // The layout decides the order of buttons(), so the button is found by its text.
        box.buttons().at(buttons.indexOf(u"Finder準拠で開く"_s))->click();
    });
    const int answer = MessageBoxAlertPresenter::shared().present(
        {u"開けませんでした"_s, u"詳しい説明"_s, {u"キャンセル"_s, u"Finder準拠で開く"_s}});
    // The answer is the index in the list passed in: キャンセル is 0, Finder準拠で開く is 1.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(text, u"開けませんでした"_s);
    EXPECT_EQ(informative, u"詳しい説明"_s);
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(u"キャンセル"_s));
    EXPECT_EQ(defaultButton, u"キャンセル"_s);
    EXPECT_EQ(escapeButton, u"キャンセル"_s);
}

TEST(MessageBoxAlertPresenter, ASingleDefaultButtonClosesWithEscape) {
    whenShown([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(MessageBoxAlertPresenter::shared().present({u"ブラウザを開けませんでした"_s, u"説明"_s, {}}),
              0);
}
