/*
 * Tests the icon cache, the loader that fills it and the image decoder beneath that loader. The
 * cache tests replace the loader with small functions, some held by a gate, so that sharing and
 * cancelling can be watched while a load is still unfinished. A cache call returns at once with an
 * image and, on a miss, a request handle; the completion runs later, so the tests wait for it
 * before reading what was delivered. The loader tests use real files in a temporary tree and count
 * decodes to tell thumbnails from theme icons. Icon sizes are asked in points and rendered at two
 * pixels per point, whereas the decoder's box is in pixels.
 */
#include "files/SharedFileIconCache.h"
#include "files/FileIconLoader.h"
#include "files/FileItemReader.h"
#include "support/PalettePicture.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include "platform/PathCodec.h"
#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds loads until opened.
class Gate {
public:
    // The predicate is tested under the lock, so a load that arrives after open() passes at once
    // instead of waiting for a notification that has already gone by. Nothing closes the gate
    // again, so later loads in the same test pass too.
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }
    void open() {
        // The flag has to change under the mutex that wait() holds while testing it. Otherwise the
        // notification could fall between that test and the sleep, and the load would hang.
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The size is in pixels, so answering a request for 16 × 16 points takes a picture of 32 × 32.
QByteArray png(QSize size, QColor color = Qt::red) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return FileIconLoader::pngData(image).value();
}

// A loader that counts its calls per path and answers a PNG of twice the size, optionally held by a gate.
struct CountingLoader {
    // The mutex and the counts sit behind shared pointers because loader() copies the whole struct
    // into its lambda. The copy inside the cache and the object in the test then update and read
    // the same counts.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QHash<QString, int>> calls = std::make_shared<QHash<QString, int>>();
    std::shared_ptr<Gate> gate;

    // The lambda takes the gate pointer as it is at this moment, so a test has to set gate before
    // it calls loader().
    SharedFileIconCache::Loader loader() const {
        return [*this](const QString& path, int width, int height) -> std::optional<QByteArray> {
            {
                // The lock ends before the gate is waited for. Held any longer, it would block
                // count() and the other loads for as long as the gate stays closed. A load held at
                // the gate has already been counted.
                const std::lock_guard lock(*mutex);
                ++(*calls)[path];
            }
            if (gate)
                gate->wait();
            return png(FileIconLoader::bitmapSize(width, height));
        };
    }
    // A path that was not loaded gives 0, and value() adds no entry for it.
    int count(const QString& path) const {
        const std::lock_guard lock(*mutex);
        return calls->value(path);
    }
};

// Records what a completion receives. The callback points back to this object, so the object must
// stay in place and outlive any load that may still call it.
struct Delivery {
    int calls = 0;
    FileIconImage image;
    SharedFileIconCache::Completion completion() {
        return [this](const FileIconImage& delivered) {
            ++calls;
            image = delivered;
        };
    }
};

} // namespace

// The key joins path, folder flag, revision, size and trimming with '#'. The revision is written
// as seconds since the start of 2001 in UTC, with at least one decimal: 1500 ms becomes 1.5 and a
// day becomes 86400.0. A missing revision is written as 0.0.
TEST(SharedFileIconCache, KeyTextNamesEveryPartOfTheKey) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    struct Case {
        QString path;
        bool isDirectory;
        std::optional<QDateTime> revision;
        bool trims;
        QString expected;
    };
    const Case cases[] = {
        {u"/tmp/a.png"_s, false, std::nullopt, true, u"/tmp/a.png#false#0.0#32x32#trim=true"_s},
        {u"/tmp/d"_s, true, reference.addMSecs(1500), false, u"/tmp/d#true#1.5#32x32#trim=false"_s},
        {u"/tmp/d"_s, true, reference.addSecs(86400), false, u"/tmp/d#true#86400.0#32x32#trim=false"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedFileIconCache::cacheKeyString(c.path, c.isDirectory, c.revision, 32, 32, c.trims),
                  c.expected);
}

