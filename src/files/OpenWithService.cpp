/*
 * Finds the applications that can open a whole selection and launches one of them. The paths are
 * standardized and deduplicated, the first item supplies the candidates, and later items can only
 * strike entries from that list. The background variant runs this once per volume on that volume's
 * pool, then intersects the partial lists in the receiver's thread through one shared record.
 * Lookups and launches go through the replaceable function members, whose defaults are the helpers
 * here and DesktopApplications.
 */
#include "OpenWithService.h"

#include "platform/DesktopApplications.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QCoroFuture>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace sorvandel {

namespace {

bool pathExists(const QString& path) {
    struct stat info {};
    return ::stat(PathCodec::encode(path).constData(), &info) == 0;
}

QString groupByExtension(const QString& item) {
    struct stat info {};
    // Folders are told apart first, so a folder named photos.raw joins the folder group and not
    // the .raw files. A path that cannot be examined is grouped by its name.
    if (::stat(PathCodec::encode(item).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return QStringLiteral("/");
    const QString name = PathCodec::fileName(item);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot with text on both sides counts: a.TXT gives .txt, while .profile and README
    // return their whole path and so form groups of their own.
    if (dot <= 0 || dot == name.size() - 1)
        return item;
    // A leading "." keeps the groups of extensions apart from the paths of files without one.
    return name.mid(dot).toLower();
}

QStringList desktopApplicationsFor(const QString& item) {
    return DesktopApplications::applicationsForContentType(DesktopApplications::contentTypeForPath(item));
}

QString nameWithoutExtension(const QString& path) {
    const QString name = PathCodec::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The leading dot of .hidden starts no extension, so that name stays whole; viewer.desktop
    // gives viewer.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

OpenWithService::OpenWithService()
    : applicationsProvider(&desktopApplicationsFor)
    , contentGroup(&groupByExtension)
    , applicationNameProvider(&DesktopApplications::applicationName)
    , urlExists(&pathExists)
    , openHandler(&OpenWithService::openUsingDesktop) {}

// The first occurrence of a path keeps its place, so the input's order decides the result's order.
QStringList OpenWithService::normalizedUniquePaths(const QStringList& paths) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : paths) {
        const QString standardized = PathCodec::standardize(path);
        if (seen.contains(standardized))
            continue;
        seen.insert(standardized);
        out.append(standardized);
    }
    return out;
}

QStringList OpenWithService::availableApplications(const QString& item) const {
    QStringList out;
    for (const QString& application : normalizedUniquePaths(applicationsProvider(item))) {
        // Drops entries that are not absolute paths and desktop entries that do not exist.
        if (application.startsWith(u'/') && urlExists(application))
            out.append(application);
    }
    return out;
}

QList<OpenWithApplication> OpenWithService::applications(const QStringList& items) const {
    const QStringList normalized = normalizedUniquePaths(items);
    if (normalized.isEmpty())
        return {};
    // Every item is checked here, even one whose group is skipped below, because a single missing
    // item empties the answer.
    for (const QString& item : normalized) {
        if (!urlExists(item))
            return {};
    }
    QStringList common = availableApplications(normalized.first());
    QSet<QString> askedGroups;
    if (contentGroup)
        askedGroups.insert(contentGroup(normalized.first()));
    // The list only shrinks, so the loop stops once it is empty. For the files a.txt, b.TXT and
    // c.png the default grouping asks for applications twice: once for .txt and once for .png.
    for (qsizetype i = 1; i < normalized.size() && !common.isEmpty(); ++i) {
        if (contentGroup) {
            const QString group = contentGroup(normalized[i]);
            if (askedGroups.contains(group))
                continue;
            askedGroups.insert(group);
        }
        const QStringList offered = availableApplications(normalized[i]);
        const QSet<QString> offeredSet(offered.begin(), offered.end());
        // Removing in place keeps the first item's order, so its default application stays on top
        // if it survives.
        common.removeIf([&](const QString& application) { return !offeredSet.contains(application); });
    }
    QList<OpenWithApplication> out;
    out.reserve(common.size());
    for (const QString& application : common) {
        const std::optional<QString> name = applicationNameProvider(application);
        out.append(
            {application, application, name && !name->isEmpty() ? *name : nameWithoutExtension(application)});
    }
    return out;
}

void OpenWithService::applicationsInBackground(QStringList items, QObject* receiver,
                                               std::function<void(QList<OpenWithApplication>)> done) const {
    using Found = QList<OpenWithApplication>;
    QList<ThreadPools::PoolGroup> groups = ThreadPools::groupedByPool(ThreadPools::userInitiated(), items);
    // An empty selection still needs one run, or no watcher would finish and the callback would
    // never be called.
    if (groups.isEmpty())
        groups.append(ThreadPools::PoolGroup{ThreadPools::userInitiated(), {}});
    // The applications common to every item are those common to each volume's items, in the order of the
    // first item's volume. One volume's empty answer is the whole answer.
    struct Gathered {
        QList<std::optional<Found>> answers;
        qsizetype unanswered = 0;
        bool said = false;
    };
    auto gathered =
        std::make_shared<Gathered>(Gathered{QList<std::optional<Found>>(groups.size()), groups.size()});
    // One callback is held jointly by all the watchers' handlers; whichever completes the answer
    // calls it.
    auto answer = std::make_shared<std::function<void(Found)>>(std::move(done));
    for (qsizetype at = 0; at < groups.size(); ++at) {
        QStringList own;
        for (const qsizetype index : groups[at].indexes)
            own.append(items[index]);
        // The watcher goes with the receiver, and with it the answer.
        auto* watcher = new QFutureWatcher<Found>(receiver);
        // Connected before setFuture() so that a quickly finished future is not missed. The
        // handlers all run in the receiver's thread, so the shared record needs no lock.
        QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, gathered, answer, at] {
            watcher->deleteLater();
            if (gathered->said)
                return;
            gathered->answers[at] = watcher->result();
            --gathered->unanswered;
            // A non-empty answer must wait for the rest, while an empty one settles the result. If
            // the first of three volumes offers two applications and the second none, the callback
            // gets an empty list without waiting for the third.
            if (!gathered->answers[at]->isEmpty() && gathered->unanswered > 0)
                return;
            // Set before the call, so that answers of later volumes are ignored and the callback
            // runs once.
            gathered->said = true;
            (*answer)(gathered->answers[at]->isEmpty() ? Found() : common(gathered->answers));
        });
        // The job owns copies of the service and its items, so it does not depend on this object
        // staying alive.
        watcher->setFuture(
            QtConcurrent::run(groups[at].pool, [service = *this, own] { return service.applications(own); }));
    }
}

