#include "panels/PermanentPreviewPane.h"

#include "panels/PanelTestSupport.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "views/FileItemStyling.h"
#include "views/MiddleTruncatedLabel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

FileItem fileItem(const QString& path, std::optional<qint64> size = 2'500'000) {
    FileItem item;
    item.url = path;
    item.name = path.section(u'/', -1);
    item.kindDescription = u"テキスト"_s;
    item.fileSize = size;
    return item;
}

// Loaders that answer at once, except for the paths the test holds back until it releases them.
struct FakeLoaders {
    QMutex mutex;
    QStringList previewed;
    QStringList loaded;
    QSet<QString> held;
    QSemaphore gate;
    QSet<QString> heldPreviews;
    QSemaphore previewGate;

    PreviewPaneLoaders make() {
        PreviewPaneLoaders loaders;
        loaders.loadPreview = [this](const QString& path, QSize) {
            bool hold = false;
            {
                QMutexLocker lock(&mutex);
                previewed.append(path);
                hold = heldPreviews.contains(path);
            }
            if (hold)
                previewGate.acquire();
            QuickLookPreview preview;
            preview.path = path;
            if (path.endsWith(u"folder")) {
                // A plain folder icon: a white square.
                preview.kind = QuickLookPreview::Kind::Information;
                preview.image = QImage(64, 64, QImage::Format_ARGB32);
                preview.image.fill(Qt::white);
                return preview;
            }
            preview.kind = QuickLookPreview::Kind::Text;
            preview.text = u"内容 "_s + path;
            return preview;
        };
        loaders.loadItem = [this](const QString& path) -> std::optional<FileItem> {
            bool hold = false;
            {
                QMutexLocker lock(&mutex);
                loaded.append(path);
                hold = held.contains(path);
            }
            if (hold)
                gate.acquire();
            if (path.endsWith(u"gone"))
                return std::nullopt;
            FileItem item = fileItem(path);
            item.name = u"loaded "_s + item.name;
            return item;
        };
        return loaders;
    }
    QStringList loads() {
        QMutexLocker lock(&mutex);
        return loaded;
    }
    QStringList previews() {
        QMutexLocker lock(&mutex);
        return previewed;
    }
};

class PermanentPreviewPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane = std::make_unique<PermanentPreviewPane>([this] { ++tagRequests; }, fakes.make());
        pane->resize(280, 600);
        pane->show();
    }
    void TearDown() override {
        fakes.gate.release(16);
        fakes.previewGate.release(16);
        pane.reset();
        settle();
    }
    static void settle() {
        (void)waitUntil([] { return ThreadPools::userInitiated()->activeThreadCount() == 0; }, 100);
        QCoreApplication::sendPostedEvents();
    }
    QString placeholder() const { return pane->findChild<QLabel*>(u"previewPlaceholderTitle"_s)->text(); }
    // The progress indicator stands under the preview, the information block is hidden.
    bool showsProgress() const {
        return pane->findChild<QWidget*>(u"previewItemProgress"_s)->isVisible() &&
               !pane->findChild<QWidget*>(u"previewInformationScroll"_s)->isVisible();
    }
    QString shownName() const {
        auto* information = pane->information();
        return information ? information->findChild<QLabel*>(u"previewItemName"_s)->text() : QString();
    }

    FakeLoaders fakes;
    std::unique_ptr<PermanentPreviewPane> pane;
    int tagRequests = 0;
};

} // namespace

