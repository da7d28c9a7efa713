/*
 * Serves icons from an in-memory list and fills misses on a thread pool. icon() turns its
 * arguments into a text key, then answers from the list, joins a load already pending under that
 * key, or starts one. A worker loads, trims and decodes, then posts to completeLoad(), which
 * stores the image and calls the waiting completions. The list, its index and the pending table
 * are used on the main thread without a lock; workers get copies plus a shared cancelled flag.
 */
#include "SharedFileIconCache.h"

#include "files/FileIconLoader.h"
#include "platform/IconTheme.h"
#include "platform/JsonDates.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr double largestSide = 4096;

// 31.9 gives 31 and 5000 gives 4096, while NaN and both infinities give 0. The range is settled
// before the cast, since converting a double that int cannot hold is undefined.
int truncatedSide(double value) {
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return int(std::min(value, largestSide));
}

// The shortest text that reads back as the same double, always with a fraction part.
QString shortestDecimal(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 5 becomes "5.0", whereas 1e+22, nan and inf stay as they are: the letters e, n and i mark
    // texts that need no fraction part.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += u".0"_s;
    return text;
}

} // namespace

QString SharedFileIconCache::CacheKey::stringValue() const {
    return cacheKeyString(path, isDirectory, revision, width, height, trimsTransparentPadding);
}

QString SharedFileIconCache::cacheKeyString(const QString& path, bool isDirectory,
                                            const std::optional<QDateTime>& revision, int width, int height,
                                            bool trimsTransparentPadding) {
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    const QString seconds = revision ? shortestDecimal(JsonDates::toReferenceSeconds(*revision)) : u"0.0"_s;
    // A changed revision makes a new key. The image under the old key is not removed then; it
    // stays until store() evicts it.
    return path + u'#' + flag(isDirectory) + u'#' + seconds + u'#' + QString::number(width) + u'x' +
           QString::number(height) + u"#trim="_s + flag(trimsTransparentPadding);
}

SharedFileIconCache* SharedFileIconCache::shared() {
    assertMainThread();
    static SharedFileIconCache* cache = [] {
        // The theme name is passed on once, when the cache is first asked for; a later change of
        // QIcon's theme does not pass through here.
        if (!QIcon::themeName().isEmpty() && QIcon::themeName() != u"hicolor"_s)
            IconTheme::setThemeName(QIcon::themeName());
        return new SharedFileIconCache(8192, 268435456, ThreadPools::icons(), FileIconLoader(),
                                       QCoreApplication::instance());
    }();
    return cache;
}

SharedFileIconCache::SharedFileIconCache(int countLimit, qint64 totalCostLimit, int maximumConcurrentLoads,
                                         Loader loader, QObject* parent)
    : SharedFileIconCache(countLimit, totalCostLimit, new QThreadPool, std::move(loader), parent) {
    m_pool->setParent(this); // destroyed with the cache, after its loads have finished
    m_pool->setMaxThreadCount(std::max(1, maximumConcurrentLoads));
}

// Does not take ownership of the pool; the public constructor does that for the pool it creates.
// An empty loader is replaced by a FileIconLoader, so m_loader can be called without a check.
SharedFileIconCache::SharedFileIconCache(int countLimit, qint64 totalCostLimit, QThreadPool* pool,
                                         Loader loader, QObject* parent)
    : QObject(parent)
    , m_countLimit(countLimit)
    , m_totalCostLimit(totalCostLimit)
    , m_pool(pool)
    , m_loader(loader ? std::move(loader) : Loader(FileIconLoader())) {
    assertMainThread();
}

SharedFileIconCache::~SharedFileIconCache() {
    // Queued loads see the flag and return without calling the loader; one already past that check
    // runs on.
    for (const PendingLoad& load : std::as_const(m_pendingLoads))
        load.cancelled->store(true);
}

