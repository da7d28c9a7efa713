#include "panels/QuickLookPreviewWindow.h"
#include "PanelTestSupport.h"
#include "files/QuickLookController.h"
#include "panels/PreviewPanelDriver.h"
#include "support/TempTree.h"

#include "platform/PathCodec.h"
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

class QuickLookPreviewWindowTest : public ::testing::Test {
protected:
    TempTree tree{{u"folder/"_s}};
    std::shared_ptr<PreviewPanelDriver> driver = std::make_shared<PreviewPanelDriver>();
    QWidget browser;
    QuickLookController controller{driver,
                                   [this] { return WidgetQuickLookSourceWindow::forWindow(&browser); }};

    void SetUp() override {
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        QPainter(&photo).fillRect(200, 150, 400, 300, QColor(250, 200, 40));
        ASSERT_TRUE(photo.save(tree.path(u"写真.png"_s), "PNG"));
        tree.write(u"メモ.txt"_s, u"こんにちは\nsecond line\n"_s.toUtf8());
        tree.write(u"data.bin"_s, QByteArray(3000, '\x01'));
        browser.resize(300, 200);
        browser.show();
    }

    // Toggles the panel for the items and waits until the look at them has answered.
    void toggle(const QStringList& items) {
        controller.toggle(items);
        (void)QTest::qWaitFor([&] { return !controller.isLooking(); }, 30000);
    }
    // Toggles the panel open for the items and waits for the first preview.
    QuickLookPreviewWindow* open(const QStringList& items) {
        toggle(items);
        QuickLookPreviewWindow* window = driver->window();
        if (window)
            (void)QTest::qWaitFor([&] { return window->currentPreview().has_value(); }, 10000);
        return window;
    }
};

TEST_F(QuickLookPreviewWindowTest, ShowsAnImageFittedToTheWindowThenStepsToText) {
    QuickLookPreviewWindow* window = open({tree.path(u"写真.png"_s), tree.path(u"メモ.txt"_s)});
    ASSERT_TRUE(window && window->currentPreview());
    EXPECT_TRUE(driver->isVisible());
    EXPECT_TRUE(controller.isVisible(WidgetQuickLookSourceWindow::forWindow(&browser)));
    EXPECT_TRUE(driver->isPanel(window));
    EXPECT_EQ(window->currentPreview()->kind, QuickLookPreview::Kind::Image);
    EXPECT_EQ(window->findChild<QLabel*>(u"quickLookCounter"_s)->text(), u"1 / 2"_s);
    const QPixmap shown = window->findChild<QLabel*>(u"quickLookImage"_s)->pixmap();
    EXPECT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), window->width());
    saveScreenshot(window, u"quicklook-image"_s);

    QSignalSpy shownSpy(window, &QuickLookPreviewWindow::previewShown);
    QTest::keyClick(window, Qt::Key_Right);
    ASSERT_TRUE(shownSpy.wait(10000));
    EXPECT_EQ(window->currentPreview()->kind, QuickLookPreview::Kind::Text);
    EXPECT_EQ(window->findChild<QPlainTextEdit*>(u"quickLookText"_s)->toPlainText(),
              u"こんにちは\nsecond line\n"_s);
    saveScreenshot(window, u"quicklook-text"_s);

    toggle({tree.path(u"写真.png"_s)});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QuickLookPreviewWindowTest, OtherItemsShowTheLargeIconWithTheirInformation) {
    QuickLookPreviewWindow* window = open({tree.path(u"data.bin"_s)});
    ASSERT_TRUE(window && window->currentPreview());
    EXPECT_EQ(window->currentPreview()->kind, QuickLookPreview::Kind::Information);
    const QString information = window->findChild<QLabel*>(u"quickLookInformation"_s)->text();
    EXPECT_TRUE(information.contains(u"data.bin"_s));
    EXPECT_TRUE(information.contains(u"種類"_s));
    EXPECT_TRUE(information.contains(u"サイズ"_s));
    // The size reads as in the list and the status bar.
    EXPECT_TRUE(information.contains(u"3.0 KB"_s)) << information.toStdString();
    EXPECT_FALSE(window->findChild<QLabel*>(u"quickLookIcon"_s)->pixmap().isNull());
    saveScreenshot(window, u"quicklook-information"_s);

    QSignalSpy shownSpy(window, &QuickLookPreviewWindow::previewShown);
    controller.updateIfVisible({tree.path(u"folder"_s)});
    ASSERT_TRUE(shownSpy.wait(10000));
    EXPECT_EQ(window->currentPreview()->kindDescription, u"フォルダ"_s);
    // The folder as a listing reads it, for its icon to take its colour as the item views draw it.
    ASSERT_TRUE(window->currentPreview()->item.has_value());
    EXPECT_TRUE(window->currentPreview()->item->isDirectory);
    controller.updateIfVisible({});
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller.previewURLs().isEmpty());
}

