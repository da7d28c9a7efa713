// Times the recursive name search over a prepared tree: the whole search, the time to the first progress
// report, and how long a running search takes to stop once cancelled.
//
//   bench_search prepare DIR    makes 2,000 folders of 100 files (1 in 100 names contains "q")
//   bench_search run DIR QUERY  prints "search_ms", "first_progress_ms" and "cancel_ms" lines
#include "files/RecursiveFileSearchService.h"
#include "platform/Locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace sorvandel;
using namespace std::chrono;

namespace {

constexpr int kTopFolders = 40;
constexpr int kSubfolders = 50; // 40 x 50 = 2,000 folders
constexpr int kFilesPerFolder = 100;

// Can be run again on the same folder: mkpath accepts existing folders and opening for writing
// truncates existing files. The first failure returns 1 and leaves what was made so far.
int prepare(const QString& root) {
    for (int top = 0; top < kTopFolders; ++top) {
        for (int sub = 0; sub < kSubfolders; ++sub) {
            const QString folder = QStringLiteral("%1/group-%2/folder-%3").arg(root).arg(top).arg(sub);
            if (!QDir().mkpath(folder))
                return 1;
            for (int n = 0; n < kFilesPerFolder; ++n) {
                // Only n = 7 yields a name with "q", so 2,000 of the 200,000 files match that
                // query.
                const QString name =
                    n == 7 ? QStringLiteral("quarterly-%1.txt").arg(n) : QStringLiteral("item-%1.dat").arg(n);
                QFile file(folder + u'/' + name);
                if (!file.open(QIODevice::WriteOnly))
                    return 1;
            }
        }
    }
    return 0;
}

// Keeps the fraction: 1,500 microseconds become 1.5.
double ms(steady_clock::duration d) {
    return duration<double, std::milli>(d).count();
}

int run(const QString& root, const QString& query) {
    RecursiveFileSearchService service;
    const QUrl url = QUrl::fromLocalFile(root);
    std::vector<double> totals;
    std::vector<double> firsts;
    qsizetype hits = 0;
    for (int round = 0; round < 5; ++round) {
        CancellationToken token;
        const auto start = steady_clock::now();
        // Set by the first progress report only; later reports leave it alone.
        std::optional<steady_clock::time_point> first;
        auto result = service.searchInDirectoryTree(
            url, query, false, 1'000'000,
            [&](const RecursiveFileSearchResult&) {
                if (!first)
                    first = steady_clock::now();
            },
            token);
        const auto end = steady_clock::now();
        // A failed search ends the run with code 1 before any figure is printed.
        if (!result)
            return 1;
        hits = result->items.size();
        totals.push_back(ms(end - start));
        // A search that ends without a progress report counts its whole duration as the time to
        // the first one.
        firsts.push_back(first ? ms(*first - start) : ms(end - start));
    }
    // After sorting five rounds, index 2 is the median, which is printed for both figures; for
    // cancelling, the last and therefore slowest is printed.
    std::ranges::sort(totals);
    std::ranges::sort(firsts);

    std::vector<double> cancels;
    for (int round = 0; round < 5; ++round) {
        auto token = std::make_shared<CancellationToken>();
        auto future = service.search(url, QString(), false, 1'000'000, {}, token);
        // Gives the search time to get under way. On a tree small enough to finish within 30 ms,
        // the wait below returns at once and the figure says nothing about cancelling.
        std::this_thread::sleep_for(milliseconds(30));
        const auto cancelAt = steady_clock::now();
        token->cancel();
        future.waitForFinished();
        cancels.push_back(ms(steady_clock::now() - cancelAt));
    }
    std::ranges::sort(cancels);
    std::printf("hits %lld\nsearch_ms %.1f\nfirst_progress_ms %.2f\ncancel_ms %.2f\n", qint64(hits),
                totals[2], firsts[2], cancels.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    pinJapaneseLocale();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count includes the program name, so "prepare DIR" makes three. Wrong usage returns 2,
    // apart from the 1 of a failed run.
    if (args.size() == 3 && args[1] == u"prepare")
        return prepare(args[2]);
    if (args.size() == 4 && args[1] == u"run")
        return run(args[2], args[3]);
    std::fprintf(stderr, "usage: bench_search prepare DIR | run DIR QUERY\n");
    return 2;
}
