#pragma once

#include "platform/AppError.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvandel {

// One application offered in the open-with menus. `id` and `url` are the path of its desktop entry.
struct OpenWithApplication {
    QString id;
    QString url;
    QString name;

    friend bool operator==(const OpenWithApplication&, const OpenWithApplication&) = default;
};

// Which applications open every item of a selection, and opening items with one of them. Items are local
// paths. A plain value: the system calls are replaceable; the defaults go through GIO and may be called
// from any thread. applications() looks at every item and may wait on its disk: the window calls it
// off the main thread through applicationsInBackground(). open() is called on the main thread.
struct OpenWithService {
    // Desktop-entry paths of the applications for one item, the item's default application first.
    std::function<QStringList(const QString& item)> applicationsProvider;
    // Items of one group are offered the same applications, so the applications (and the content type
    // they follow) are asked for the first item of each group only. The default: every folder is one
    // group, a file with an extension groups with the files of the same extension in any case, and a
    // file without one is its own group (its type comes from its content).
    std::function<QString(const QString& item)> contentGroup;
    // The application's display name, nullopt or empty when it has none.
    std::function<std::optional<QString>(const QString& application)> applicationNameProvider;
    // Whether something exists at the path (links followed).
    std::function<bool(const QString& path)> urlExists;
    // Opens the items with the application; completes when the program has been started.
    std::function<QCoro::Task<Result<void>>(QStringList items, QString application)> openHandler;

    // Builds the service with the GIO defaults.
    OpenWithService();

    // The applications that open every item, in the first item's order; empty for an empty selection,
    // for a selection with a missing item and when no application is common to all. Never fails.
    QList<OpenWithApplication> applications(const QStringList& items) const;

    // applications(), the items of each volume on that volume's work pool (ThreadPools::groupedByPool:
    // a volume that stops answering holds only its own pool, and its own items' answer); `done` gets the
    // list, the same as applications() of all the items, once on the main thread unless `receiver` is
    // gone by then: when every volume has answered, or at once when one volume's items have no
    // application in common. Copies the service and the items. Main thread.
    void applicationsInBackground(QStringList items, QObject* receiver,
                                  std::function<void(QList<OpenWithApplication>)> done) const;

    // Opens the items with the application; nothing happens for an empty list. Fails with the open
    // handler's error, unchanged.
    QCoro::Task<Result<void>> open(QStringList items, OpenWithApplication application) const;

    // The default open handler: launches the application through GIO off the main thread.
    static QCoro::Task<Result<void>> openUsingDesktop(QStringList items, QString application);

private:
    static QStringList normalizedUniquePaths(const QStringList& paths);
    // The applications of the first answer that every other answer offers too (by URL), in its order.
    static QList<OpenWithApplication> common(const QList<std::optional<QList<OpenWithApplication>>>& answers);
    QStringList availableApplications(const QString& item) const;
};

} // namespace sorvandel