// A miss returns a placeholder together with a request, and a hit returns the finished image
// without a request. The completion of a hit is not called, so callers have to use the returned
// image.
TEST(SharedFileIconCache, ACachedKeyAnswersAtOnceWithoutCallingBack) {
    CountingLoader loader;
    SharedFileIconCache cache(10, 1 << 24, 2, loader.loader());
    Delivery first, second;
    const FileIconLoad pending =
        cache.icon(u"/x/a.txt"_s, false, std::nullopt, {31.9, 31.9}, false, first.completion());
    ASSERT_TRUE(pending.request);
    EXPECT_EQ(pending.image.size, QSizeF(31.9, 31.9)); // the placeholder keeps the asked size
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    EXPECT_EQ(first.image.bitmap.size(), QSize(62, 62)); // the key truncates to 31 × 31 points
    EXPECT_EQ(first.image.size, QSizeF(31, 31));

    // This has to meet the same key although the call differs: "/x/./a.txt" is normalised to
    // "/x/a.txt", and 31.2 and 31.7 both truncate to 31.
    const FileIconLoad hit =
        cache.icon(u"/x/./a.txt"_s, false, std::nullopt, {31.2, 31.7}, false, second.completion());
    EXPECT_FALSE(hit.request);
    // Equal cacheKey values mean that both hold the same image data, not merely equal pixels.
    EXPECT_EQ(hit.image.bitmap.cacheKey(), first.image.bitmap.cacheKey());
    // Gives a completion that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(loader.count(u"/x/a.txt"_s), 1);
}

