#include "ScaledImageDecoder.h"

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QFile>
#include <QImageReader>
#include <QRunnable>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace sorvandel {

namespace {

// Decodes run on their own pool, so a decode that hangs holds a decoder thread, never an icon slot. The
// pool is joined at exit with the named pools.
QThreadPool* decoderPool() {
    static QThreadPool* pool = ThreadPools::makeJoinedAtExit(6);
    return pool;
}

// The hand-over point between a decode and its waiter.
struct PendingDecode {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    std::optional<QImage> image;
};

bool hasColorTable(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
           format == QImage::Format_Indexed8;
}

// An image with a colour table scaled to `target` with its colours and transparency. Picking pixels keeps
// the colour table right and is cheap, so a large image first comes down that way to a few times the
// target; only that is converted to colours with alpha (four bytes a pixel) and smoothed.
QImage scaledIndexedImage(const QImage& image, QSize target) {
    QImage picked = image;
    const QSize intermediate = (target * 4).boundedTo(image.size());
    if (intermediate != image.size())
        picked = image.scaled(intermediate, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picked.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ScaledImageDecoder::ScaledImageDecoder(ImageDecodeLimits limits, DecodeFunction decode)
    : m_limits(limits)
    , m_decode(std::move(decode)) {
    if (!m_decode) {
        m_decode = [limits](const QString& path, QSize box) {
            return ScaledImageDecoder::decode(path, box, limits);
        };
    }
}

std::optional<QImage> ScaledImageDecoder::decode(const QString& path, QSize box,
                                                 const ImageDecodeLimits& limits) {
    Result<UniqueFd> opened = FileSystemCalls::openRegularFile(path);
    if (!opened)
        return std::nullopt;
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0 || info.st_size > limits.maximumFileBytes)
        return std::nullopt;
    // Opened from the name's own bytes: a path handed to QFile would be re-encoded as UTF-8.
    QFile file;
    if (!file.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limits.allocationLimitMegabytes);
    QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty() ||
        qint64(natural.width()) * natural.height() > limits.maximumPixels)
        return std::nullopt;
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        natural.transpose();
    const QSize bounded = box.expandedTo(QSize(1, 1));
    QSize target = natural;
    if (natural.width() > bounded.width() || natural.height() > bounded.height())
        target = natural.scaled(bounded, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The reader's own scaling garbles images with a colour table (a 1-bit palette PNG comes out as
    // grey noise on the wrong colours): those are read whole and scaled here.
    const bool indexed = hasColorTable(reader.imageFormat());
    if (target != natural && !indexed) {
        // The reader scales before rotating: ask for the unrotated size.
        QSize scaled = target;
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (indexed && image.size() != target)
        return scaledIndexedImage(image, target);
    return image;
}

std::optional<QImage> ScaledImageDecoder::decodeNow(const QString& path, QSize box) const {
    return m_decode(path, box);
}

std::optional<QImage> ScaledImageDecoder::decodeWithinTimeLimit(const QString& path, QSize box) const {
    auto pending = std::make_shared<PendingDecode>();
    decoderPool()->start([pending, decode = m_decode, path, box] {
        {
            const std::lock_guard lock(pending->mutex);
            if (pending->abandoned)
                return;
        }
        std::optional<QImage> image = decode(path, box);
        const std::lock_guard lock(pending->mutex);
        pending->image = std::move(image);
        pending->finished = true;
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, m_limits.timeLimit, [&] { return pending->finished; })) {
        pending->abandoned = true;
        return std::nullopt;
    }
    return std::move(pending->image);
}

} // namespace sorvandel