TEST(PreviewPaneRulesTest, TitlesValuesAndTheResolvedItem) {
    EXPECT_EQ(PermanentPreviewPane::placeholderTitle(0), u"項目を選択"_s);
    EXPECT_EQ(PermanentPreviewPane::placeholderTitle(12), u"12項目を選択中"_s);
    EXPECT_EQ(PermanentPreviewPane::accessibleValue(0, std::nullopt), u"項目が選択されていません"_s);
    EXPECT_EQ(PermanentPreviewPane::accessibleValue(1, u"/a/b.txt"_s), u"b.txt"_s);
    EXPECT_EQ(PermanentPreviewPane::accessibleValue(3, std::nullopt), u"3項目を選択中"_s);

    const FileItem listed = fileItem(u"/a/b.txt"_s);
    const FileItem other = fileItem(u"/a/c.txt"_s);
    EXPECT_EQ(PermanentPreviewPane::resolvedItem(u"/a/./x/../b.txt"_s, listed, other), listed);
    EXPECT_EQ(PermanentPreviewPane::resolvedItem(u"/a/c.txt"_s, listed, other), other);
    EXPECT_EQ(PermanentPreviewPane::resolvedItem(u"/a/d.txt"_s, listed, other), std::nullopt);

    FileItem folder = fileItem(u"/a"_s, std::nullopt);
    folder.isDirectory = true;
    folder.kindDescription = u"フォルダ"_s;
    EXPECT_EQ(PreviewInformationView::kindAndSize(folder), u"フォルダ"_s);
    EXPECT_EQ(PreviewInformationView::kindAndSize(fileItem(u"/x"_s, std::nullopt)), u"テキスト"_s);
    EXPECT_EQ(PreviewInformationView::kindAndSize(listed), u"テキスト – 2.5 MB"_s);
    // Sizes read as in the list and the status bar.
    EXPECT_EQ(PreviewInformationView::kindAndSize(fileItem(u"/x"_s, 14)), u"テキスト – 14.0 B"_s);
    EXPECT_EQ(PreviewInformationView::kindAndSize(fileItem(u"/x"_s, 1300)), u"テキスト – 1.3 KB"_s);
    EXPECT_EQ(PreviewInformationView::dateText(std::nullopt, QDateTime::currentDateTime()), u"--"_s);
}

TEST(PreviewPaneRulesTest, ALongNameTakesTwoLinesAndLosesItsMiddle) {
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& shown, int width) {
        const QStringList lines = shown.split(u'\n');
        return lines.size() <= 2 && std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                   return metrics.horizontalAdvance(line.trimmed()) <= width;
               });
    };
    EXPECT_EQ(MiddleTruncatedLabel::lines(u"報告書.txt"_s, font, 200, 2), u"報告書.txt"_s);
    EXPECT_EQ(MiddleTruncatedLabel::lines(u"報告書.txt"_s, font, 0, 2), u"報告書.txt"_s);

    // A name without spaces that needs two lines is broken between characters, nothing left out.
    const QString twoLines = QString(u"写真"_s).repeated(10) + u".jpg"_s;
    const int width = int(metrics.horizontalAdvance(twoLines) * 0.6);
    const QString broken = MiddleTruncatedLabel::lines(twoLines, font, width, 2);
    EXPECT_EQ(broken.count(u'\n'), 1) << broken.toStdString();
    EXPECT_EQ(QString(broken).remove(u'\n'), twoLines);
    EXPECT_TRUE(fits(broken, width));

    // A longer one keeps its beginning and its end (the extension) around "…"; a character outside the
    // basic plane is never split.
    const QString long_ = u"2024年度_"_s + QString(u"\U0001F600"_s).repeated(40) + u"_最終版.pdf"_s;
    const QString shortened = MiddleTruncatedLabel::lines(long_, font, 120, 2);
    EXPECT_TRUE(fits(shortened, 120)) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith(u"2024"_s)) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(u"版.pdf"_s)) << shortened.toStdString();
    EXPECT_EQ(shortened.count(u'…'), 1);
    const QString joined = QString(shortened).remove(u'\n');
    EXPECT_FALSE(joined.toUcs4().contains(0xFFFD)) << "a surrogate pair was split";
}