FileIconLoad SharedFileIconCache::icon(const QString& path, bool isDirectory,
                                       const std::optional<QDateTime>& revision, QSizeF size,
                                       bool trimsTransparentPadding, Completion completion) {
    assertMainThread();
    // The path is standardized first, so different spellings of one location share a key, a load
    // and a cached image.
    const CacheKey key{PathCodec::standardize(path),
                       isDirectory,
                       revision,
                       truncatedSide(size.width()),
                       truncatedSide(size.height()),
                       trimsTransparentPadding};
    const QString keyString = key.stringValue();
    // On a hit the completion is dropped uncalled and the request is null, so the caller must use
    // the returned image.
    if (std::optional<FileIconImage> image = cached(keyString))
        return {*image, nullptr};
    const QUuid identifier = QUuid::createUuid();
    if (auto pending = m_pendingLoads.find(keyString); pending != m_pendingLoads.end()) {
        pending->completions.emplace_back(identifier, std::move(completion));
    } else {
        PendingLoad load{std::make_shared<std::atomic<bool>>(false), {}};
        load.completions.emplace_back(identifier, std::move(completion));
        // The entry must be in the table before startLoad(), which fetches the cancelled flag from
        // there; otherwise the worker would dereference a null pointer.
        m_pendingLoads.insert(keyString, std::move(load));
        startLoad(key, keyString);
    }
    // The placeholder keeps fractions that the key drops: a width of 31.5 is shown as 31.5 but
    // keyed as 31.
    const QSizeF shown(std::isfinite(size.width()) ? std::clamp(size.width(), 0.0, largestSide) : 0,
                       std::isfinite(size.height()) ? std::clamp(size.height(), 0.0, largestSide) : 0);
    return {placeholder(isDirectory, shown), request(keyString, identifier)};
}

void SharedFileIconCache::startLoad(const CacheKey& key, const QString& keyString) {
    const OwnerGuard owner(this);
    // The job captures the loader and the flag by value, so the worker reads neither m_loader nor
    // m_pendingLoads, which belong to the main thread.
    ThreadPools::forPath(m_pool, key.path)
        ->start([owner, key, loader = m_loader, cancelled = m_pendingLoads.value(keyString).cancelled, this] {
            // This is the one look at the flag. A load cancelled later still finishes, and its
            // image is cached for the next request.
            if (cancelled->load())
                return;
            std::optional<QByteArray> data = loader(key.path, key.width, key.height);
            if (key.trimsTransparentPadding && data)
                data = FileIconLoader::removingTransparentPadding(*data, key.width, key.height);
            // Decoding here keeps the main thread to storing and delivering.
            QImage decoded = data ? QImage::fromData(*data) : QImage();
            // hadData travels apart from the image because bytes that cannot be decoded also give
            // a null image, and completeLoad() treats the two cases differently.
            owner.post([this, hadData = data.has_value(), decoded = std::move(decoded), key] {
                completeLoad(hadData, decoded, key);
            });
        });
}

void SharedFileIconCache::completeLoad(bool hadData, const QImage& decoded, const CacheKey& key) {
    const QString keyString = key.stringValue();
    // The entry leaves the table before any completion runs, so a completion may ask for the same
    // key again. The lookup is by key alone: a load whose requesters withdrew can answer others
    // who have asked since.
    const std::optional<PendingLoad> entry =
        m_pendingLoads.contains(keyString) ? std::optional(m_pendingLoads.take(keyString)) : std::nullopt;
    if (!hadData && !entry)
        return;
    FileIconImage image;
    const QSizeF keySize(key.width, key.height);
    if (!decoded.isNull() && decoded.width() > 0 && decoded.height() > 0) {
        // Fits the bitmap into the key's size and keeps its proportions: 64 × 32 pixels for a 32 ×
        // 32 key give min(0.5, 1) = 0.5, so 32 × 16 points.
        const double scale = std::min(keySize.width() / decoded.width(), keySize.height() / decoded.height());
        image = {decoded, QSizeF(scale * decoded.width(), scale * decoded.height())};
    } else {
        image = placeholder(key.isDirectory, keySize);
    }
    // Without data the placeholder is delivered but not stored, so the next request tries again.
    // Data that could not be decoded stores the placeholder, which spares repeated loads of it.
    if (hadData) {
        const QSize bitmap = FileIconLoader::bitmapSize(key.width, key.height);
        // The cost follows from the key's size, not the decoded image: a 64 × 64 bitmap counts as
        // 64 × 64 × 4 = 16384 bytes.
        store(keyString, image, qint64(bitmap.width()) * bitmap.height() * 4);
    }
    if (!entry)
        return;
    for (const auto& requester : entry->completions) {
        if (const Completion& completion = requester.second)
            completion(image);
    }
}

