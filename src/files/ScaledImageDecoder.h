#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace sorvandel {

// Limits for decoding images that come from arbitrary files.
struct ImageDecodeLimits {
    qint64 maximumFileBytes = 512LL * 1024 * 1024;
    qint64 maximumPixels = 250'000'000; // width × height the file declares
    int allocationLimitMegabytes = 256; // what the decoder may allocate for one image
    std::chrono::milliseconds timeLimit{10000};
};

// Decodes images in-process with QImageReader, scaled while decoding where the format allows (JPEG
// decodes at a fraction of its size), and within limits: a file too large, an image that declares too
// many pixels or would need too much memory is refused, and a decode that takes longer than the time
// limit is given up by its waiter (the decode itself finishes on its own thread and is dropped).
class ScaledImageDecoder {
public:
    // Decodes `path` to fit within `box` (aspect kept, never enlarged); nullopt on any failure.
    using DecodeFunction = std::function<std::optional<QImage>(const QString& path, QSize box)>;

    explicit ScaledImageDecoder(ImageDecodeLimits limits = {}, DecodeFunction decode = {});

    // Decodes on the calling thread.
    std::optional<QImage> decodeNow(const QString& path, QSize box) const;
    // Decodes on the decoder pool and waits for at most the time limit; safe from any thread, never
    // from the main thread.
    std::optional<QImage> decodeWithinTimeLimit(const QString& path, QSize box) const;

    const ImageDecodeLimits& limits() const { return m_limits; }

    // The plain decode within `limits`, without a time limit.
    static std::optional<QImage> decode(const QString& path, QSize box, const ImageDecodeLimits& limits);

private:
    ImageDecodeLimits m_limits;
    DecodeFunction m_decode;
};

} // namespace sorvandel