TEST_F(PermanentPreviewPaneTest, FollowsTheSelectionWithoutLoadingWhatTheOwnerSupplies) {
    EXPECT_EQ(placeholder(), u"項目を選択"_s);
    EXPECT_EQ(pane->accessibleDescription(), u"項目が選択されていません"_s);

    pane->setInputs(12, std::nullopt, std::nullopt);
    EXPECT_EQ(placeholder(), u"12項目を選択中"_s);
    EXPECT_EQ(pane->accessibleDescription(), u"12項目を選択中"_s);
    EXPECT_EQ(pane->itemLoadCount(), 0);

    // The owner's listed item shows at once; the preview comes from the loader.
    FileItem listed = fileItem(u"/f/a.txt"_s);
    listed.tags = {FinderTag{u"仕事"_s, FinderTagColor::red}, FinderTag{u"無色"_s, FinderTagColor::none}};
    pane->setInputs({u"/f/a.txt"_s}, listed);
    EXPECT_EQ(shownName(), u"a.txt"_s);
    EXPECT_EQ(pane->itemLoadCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return pane->shownPreview().has_value(); }));
    EXPECT_EQ(pane->shownPreview()->text, u"内容 /f/a.txt"_s);
    QStringList tags;
    for (QLabel* label : pane->information()->findChildren<QLabel*>(u"previewTagName"_s))
        tags.append(label->text());
    EXPECT_EQ(tags, (QStringList{u"仕事"_s, u"無色"_s}));
    auto* edit = pane->information()->findChild<QPushButton*>(u"previewEditTagsButton"_s);
    EXPECT_EQ(edit->text(), u"タグを編集…"_s);
    saveScreenshot(pane.get(), u"preview-pane"_s);
    edit->click();
    EXPECT_EQ(tagRequests, 1);

    // Without the owner's item the pane loads it, shows progress meanwhile, then the information.
    pane->setInputs({u"/f/b.txt"_s}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return pane->information() != nullptr; }));
    EXPECT_EQ(shownName(), u"loaded b.txt"_s);
    EXPECT_EQ(pane->information()->findChild<QPushButton*>(u"previewEditTagsButton"_s)->text(),
              u"タグを追加…"_s);
    EXPECT_EQ(fakes.loads(), QStringList{u"/f/b.txt"_s});

    // The owner's item for another path: no load, the progress indicator shows.
    pane->setInputs({u"/f/c.txt"_s}, fileItem(u"/f/d.txt"_s));
    EXPECT_EQ(pane->information(), nullptr);
    EXPECT_TRUE(showsProgress());
    EXPECT_EQ(pane->itemLoadCount(), 1);
    EXPECT_FALSE(pane->loadedItem().has_value());
}

// After information was shown, nothing or several items selected and then one item whose information
// is still loading: the progress indicator stands there, not the emptied information.
TEST_F(PermanentPreviewPaneTest, TheProgressIndicatorReturnsAfterAPlaceholder) {
    pane->setInputs({u"/f/a.txt"_s}, fileItem(u"/f/a.txt"_s));
    ASSERT_NE(pane->information(), nullptr);
    EXPECT_FALSE(showsProgress());
    fakes.held = {u"/f/slow.txt"_s, u"/f/slower.txt"_s};
    for (const QStringList& between : {QStringList{}, QStringList{u"/f/a.txt"_s, u"/f/b.txt"_s}}) {
        pane->setInputs(between, std::nullopt);
        pane->setInputs({between.isEmpty() ? u"/f/slow.txt"_s : u"/f/slower.txt"_s}, std::nullopt);
        EXPECT_EQ(pane->information(), nullptr);
        EXPECT_TRUE(showsProgress()) << between.size();
        pane->setInputs({u"/f/a.txt"_s}, fileItem(u"/f/a.txt"_s));
        EXPECT_FALSE(showsProgress());
    }
}

