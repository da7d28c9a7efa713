// Icon and thumbnail loading through the shared icon cache's configuration: time until every requested
// icon has been delivered, the longest main-thread stall meanwhile, and for thumbnails the peak memory.
// Run one benchmark per process (peak memory is per process). `--generate-jpegs DIR COUNT` writes the
// 12-megapixel test photos.
#include "files/FileIconLoader.h"
#include "files/SharedFileIconCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <benchmark/benchmark.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

constexpr int requestsPerTurn = 200; // a view asking for the rows it shows, turn by turn

qint64 peakResidentKilobytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

QStringList filesIn(const QByteArray& variable) {
    const QString folder = qEnvironmentVariable(variable.constData());
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        out.append(folder + u'/' + name);
    return out;
}

struct Run {
    double seconds = 0;
    double firstTurnMs = 0;    // the first requests, with the one-time set-up they trigger
    double longestStallMs = 0; // every later turn
    qint64 cachedCount = 0;
    qint64 totalCost = 0;
};

// Requests icons for every path, a chunk per turn of the event loop, and waits for all completions.
Run requestAll(SharedFileIconCache& cache, const QStringList& paths, QSizeF size) {
    Run run;
    qsizetype delivered = 0, next = 0;
    std::vector<FileIconRequestPtr> requests;
    requests.reserve(paths.size());
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    int ticks = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        // A tick measures the turn before it: the second tick measures the first requests.
        const double turnMs = sinceTick.nsecsElapsed() / 1e6;
        if (++ticks == 2)
            run.firstTurnMs = turnMs;
        else if (ticks > 2)
            run.longestStallMs = std::max(run.longestStallMs, turnMs);
        sinceTick.restart();
        for (int i = 0; i < requestsPerTurn && next < paths.size(); ++i, ++next) {
            FileIconLoad load =
                cache.icon(paths[next], false, std::nullopt, size, false, [&](const FileIconImage&) {
                    if (++delivered == paths.size())
                        loop.quit();
                });
            if (!load.request && ++delivered == paths.size())
                loop.quit();
            requests.push_back(std::move(load.request));
        }
    });
    clock.start();
    sinceTick.start();
    heartbeat.start();
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.cachedCount = cache.cachedCount();
    run.totalCost = cache.totalCost();
    return run;
}

void report(benchmark::State& state, const Run& run, qint64 count) {
    state.SetIterationTime(run.seconds);
    state.counters["items"] = double(count);
    state.counters["first_turn_ms"] = run.firstTurnMs;
    state.counters["longest_stall_ms"] = run.longestStallMs;
    state.counters["cached"] = double(run.cachedCount);
    state.counters["cache_cost_MiB"] = run.totalCost / 1048576.0;
    state.counters["peak_rss_MiB"] = peakResidentKilobytes() / 1024.0;
}

void BM_IconsForListedItems(benchmark::State& state) {
    const QStringList paths = filesIn("SORVANDEL_BENCH_ICON_FILES");
    for (auto _ : state) {
        SharedFileIconCache cache(8192, 268435456, 6);
        report(state, requestAll(cache, paths, {32, 32}), paths.size());
    }
}

void BM_ThumbnailsForPhotos(benchmark::State& state) {
    const QStringList paths = filesIn("SORVANDEL_BENCH_PHOTOS");
    for (auto _ : state) {
        SharedFileIconCache cache(8192, 268435456, 6);
        report(state, requestAll(cache, paths, {64, 64}), paths.size());
        state.counters["cost_limit_MiB"] = cache.totalCostLimit() / 1048576.0;
    }
}

BENCHMARK(BM_IconsForListedItems)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailsForPhotos)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 4000 × 3000 photo-like picture: gradients, shapes and grain so the JPEG carries real detail.
QByteArray photoJpeg(quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 150, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(4000), random.bounded(3000)), random.bounded(300),
                            random.bounded(300));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const QRgb p = row[x];
            row[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                          std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

// Writes `count` photos; 24 distinct pictures are encoded and written in turn (encoding a thousand
// 12-megapixel JPEGs would take longer than the benchmark itself).
int generatePhotos(const QString& folder, int count) {
    QList<quint32> seeds;
    for (quint32 i = 0; i < 24; ++i)
        seeds.append(i + 1);
    const QList<QByteArray> pictures = QtConcurrent::blockingMapped(seeds, photoJpeg);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + u"/photo-"_s + QString::number(i).rightJustified(4, u'0') + u".jpg"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[i % pictures.size()]) < 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--generate-jpegs") == 0)
        return generatePhotos(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