// The panel belongs to the window that was active when it was first shown and ends with it, not with the
// shared controller, which lives until the application object itself goes.
TEST_F(QuickLookPreviewWindowTest, ThePanelEndsWithTheWindowThatOpenedIt) {
    auto opener = std::make_unique<QWidget>();
    opener->resize(300, 200);
    opener->show();
    opener->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(opener.get()));
    const QPointer<QuickLookPreviewWindow> panel = open({tree.path(u"メモ.txt"_s)});
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->parentWidget(), opener.get());
    toggle({tree.path(u"メモ.txt"_s)});
    ASSERT_FALSE(driver->isVisible());

    opener.reset();
    EXPECT_TRUE(panel.isNull());
    EXPECT_FALSE(driver->isVisible());
    // The next presentation makes a panel again.
    EXPECT_TRUE(open({tree.path(u"メモ.txt"_s)}));
    EXPECT_TRUE(driver->isVisible());
}

TEST(QuickLookPreview, TextStopsAtTheLimitWithoutBreakingACharacter) {
    TempTree tree;
    // "あ" is three bytes: the limit falls inside one of them. Lines of 100 characters, 301 bytes.
    QByteArray text;
    while (text.size() < QuickLookPreview::textLimitBytes + 10)
        text += QByteArray("あ").repeated(100) + '\n';
    tree.write(u"long.txt"_s, text);
    const QuickLookPreview preview = QuickLookPreview::load(tree.path(u"long.txt"_s), {100, 100});
    EXPECT_EQ(preview.kind, QuickLookPreview::Kind::Text);
    EXPECT_TRUE(preview.isTruncated);
    const qint64 whole = QuickLookPreview::textLimitBytes / 301 * 301;
    const qint64 partial = QuickLookPreview::textLimitBytes - whole;
    EXPECT_EQ(preview.text.size(), whole / 301 * 101 + partial / 3);
    EXPECT_TRUE(QString::fromUtf8(text).startsWith(preview.text));
    EXPECT_FALSE(preview.text.contains(QChar::ReplacementCharacter));
}

TEST(QuickLookPreview, ALongLineIsCutSoThatTheTextViewNeverLaysItOutWhole) {
    const qsizetype limit = QuickLookPreview::lineLimitCharacters;
    const QString exact(limit, u'a');
    const QString face = u"\U0001F600"_s;
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    const QList<Case> cases = {
        {"short lines", u"one\ntwo\n"_s, u"one\ntwo\n"_s},
        {"a line at the limit", exact + u"\nb"_s, exact + u"\nb"_s},
        {"a line over it", exact + u"bc\nd"_s, exact + u"…\nd"_s},
        {"the last line over it", u"x\n"_s + exact + u"b"_s, u"x\n"_s + exact + u"…"_s},
        {"a pair across the cut", QString(limit - 1, u'a') + face + u"z"_s,
         QString(limit - 1, u'a') + u"…"_s},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickLookPreview::shortenedLines(c.text), c.shown) << c.name;

    // A quarter megabyte on one line comes out as one cut line.
    TempTree tree;
    tree.write(u"minified.json.txt"_s, QByteArray(int(QuickLookPreview::textLimitBytes) + 10, 'x'));
    const QuickLookPreview preview = QuickLookPreview::load(tree.path(u"minified.json.txt"_s), {100, 100});
    EXPECT_EQ(preview.kind, QuickLookPreview::Kind::Text);
    EXPECT_EQ(preview.text, QString(limit, u'x') + u"…"_s);
    EXPECT_TRUE(preview.isTruncated);
}

// Names are bytes: a file whose name is not UTF-8 (and a look-alike whose name is what the byte would
// wrongly decode to) must show its own contents.
TEST(QuickLookPreview, TextOfAFileWhoseNameIsNotUTF8) {
    TempTree tree;
    const QString own = PathCodec::decode(PathCodec::encode(tree.root()) + "/note\xff.txt");
    tree.write(u"note\uFFFD.txt"_s, "look-alike");
    const int fd = ::open(PathCodec::encode(own).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "own text", 8), 8);
    ::close(fd);
    const QuickLookPreview preview = QuickLookPreview::load(own, {100, 100});
    EXPECT_EQ(preview.kind, QuickLookPreview::Kind::Text);
    EXPECT_EQ(preview.text, u"own text"_s);
}