void SharedFileIconCache::cancel(const QString& keyString, const QUuid& identifier) {
    const auto pending = m_pendingLoads.find(keyString);
    if (pending == m_pendingLoads.end())
        return;
    // An identifier whose load was already answered matches nobody, so a newer load under the same
    // key keeps its requesters.
    std::erase_if(pending->completions, [&](const auto& entry) { return entry.first == identifier; });
    if (!pending->completions.empty())
        return;
    // The flag is set through the iterator, so this comes before the erase. The worker holds its
    // own reference to the flag, and a new request for the key gets a fresh one.
    pending->cancelled->store(true);
    m_pendingLoads.erase(pending);
}

FileIconRequestPtr SharedFileIconCache::request(const QString& keyString, const QUuid& identifier) {
    // The request may outlive the cache; the QPointer is null by then and cancelling does nothing.
    return std::make_shared<FileIconRequest>([cache = QPointer(this), keyString, identifier] {
        if (cache)
            cache->cancel(keyString, identifier);
    });
}

std::optional<FileIconImage> SharedFileIconCache::cached(const QString& keyString) {
    const auto found = m_index.constFind(keyString);
    if (found == m_index.constEnd())
        return std::nullopt;
    // splice() moves the node to the front without invalidating iterators, so m_index stays
    // correct.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return (*found)->image;
}

void SharedFileIconCache::store(const QString& keyString, const FileIconImage& image, qint64 cost) {
    // An entry under the same key goes first, with its cost, or m_totalCost would count it twice.
    if (const auto found = m_index.constFind(keyString); found != m_index.constEnd()) {
        m_totalCost -= (*found)->cost;
        m_entries.erase(*found);
        m_index.erase(found);
    }
    m_entries.push_front({keyString, image, cost});
    m_index.insert(keyString, m_entries.begin());
    m_totalCost += cost;
    // Eviction runs after the insertion, from the back. With a limit of 100, adding 50 to an entry
    // of 60 drops the 60; an image of 120 pushes out everything and finally itself.
    while (!m_entries.empty() && (int(m_entries.size()) > m_countLimit || m_totalCost > m_totalCostLimit)) {
        const Entry& oldest = m_entries.back();
        m_totalCost -= oldest.cost;
        m_index.remove(oldest.key);
        m_entries.pop_back();
    }
}

FileIconImage SharedFileIconCache::placeholder(bool isDirectory, QSizeF size) {
    // Two pixels per point of the longer side, rounded up: 16.2 × 10 points ask for 33 pixels, and
    // an empty size for 1.
    const int pixels = std::max(1, int(std::ceil(2 * std::max(size.width(), size.height()))));
    QImage icon =
        IconTheme::image(isDirectory ? QStringList{u"folder"_s} : QStringList{u"text-x-generic"_s}, pixels);
    // If the theme has no such icon, a transparent image stands in, so the caller still gets a
    // bitmap of the requested proportions.
    if (icon.isNull()) {
        icon = QImage(QSize(std::max(1, int(std::ceil(2 * size.width()))),
                            std::max(1, int(std::ceil(2 * size.height())))),
                      QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
    }
    return {icon, size};
}

} // namespace sorvandel