QList<OpenWithApplication>
OpenWithService::common(const QList<std::optional<QList<OpenWithApplication>>>& answers) {
    // An absent answer counts as an empty list, which empties the result as well.
    QList<OpenWithApplication> out = answers.value(0).value_or(QList<OpenWithApplication>());
    for (qsizetype at = 1; at < answers.size(); ++at) {
        const QList<OpenWithApplication> other = answers[at].value_or(QList<OpenWithApplication>());
        out.removeIf([&](const OpenWithApplication& application) {
            return std::ranges::none_of(
                other, [&](const OpenWithApplication& offered) { return offered.url == application.url; });
        });
    }
    return out;
}

QCoro::Task<Result<void>> OpenWithService::open(QStringList items, OpenWithApplication application) const {
    const QStringList normalized = normalizedUniquePaths(items);
    // Opening nothing counts as success, and the handler is not called.
    if (normalized.isEmpty())
        co_return Result<void>{};
    // Named locals only: g++ 12 destroys temporaries inside a co_await expression twice. The handler is
    // copied because the service may be gone by the time the launch completes.
    const auto handler = openHandler;
    const QString applicationPath = PathCodec::standardize(application.url);
    QCoro::Task<Result<void>> task = handler(normalized, applicationPath);
    Result<void> result = co_await std::move(task);
    co_return result;
}

QCoro::Task<Result<void>> OpenWithService::openUsingDesktop(QStringList items, QString application) {
    // The first item's path alone picks the pool, whichever volumes the others are on.
    QFuture<Result<void>> launched =
        QtConcurrent::run(ThreadPools::forPath(ThreadPools::utility(), items.value(0)),
                          [items, application] { return DesktopApplications::launch(application, items); });
    Result<void> result = co_await launched;
    co_return result;
}

} // namespace sorvandel