TEST(SharedFileIconCache, RequestsForOneKeyShareOneLoadAndOneImage) {
    CountingLoader loader;
    // The closed gate keeps the first load unfinished until the second request has been made, so
    // the second has to join a pending load and cannot be answered from the cache.
    loader.gate = std::make_shared<Gate>();
    SharedFileIconCache cache(10, 1 << 24, 2, loader.loader());
    Delivery a, b;
    const auto first = cache.icon(u"/x/a"_s, false, std::nullopt, {16, 16}, false, a.completion());
    const auto second = cache.icon(u"/x/a"_s, false, std::nullopt, {16, 16}, false, b.completion());
    loader.gate->open();
    ASSERT_TRUE(waitUntil([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_EQ(a.image.bitmap.cacheKey(), b.image.bitmap.cacheKey());
    EXPECT_EQ(loader.count(u"/x/a"_s), 1);
}

// With one load slot, "/x/a" occupies it at the gate while "/x/b" and "/x/c" wait behind it. That
// makes it certain that the cancelled loads had not started.
TEST(SharedFileIconCache, WithdrawingRequestsServesTheRestAndCancelsUnstartedLoads) {
    CountingLoader loader;
    loader.gate = std::make_shared<Gate>();
    SharedFileIconCache cache(10, 1 << 24, 1, loader.loader()); // one load at a time: "/x/b" waits
    Delivery blocker, kept, dropped, late;
    // The returned handle is dropped at once, yet blocker is still expected to be called: letting
    // go of a request does not withdraw it, cancel() does.
    cache.icon(u"/x/a"_s, false, std::nullopt, {16, 16}, false, blocker.completion());
    const auto keptLoad = cache.icon(u"/x/b"_s, false, std::nullopt, {16, 16}, false, kept.completion());
    const auto droppedLoad =
        cache.icon(u"/x/b"_s, false, std::nullopt, {16, 16}, false, dropped.completion());
    droppedLoad.request->cancel();
    // If this counted as another withdrawal, it could use up the place of kept, which waits for
    // the same key.
    droppedLoad.request->cancel(); // a second cancel does nothing

    const auto c1 = cache.icon(u"/x/c"_s, false, std::nullopt, {16, 16}, false, dropped.completion());
    const auto c2 = cache.icon(u"/x/c"_s, false, std::nullopt, {16, 16}, false, dropped.completion());
    c1.request->cancel();
    // The first cancel leaves one request waiting for "/x/c"; this one removes the last, and the
    // key must stop being pending even though the gate is still closed.
    c2.request->cancel();
    const QString cKey = SharedFileIconCache::cacheKeyString(u"/x/c"_s, false, std::nullopt, 16, 16, false);
    EXPECT_FALSE(cache.isPending(cKey));

    loader.gate->open();
    ASSERT_TRUE(waitUntil([&] { return kept.calls == 1 && blocker.calls == 1; }));
    // A withdrawn key can be asked for again and starts afresh. The count of 1 below therefore
    // belongs to this load, since a run of the cancelled one would make it 2.
    const auto again = cache.icon(u"/x/c"_s, false, std::nullopt, {16, 16}, false, late.completion());
    ASSERT_TRUE(again.request);
    ASSERT_TRUE(waitUntil([&] { return late.calls == 1; }));
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(loader.count(u"/x/c"_s), 1); // the withdrawn load never ran
    EXPECT_EQ(loader.count(u"/x/b"_s), 1);
}

// Two kinds of failure are told apart. No data at all leaves the key uncached, so a later request
// tries again, while data that cannot be decoded is remembered along with its placeholder and is
// not loaded again.
TEST(SharedFileIconCache, FailedLoadsDeliverThePlaceholderAndOnlyUndecodableDataIsCached) {
    std::atomic<int> calls = 0;
    SharedFileIconCache cache(10, 1 << 24, 2,
                              [&](const QString& path, int, int) -> std::optional<QByteArray> {
                                  ++calls;
                                  if (path.endsWith(u"garbage"_s))
                                      return QByteArray("not an image");
                                  return std::nullopt;
                              });
    for (const QString& path : {u"/x/none"_s, u"/x/garbage"_s}) {
        Delivery delivery;
        cache.icon(path, true, std::nullopt, {20, 10}, false, delivery.completion());
        ASSERT_TRUE(waitUntil([&] { return delivery.calls == 1; }));
        // Failure still gives something to draw: a bitmap that is not null, at the full 20 × 10
        // points asked for.
        EXPECT_FALSE(delivery.image.bitmap.isNull());
        EXPECT_EQ(delivery.image.size, QSizeF(20, 10));
    }
    Delivery unused;
    // Whether a request comes back shows whether the cache started a new load or answered from
    // memory.
    EXPECT_TRUE(cache.icon(u"/x/none"_s, true, std::nullopt, {20, 10}, false, unused.completion()).request);
    EXPECT_FALSE(
        cache.icon(u"/x/garbage"_s, true, std::nullopt, {20, 10}, false, unused.completion()).request);
}

TEST(SharedFileIconCache, ImagesAreSizedByAspectFitAndEvictedWithinTheLimits) {
    // Twice 32 × 32 pixels at 4 bytes: each image costs 16384; the cost limit holds two of them.
    SharedFileIconCache cache(3, 2 * 16384, 2, [](const QString&, int, int) { return png({64, 32}); });
    // The cost follows the frame asked for and not the picture: 64 × 64 × 4 = 16384, although the
    // 64 × 32 PNG has only 8192 bytes of pixels. Three images would pass the count limit of 3, so
    // it is the cost limit that evicts.
    Delivery delivery;
    for (const QString& path : {u"/x/1"_s, u"/x/2"_s, u"/x/3"_s}) {
        // Without the reset, the wait below would succeed at once from the previous round's
        // delivery.
        delivery.calls = 0;
        cache.icon(path, false, std::nullopt, {32, 32}, false, delivery.completion());
        ASSERT_TRUE(waitUntil([&] { return delivery.calls == 1; }));
        // 64 × 32 pixels fitted into 32 × 32 points keep their 2:1 shape, which gives 32 × 16.
        EXPECT_EQ(delivery.image.size, QSizeF(32, 16));
    }
    EXPECT_EQ(cache.cachedCount(), 2);
    EXPECT_EQ(cache.totalCost(), 2 * 16384);
    // The oldest image made room for the third, so "/x/1" needs a new load and "/x/3" is still
    // there.
    EXPECT_TRUE(cache.icon(u"/x/1"_s, false, std::nullopt, {32, 32}, false, delivery.completion()).request);
    EXPECT_FALSE(cache.icon(u"/x/3"_s, false, std::nullopt, {32, 32}, false, delivery.completion()).request);
}

TEST(SharedFileIconCache, TrimmingFitsTheVisiblePartIntoTheFrame) {
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the drawing is finished before the canvas
    // is encoded.
    QPainter(&canvas).fillRect(10, 20, 10, 10, Qt::blue);
    const std::optional<QByteArray> trimmed =
        FileIconLoader::removingTransparentPadding(FileIconLoader::pngData(canvas).value(), 32, 32);
    ASSERT_TRUE(trimmed);
    const QImage result = QImage::fromData(*trimmed).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(result.size(), QSize(64, 64));
    // The 10 × 10 square is enlarged to nearly fill the 64 × 64 pixels. Pixels 1 and 62 must still
    // be clear and pixels 3 and 60 solid blue, which allows a narrow transparent margin of about
    // two pixels on each side.
    EXPECT_EQ(qAlpha(result.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(result.pixel(62, 62)), 0);
    EXPECT_EQ(result.pixel(3, 3), QColor(Qt::blue).rgba());
    EXPECT_EQ(result.pixel(60, 60), QColor(Qt::blue).rgba());

    // A fully transparent picture has no visible part to fit and comes back byte for byte, whereas
    // data that is no picture gives no result.
    QImage empty(64, 64, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    const QByteArray emptyData = FileIconLoader::pngData(empty).value();
    EXPECT_EQ(FileIconLoader::removingTransparentPadding(emptyData, 32, 32), emptyData);
    EXPECT_EQ(FileIconLoader::removingTransparentPadding("garbage", 32, 32), std::nullopt);
}

class FileIconLoaderTest : public ::testing::Test {
protected:
    // Names that end in a slash become folders, the others files.
    TempTree tree{{u"folder/"_s, u"Tool.app/"_s, u"README"_s, u"notes.txt"_s}};
    std::atomic<int> decodes = 0;

    // Wraps the given decode function so that calls are counted before it runs; failing and
    // hanging decodes count as well. The counter is atomic because a decode can outlast the call
    // that started it.
    FileIconLoader loaderWith(ScaledImageDecoder::DecodeFunction decode,
                              std::chrono::milliseconds limit = 10s) {
        ImageDecodeLimits limits;
        limits.timeLimit = limit;
        return FileIconLoader(ScaledImageDecoder(limits, [this, decode](const QString& path, QSize box) {
            ++decodes;
            return decode(path, box);
        }));
    }
    // Missing data gives an invalid size and undecodable data an empty one, so neither can match a
    // size that a test expects.
    static QSize decodedSize(const std::optional<QByteArray>& data) {
        return data ? QImage::fromData(*data).size() : QSize();
    }
};

TEST_F(FileIconLoaderTest, ThemeIconsFollowTheKindOfItem) {
    EXPECT_EQ(FileIconLoader::iconNames(tree.path(u"folder"_s)), QStringList{u"folder"_s});
    EXPECT_EQ(FileIconLoader::iconNames(tree.path(u"Tool.app"_s)).first(), u"package-x-generic"_s);
    EXPECT_EQ(FileIconLoader::iconNames(tree.path(u"notes.txt"_s)).first(), u"text-plain"_s);
    // A side of 0 points still renders 2 pixels.
    EXPECT_EQ(decodedSize(FileIconLoader::workspaceIconData(tree.path(u"notes.txt"_s), 0, 16)), QSize(2, 32));
}

// The icon and the item agree on which folders are packages, letter case included.
TEST_F(FileIconLoaderTest, PackageIconsForExactlyTheFoldersItemsCallPackages) {
    const QStringList names{u"Tool.APP"_s, u"Kit.Framework"_s, u"x.bundle"_s,
                            u".app"_s,     u"app"_s,           u"Tool.apps"_s};
    for (const QString& name : names) {
        tree.create({name + u"/"_s});
        const Result<FileItem> item = FileItemReader().read(tree.path(name));
        ASSERT_TRUE(item.has_value()) << name.toStdString();
        EXPECT_EQ(FileIconLoader::iconNames(tree.path(name)).first() == u"package-x-generic"_s,
                  item->isPackage)
            << name.toStdString();
    }
    // The loop only compares two answers with each other and would also pass if both were wrong in
    // the same way. These two lines fix the rule itself: letter case does not matter, and a bare
    // extension is no package name.
    EXPECT_TRUE(FileItemReader::isPackageName(u"Tool.APP"_s));
    EXPECT_FALSE(FileItemReader::isPackageName(u".app"_s));
}

TEST_F(FileIconLoaderTest, ThumbnailsOnlyForImageNamesAndFallBackToTheThemeIcon) {
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(tree.path(u"photo.jpg"_s), "JPEG"));
    tree.write(u"broken.jpg"_s, "not a jpeg");
    // Real JPEG bytes under a name without an extension: if the theme icon comes back, the name
    // decided and not the content.
    tree.write(u"README"_s, tree.read(u"photo.jpg"_s));
    const FileIconLoader loader = loaderWith([](const QString& path, QSize box) {
        return ScaledImageDecoder::decode(path, box, ImageDecodeLimits());
    });

    // 400 × 300 fitted into 64 × 64 pixels is 64 × 48. The theme icon fills the square, so the
    // size alone tells which of the two was returned.
    EXPECT_EQ(decodedSize(loader(tree.path(u"photo.jpg"_s), 32, 32)), QSize(64, 48));
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(decodedSize(loader(tree.path(u"broken.jpg"_s), 32, 32)), QSize(64, 64)); // the theme icon
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(decodedSize(loader(tree.path(u"README"_s), 32, 32)), QSize(64, 64));
    EXPECT_EQ(decodes, 2); // a name without extension never asks for a thumbnail
}

TEST_F(FileIconLoaderTest, AHangingDecodeGivesUpAtTheTimeLimit) {
    // Shared ownership keeps the gate alive for the decode, which is still waiting on it when the
    // loader has already given up and returned.
    auto gate = std::make_shared<Gate>();
    tree.write(u"slow.png"_s, png({8, 8}));
    const FileIconLoader loader = loaderWith(
        [gate](const QString&, QSize) -> std::optional<QImage> {
            gate->wait();
            return std::nullopt;
        },
        50ms);
    EXPECT_EQ(decodedSize(loader(tree.path(u"slow.png"_s), 16, 16)), QSize(32, 32)); // the theme icon
    // Opened only after the loader has answered, so the answer must have come from the time limit.
    // It then lets the abandoned decode finish.
    gate->open();
}

TEST(ScaledImageDecoder, RefusesImagesBeyondTheLimits) {
    TempTree tree;
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::gray);
    ASSERT_TRUE(big.save(tree.path(u"big.png"_s), "PNG"));
    // The picture has 2,000,000 pixels and passes the default limits. Its 2:1 shape gives 100 × 50
    // in the box.
    EXPECT_EQ(ScaledImageDecoder::decode(tree.path(u"big.png"_s), {100, 100}, {})->size(), QSize(100, 50));
    ImageDecodeLimits few;
    // Half of the picture's pixel count, so it is refused although the result would be small.
    few.maximumPixels = 1'000'000;
    EXPECT_EQ(ScaledImageDecoder::decode(tree.path(u"big.png"_s), {100, 100}, few), std::nullopt);
    ImageDecodeLimits small;
    small.maximumFileBytes = 100;
    EXPECT_EQ(ScaledImageDecoder::decode(tree.path(u"big.png"_s), {100, 100}, small), std::nullopt);
    EXPECT_EQ(ScaledImageDecoder::decode(tree.path(u"missing.png"_s), {100, 100}, {}), std::nullopt);
}

TEST(ScaledImageDecoder, DecodesAnImageWhoseNameIsNotUTF8) {
    TempTree tree;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(tree.path(u"plain.png"_s), "PNG"));
    // The byte 0xFF cannot occur in UTF-8. PathCodec has to carry it through a QString and back
    // unchanged, or the rename and the decoder would address different files.
    const QString own = PathCodec::decode(PathCodec::encode(tree.root()) + "/photo\xff.png");
    ASSERT_EQ(::rename(PathCodec::encode(tree.path(u"plain.png"_s)).constData(),
                       PathCodec::encode(own).constData()),
              0);
    const std::optional<QImage> decoded = ScaledImageDecoder::decode(own, {100, 100}, {});
    ASSERT_TRUE(decoded.has_value());
    // A picture smaller than the box keeps its size; it is not scaled up.
    EXPECT_EQ(decoded->size(), QSize(40, 20));
}

// A 1-bit palette PNG (a disc of the second colour on the first) as the list and column rows ask for it,
// smaller than the picture, and as the icon view does, at its own size: the same picture both ways.
TEST(ScaledImageDecoder, PalettePicturesKeepTheirColoursWhenScaledDown) {
    struct Case {
        const char* name;
        QRgb background;
        QRgb disc;
    };
    const Case cases[] = {
        {"transparent and red", qRgba(0, 0, 0, 0), qRgb(200, 0, 0)},
        {"white and black", qRgb(255, 255, 255), qRgb(0, 0, 0)},
    };
    TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(paletteDisc(200, c.background, c.disc).save(tree.path(u"disc.png"_s), "PNG"));
        // 24 shrinks the 200 pixel picture and 200 leaves it at its own size. The loader takes
        // points, hence the halves below.
        for (const int side : {24, 200}) {
            SCOPED_TRACE(side);
            const std::optional<QByteArray> data =
                FileIconLoader(ScaledImageDecoder())(tree.path(u"disc.png"_s), side / 2, side / 2);
            ASSERT_TRUE(data.has_value());
            const QImage shown = QImage::fromData(*data).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shown.size(), QSize(side, side));
            EXPECT_EQ(shown.pixel(side / 2, side / 2), c.disc);
            // Every pixel is the background, the disc or a blend of the two at its edge: nothing else.
            int strays = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QRgb pixel = shown.pixel(x, y);
                    // Adds the distances to the nearest vertical and horizontal edges, which marks
                    // a small triangle in each corner. For side 24 the bound is 3, so at the top
                    // left (0, 2) belongs to it and (1, 2) does not. The disc must not reach
                    // there.
                    const bool corner = std::min(x, side - 1 - x) + std::min(y, side - 1 - y) < side / 8;
                    if (corner && pixel != c.background)
                        ++strays;
                    // On the transparent background a visible pixel must be red, with up to 8 of
                    // green or blue allowed for rounding. On white, a blend with black must be
                    // opaque and exactly grey. A pixel may be counted twice, which is harmless
                    // because the expected total is 0.
                    const QColor colour = QColor::fromRgba(pixel);
                    if (qAlpha(c.background) == 0 && qAlpha(pixel) > 0 &&
                        (colour.green() > 8 || colour.blue() > 8))
                        ++strays;
                    if (qAlpha(c.background) == 255 &&
                        (qAlpha(pixel) != 255 || colour.red() != colour.green() ||
                         colour.red() != colour.blue()))
                        ++strays;
                }
            }
            EXPECT_EQ(strays, 0);
        }
    }
}
