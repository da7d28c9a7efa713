#include "operations/FileDragDrop.h"
#include "operations/FileRightDragStarter.h"

#include "platform/PathCodec.h"
#include "support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QUrl>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QMimeData> uriList(const QByteArray& lines) {
    auto data = std::make_unique<QMimeData>();
    data->setData(u"text/uri-list"_s, lines);
    return data;
}

// Data as another program's clipboard or drag hands it over: the bytes as that program wrote them
// (QMimeData itself would parse "text/uri-list" into URLs first).
class ForeignMimeData final : public QMimeData {
public:
    explicit ForeignMimeData(QByteArray uriList)
        : m_uriList(std::move(uriList)) {}
    QStringList formats() const override { return {u"text/uri-list"_s}; }
    bool hasFormat(const QString& type) const override { return type == u"text/uri-list"_s; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        return type == u"text/uri-list"_s ? QVariant(m_uriList) : QVariant();
    }

private:
    QByteArray m_uriList;
};

} // namespace

TEST(FileDragDrop, ReadsLocalFilesOnceInOrder) {
    const auto data = uriList("# comment\r\nfile:///a/./b\r\nhttps://example.com/x\r\nfile:///a/b\r\n"
                              "file://localhost/c%20d/\r\nfile:///a/b/../e\n");
    EXPECT_EQ(FileDragDrop::URLs(data.get()), (QList<QString>{u"/a/b"_s, u"/c d"_s, u"/a/e"_s}));
    EXPECT_TRUE(FileDragDrop::URLs(uriList("https://example.com/\r\n").get()).isEmpty());
    EXPECT_TRUE(FileDragDrop::URLs(static_cast<const QMimeData*>(nullptr)).isEmpty());
}

TEST(FileDragDrop, RawPathBytesRoundTrip) {
    // A name that is not UTF-8 (Latin-1 "café") and one that is.
    const QString latin1 = PathCodec::decode(QByteArray("/tmp/caf\xe9"));
    const QString japanese = u"/tmp/書類 #1"_s;
    MemoryPasteboard pasteboard;
    const std::optional<int> count =
        FileDragDrop::write({latin1, PathCodec::fileUrlString(japanese)}, pasteboard);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, pasteboard.changeCount());
    EXPECT_EQ(pasteboard.mimeData()->data(u"text/uri-list"_s),
              QByteArray("file:///tmp/caf%E9\r\nfile:///tmp/%E6%9B%B8%E9%A1%9E%20%231\r\n"));
    EXPECT_EQ(FileDragDrop::URLs(pasteboard), (QList<QString>{latin1, japanese}));

    // Other programs may write the bytes unencoded, UTF-8 or not: they are read as the same paths.
    const ForeignMimeData raw(QByteArray("file:///tmp/caf\xe9\r\nfile:///tmp/") + u"書類"_s.toUtf8() +
                              "\r\n");
    EXPECT_EQ(FileDragDrop::URLs(&raw), (QList<QString>{latin1, u"/tmp/書類"_s}));
}

TEST(FileDragDrop, WritingNothingLocalLeavesThePasteboardAlone) {
    MemoryPasteboard pasteboard;
    ASSERT_TRUE(FileDragDrop::write({u"/x"_s}, pasteboard).has_value());
    const int before = pasteboard.changeCount();
    EXPECT_FALSE(FileDragDrop::write({u"https://example.com/a"_s, u"relative/b"_s}, pasteboard).has_value());
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(FileDragDrop::URLs(pasteboard), QList<QString>{u"/x"_s});
}

TEST(FileDragDrop, CutCarriesTheMarkersOfOtherFileManagers) {
    const auto copy = FileDragDrop::mimeData({u"/a"_s, u"/b"_s});
    EXPECT_EQ(copy->data(u"x-special/gnome-copied-files"_s), QByteArray("copy\nfile:///a\nfile:///b"));
    EXPECT_FALSE(copy->hasFormat(u"application/x-kde-cutselection"_s));
    const auto cut = FileDragDrop::mimeData({u"/a"_s}, true);
    EXPECT_EQ(cut->data(u"x-special/gnome-copied-files"_s), QByteArray("cut\nfile:///a"));
    EXPECT_EQ(cut->data(u"application/x-kde-cutselection"_s), QByteArray("1"));
}

// The lists are kept as the bytes written; whoever reads the data as URLs or adds a format of its own
// (the clipboard's record marker) still sees everything.
TEST(FileDragDrop, WrittenDataReadsAsURLsAndTakesFurtherFormats) {
    const auto data = FileDragDrop::mimeData({u"/tmp/a b"_s, u"/tmp/c"_s}, true);
    data->setData(u"application/x-marker"_s, "record");
    EXPECT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(u"/tmp/a b"_s), QUrl::fromLocalFile(u"/tmp/c"_s)}));
    EXPECT_EQ(data->formats(), (QStringList{u"text/uri-list"_s, u"x-special/gnome-copied-files"_s,
                                            u"application/x-kde-cutselection"_s, u"application/x-marker"_s}));
    EXPECT_EQ(data->data(u"application/x-marker"_s), QByteArray("record"));
    EXPECT_FALSE(data->hasFormat(u"text/plain"_s));
}

TEST(FileRightDragStarter, IconsFanOutFromThePoint) {
    EXPECT_TRUE(FileRightDragStarter::draggingItems({}, {}, QPointF(100, 100)).isEmpty());
    const auto items =
        FileRightDragStarter::draggingItems({u"/a"_s, u"/b"_s, u"/c"_s}, {}, QPointF(100, 100));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].frame, QRectF(84, 84, 32, 32));
    EXPECT_EQ(items[1].frame, QRectF(86, 82, 32, 32));
    EXPECT_EQ(items[2].frame, QRectF(88, 80, 32, 32));
    EXPECT_EQ(items[2].path, u"/c"_s);
}

// The system pasteboard on the offscreen platform, whose clipboard lives inside this process: our own
// writes are recognised, anyone else's write raises the counter even without a change announcement.
TEST(FileDragDrop, TheSystemPasteboardTellsItsOwnRecordFromAnyoneElses) {
    ASSERT_EQ(QGuiApplication::platformName(), u"offscreen"_s);
    Pasteboard& system = Pasteboard::general();
    const std::optional<int> written = FileDragDrop::write({u"/tmp/a b"_s}, system, true);
    ASSERT_TRUE(written);
    EXPECT_EQ(system.changeCount(), *written);
    EXPECT_EQ(FileDragDrop::URLs(system), QList<QString>{u"/tmp/a b"_s});
    EXPECT_TRUE(system.mimeData()->hasFormat(u"application/x-kde-cutselection"_s));
    EXPECT_EQ(system.changeCount(), *written); // reading changes nothing

    // Another writer, seen with the announcement blocked: the marker tells.
    {
        const QSignalBlocker quiet(QGuiApplication::clipboard());
        QGuiApplication::clipboard()->setText(u"elsewhere"_s);
    }
    EXPECT_GT(system.changeCount(), *written);
    const int afterOther = system.changeCount();
    EXPECT_EQ(system.changeCount(), afterOther);
    EXPECT_TRUE(FileDragDrop::URLs(system).isEmpty());

    system.clear();
    EXPECT_GT(system.changeCount(), afterOther);
    EXPECT_FALSE(system.mimeData() && system.mimeData()->hasFormat(u"text/uri-list"_s));
}