TEST_F(PermanentPreviewPaneTest, ALateLoadForAnEarlierSelectionIsNeverShown) {
    fakes.held = {u"/f/slow.txt"_s};
    pane->setInputs({u"/f/slow.txt"_s}, std::nullopt);
    pane->setInputs({u"/f/quick.txt"_s}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return pane->information() != nullptr; }));
    EXPECT_EQ(shownName(), u"loaded quick.txt"_s);
    fakes.gate.release();
    ASSERT_TRUE(waitUntil([&] { return ThreadPools::userInitiated()->activeThreadCount() == 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shownName(), u"loaded quick.txt"_s);
    EXPECT_EQ(pane->loadedItem()->url, u"/f/quick.txt"_s);

    // A file that cannot be read leaves the progress indicator.
    QSignalSpy loaded(pane.get(), &PermanentPreviewPane::itemLoaded);
    pane->setInputs({u"/f/gone"_s}, std::nullopt);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(pane->information(), nullptr);
}

// On a mount that stopped answering, going back and forth to an item whose loads hang starts no more
// loads of it: each would hold one more of the mount's few threads. When it answers, the item shows.
TEST_F(PermanentPreviewPaneTest, AnItemSelectedAgainWhileItsLoadsHangJoinsThem) {
    const QString slow = u"/f/slow.txt"_s;
    fakes.held = {slow};
    fakes.heldPreviews = {slow};
    pane->setInputs({slow}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return fakes.loads().contains(slow) && fakes.previews().contains(slow); }));
    for (int i = 0; i < 3; ++i) {
        pane->setInputs({u"/f/quick.txt"_s}, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return shownName() == u"loaded quick.txt"_s; }));
        pane->setInputs({slow}, std::nullopt);
    }
    EXPECT_EQ(fakes.loads().count(slow), 1);
    EXPECT_EQ(fakes.previews().count(slow), 1);
    EXPECT_EQ(pane->information(), nullptr);

    fakes.gate.release();
    fakes.previewGate.release();
    ASSERT_TRUE(waitUntil([&] { return shownName() == u"loaded slow.txt"_s && pane->shownPreview(); }));
    EXPECT_EQ(pane->shownPreview()->path, slow);
    EXPECT_EQ(fakes.loads().count(slow), 1);
    EXPECT_EQ(fakes.previews().count(slow), 1);
}

// The same name with other contents (written in place, or another file renamed over it on the same inode)
// is previewed again; a change the preview does not show (the last opening) makes no new one.
TEST_F(PermanentPreviewPaneTest, NewContentsUnderTheSameNameArePreviewedAgain) {
    FileItem listed = fileItem(u"/f/a.txt"_s);
    listed.modificationDate = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    pane->setInputs({u"/f/a.txt"_s}, listed);
    ASSERT_TRUE(waitUntil([&] { return fakes.previews().size() == 1 && pane->shownPreview(); }));

    listed.lastOpenedDate = QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC);
    pane->setInputs({u"/f/a.txt"_s}, listed);
    listed.modificationDate = listed.modificationDate->addMSecs(1);
    pane->setInputs({u"/f/a.txt"_s}, listed);
    ASSERT_TRUE(waitUntil([&] { return fakes.previews().size() == 2; }));
    // Changed again while its preview is still being made: the newer contents are read too.
    listed.fileSize = 12;
    pane->setInputs({u"/f/a.txt"_s}, listed);
    ASSERT_TRUE(waitUntil([&] { return fakes.previews().size() == 3 && pane->shownPreview(); }));
    settle();
    EXPECT_EQ(fakes.previews().size(), 3);
}

// A folder tagged red, or coloured by OneDrive, is drawn as the item views draw it, not as a plain folder.
TEST_F(PermanentPreviewPaneTest, AColouredFolderIsDrawnAsTheListDrawsIt) {
    FileItem tagged = fileItem(u"/f/tagged folder"_s, std::nullopt);
    tagged.isDirectory = true;
    tagged.tags = {FinderTag{u"赤"_s, FinderTagColor::red}};
    FileItem coloured = fileItem(u"/od/coloured folder"_s, std::nullopt);
    coloured.isDirectory = true;
    coloured.isInOneDrive = true;
    coloured.oneDriveFolderColor = OneDriveFolderColor::teal;
    const struct {
        FileItem item;
        QColor drawn;
    } cases[] = {
        {tagged, FileItemStyling::tagColor(FinderTagColor::red)},
        {coloured, FileItemStyling::oneDriveColor(OneDriveFolderColor::teal)},
    };
    for (const auto& c : cases) {
        pane->setInputs({c.item.url}, c.item);
        ASSERT_TRUE(
            waitUntil([&] { return pane->shownPreview() && pane->shownPreview()->path == c.item.url; }));
        const QImage icon = pane->findChild<QLabel*>(u"previewIcon"_s)->pixmap().toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb(), c.drawn.rgb())
            << c.item.url.toStdString();
    }
    // Without an item the plain icon stays as it is.
    const QImage plain(8, 8, QImage::Format_ARGB32);
    EXPECT_EQ(QuickLookPreview::iconFor(plain, std::nullopt, OneDriveDefaultFolderAppearance::oneDrive),
              plain);
}
