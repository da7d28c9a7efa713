#include "views/FileInfoView.h"

#include "support/ScreenshotFolder.h"
#include "views/MiddleTruncatedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

FileInfoSnapshot snapshot(QList<QString> urls) {
    FileInfoSnapshot s;
    s.urls = urls;
    s.id.urls = urls;
    s.itemCount = urls.size();
    s.title = urls.size() == 1 ? u"report.txt"_s : QString::number(urls.size()) + u"項目"_s;
    s.kindDescription = urls.size() == 1 ? u"テキスト"_s : u"複数の項目"_s;
    return s;
}

struct IconRequests {
    QStringList paths;
    FileInfoView::IconLoader loader() {
        return [this](const QString& path, bool, QSizeF size, std::function<void(const FileIconImage&)>) {
            paths.append(path);
            QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return FileIconLoad{{image, size}, nullptr};
        };
    }
};

TEST(FileInfoViewTest, RowsAppearOnlyWithTheirValues) {
    const QDateTime created(QDate(2024, 3, 5), QTime(9, 5, 7), QTimeZone::systemTimeZone());
    struct Case {
        FileInfoSnapshot snapshot;
        QList<std::pair<QString, QString>> rows;
    };
    FileInfoSnapshot one = snapshot({u"/d/report.txt"_s});
    one.totalFileSize = 1536;
    one.locationURL = u"/d"_s;
    one.creationDate = created;
    FileInfoSnapshot several = snapshot({u"/d/a"_s, u"/e/b"_s});
    several.locationURL = u"/"_s;
    several.modificationDate = created;
    const Case cases[] = {
        {one,
         {{u"種類"_s, u"テキスト"_s},
          {u"サイズ"_s, u"1.5 KB"_s},
          {u"場所"_s, u"/d"_s},
          {u"作成日"_s, u"2024年3月5日 9:05:07"_s}}},
        {several,
         {{u"項目数"_s, u"2"_s},
          {u"種類"_s, u"複数の項目"_s},
          {u"サイズ"_s, u"--"_s},
          {u"場所"_s, u"/"_s},
          {u"変更日"_s, u"2024年3月5日 9:05:07"_s}}},
    };
    IconRequests icons;
    for (const Case& c : cases)
        EXPECT_EQ(FileInfoView(c.snapshot, icons.loader()).rows(), c.rows);
    // Only one item has an icon of its own; several show the symbol of two sheets.
    EXPECT_EQ(icons.paths, QStringList{u"/d/report.txt"_s});
}

// The size row reads as the list's size column and the status bar do (FileTableValueFormatter).
TEST(FileInfoViewTest, TheSizeReadsAsInTheItemViews) {
    const std::pair<qint64, QString> cases[] = {
        {14, u"14.0 B"_s}, {1300, u"1.3 KB"_s}, {999949, u"999.9 KB"_s}, {2340000000, u"2.3 GB"_s}};
    for (const auto& [bytes, text] : cases) {
        FileInfoSnapshot sized = snapshot({u"/d/a"_s});
        sized.totalFileSize = bytes;
        EXPECT_TRUE(FileInfoView(sized, IconRequests().loader()).rows().contains({u"サイズ"_s, text}))
            << bytes;
    }
}

TEST(FileInfoViewTest, RevealLeavesThePanelOpenAndReturnClosesIt) {
    QList<QList<QString>> revealed;
    FileInfoView panel(snapshot({u"/d/a"_s, u"/d/b"_s}), IconRequests().loader());
    QObject::connect(&panel, &FileInfoView::revealRequested,
                     [&](const QList<QString>& urls) { revealed.append(urls); });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy finished(&panel, &QDialog::finished);
    auto* reveal = panel.findChild<QPushButton*>(u"revealInFinderButton"_s);
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    EXPECT_EQ(revealed, (QList<QList<QString>>{{u"/d/a"_s, u"/d/b"_s}}));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(finished.count(), 0);
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(revealed.size(), 1);
    // Values can be selected and copied.
    const QList<QLabel*> values = panel.findChildren<QLabel*>(u"fileInfoValue"_s);
    ASSERT_FALSE(values.isEmpty());
    for (QLabel* value : values)
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// A long kind, a deep location and full dates at the panel's fixed width: each value is shown whole where
// two lines of its column hold it, else cut in the middle with the whole value as its tooltip; no value
// runs past its column or below its own height.
TEST(FileInfoViewTest, ValuesShowWholeOrCutInTheMiddleWithinThePanel) {
    const QDateTime created(QDate(2026, 12, 15), QTime(20, 30, 9), QTimeZone::systemTimeZone());
    QString deep = u"/home/someone"_s;
    for (int level = 0; level < 12; ++level)
        deep += u"/フォルダ"_s + QString::number(level) + u"_documents"_s;
    FileInfoSnapshot plain = snapshot({deep + u"/メモ.txt"_s});
    plain.title = u"メモ.txt"_s;
    plain.kindDescription = u"平文テキストドキュメント"_s;
    plain.totalFileSize = 12;
    plain.locationURL = deep;
    plain.creationDate = created;
    plain.modificationDate = created;
    FileInfoView panel(plain, IconRequests().loader());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    EXPECT_EQ(panel.width(), 460);
    auto* grid = panel.findChild<QWidget*>(u"fileInfoGrid"_s);
    ASSERT_NE(grid, nullptr);
    QStringList shown;
    for (auto* value : grid->findChildren<MiddleTruncatedLabel*>(u"fileInfoValue"_s)) {
        SCOPED_TRACE(value->fullText().toStdString());
        EXPECT_LE(value->geometry().right(), grid->contentsRect().right());
        const QRect needed = value->fontMetrics().boundingRect(
            QRect(0, 0, value->contentsRect().width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop, value->text());
        EXPECT_LE(needed.width(), value->contentsRect().width());
        EXPECT_LE(needed.height(), value->contentsRect().height());
        EXPECT_LE(value->text().count(u'\n'), 1);
        // A value cut in the middle shows one ellipsis and keeps its whole text as the tooltip.
        EXPECT_TRUE(!value->isCut() || value->toolTip() == value->fullText()) << value->text().toStdString();
        EXPECT_TRUE(!value->isCut() || value->text().count(u'…') == 1) << value->text().toStdString();
        shown.append(value->isCut() ? value->text() : QString(value->text()).remove(u'\n'));
    }
    const QString date = FileInfoView::dateText(created);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{u"平文テキストドキュメント"_s, u"12.0 B"_s}));
    EXPECT_EQ(shown.mid(3), (QStringList{date, date}));
    // The location is longer than two lines: its beginning and its last folder stay.
    EXPECT_TRUE(shown[2].startsWith(u"/home/someone/"_s)) << shown[2].toStdString();
    EXPECT_TRUE(QString(shown[2]).remove(u'\n').endsWith(u"フォルダ11_documents"_s))
        << shown[2].toStdString();

    sorvandel::test::ScreenshotFolder().save(&panel, u"file-info-panel.png"_s);
}

} // namespace
