#pragma once

#include "files/SessionFileReferenceResolver.h"
#include "platform/DefaultsStore.h"
#include "platform/ShareMounter.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/VolumeSource.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace sorvandel::test {

// A volume source whose table the test sets; it emits what a real one would, when told to.
class FakeVolumeSource final : public VolumeSource {
public:
    const MountTable& mounts() const override { return table; }
    QList<DesktopMount> desktopMounts() const override { return desktop; }

    void setMountinfo(const QString& text) { table = MountTable::parse(text.toUtf8()); }
    void announceMount(const QString& mountPoint) {
        Q_EMIT volumeMounted(mountPoint);
        Q_EMIT mountsChanged();
    }
    void announceUnmount(const QString& mountPoint) {
        Q_EMIT volumeUnmounted(mountPoint);
        Q_EMIT mountsChanged();
    }

    MountTable table;
    QList<DesktopMount> desktop;
};

// Records every mount and unmount; answers as the test says.
class FakeMounter final : public ShareMounting {
public:
    Result<void> mount(const QString& url, Completion done) override {
        mounted.append(url);
        if (refuses)
            return fail(AppError::service(QStringLiteral("FakeMounter"), 1, QStringLiteral("refused")));
        pending.append(std::move(done));
        return {};
    }
    void unmount(const QString& mountPoint, Completion done) override {
        unmounted.append(mountPoint);
        if (unmountError)
            done(fail(AppError::service(QStringLiteral("FakeMounter"), 2, *unmountError)));
        else
            done({});
    }
    // Finishes the oldest mount still waiting.
    void finish(Result<void> outcome) {
        Completion done = pending.takeFirst();
        done(std::move(outcome));
    }

    QStringList mounted;
    QStringList unmounted;
    QList<Completion> pending;
    bool refuses = false;
    std::optional<QString> unmountError;
};

// The sidebar looks at folders off the main thread: runs the event loop until every look this model
// asked for has answered (other work on the same pools, such as a scan that hangs, is not waited for).
inline bool settleFavoriteLooks(const SidebarModel& sidebar) {
    const bool answered = waitUntil([&] { return sidebar.pendingFolderLooks() == 0; });
    EXPECT_TRUE(answered) << "a look at a folder never answered";
    return answered;
}

// The bookmark (Base64) stored with the reference of the favourite at `folder` under the key root `key`,
// or none.
inline std::optional<QString> storedBookmark(const DefaultsStore& store, const QString& key,
                                             const QString& folder) {
    const QJsonDocument metadata =
        QJsonDocument::fromJson(store.data(key + QStringLiteral(".metadata.v2")).value_or(QByteArray()));
    for (const QJsonValue& record : metadata.array()) {
        const QJsonObject reference = record[QStringLiteral("reference")].toObject();
        if (reference[QStringLiteral("path")].toString() == folder &&
            reference.contains(QStringLiteral("bookmarkData")))
            return reference[QStringLiteral("bookmarkData")].toString();
    }
    return std::nullopt;
}

// Adds a favourite and waits for the look at its folder; whether the favourites changed.
inline bool addFavoriteNow(SidebarModel& sidebar, const QString& url, std::optional<int> index = std::nullopt,
                           std::optional<QString> group = std::nullopt) {
    const QList<SidebarLocation> before = sidebar.favorites();
    sidebar.addFavorite(url, index, std::move(group));
    settleFavoriteLooks(sidebar);
    return sidebar.favorites() != before;
}

// Points a favourite at another folder and waits for the look at it; whether the favourites changed.
inline bool setFavoriteURLNow(SidebarModel& sidebar, const QString& url, const QString& to) {
    const QList<SidebarLocation> before = sidebar.favorites();
    sidebar.setFavoriteURLWhenChecked(url, to);
    settleFavoriteLooks(sidebar);
    return sidebar.favorites() != before;
}

// Rebases the favourites and waits for the look at the new places; whether the favourites changed.
inline bool rebaseFavoritesNow(SidebarModel& sidebar, const QList<FileOperationTransfer>& relocations) {
    const QList<SidebarLocation> before = sidebar.favorites();
    sidebar.rebaseFavorites(relocations);
    settleFavoriteLooks(sidebar);
    return sidebar.favorites() != before;
}
inline bool rebaseFavoritesNow(SidebarModel& sidebar, const QString& from, const QString& to) {
    const QList<SidebarLocation> before = sidebar.favorites();
    sidebar.rebaseFavorites(from, to);
    settleFavoriteLooks(sidebar);
    return sidebar.favorites() != before;
}

// A temporary home with folders, a defaults store, the fakes, and a model made on demand (again, for a
// restart, on the same store).
class SidebarTest : public ::testing::Test {
protected:
    SidebarTest()
        : home({QStringLiteral("a/"), QStringLiteral("b/"), QStringLiteral("c/"), QStringLiteral("x/a/b/"),
                QStringLiteral("y/a/b/"), QStringLiteral("x/ab/"), QStringLiteral("file.txt")}) {
        resolver->mountTable = [] { return Result<MountTable>(MountTable()); };
    }

    SidebarModel::Environment environment() {
        SidebarModel::Environment env;
        env.homeDirectory = [this] { return home.root(); };
        env.userFolder = [](const QString&) { return std::optional<QString>(); };
        env.isOnRemoteVolume = [](const QString&) { return false; };
        env.rootVolumeName = [] { return std::optional<QString>(QStringLiteral("system")); };
        env.cloudLocations = [](const QString&) { return QList<CloudLocation>(); };
        env.oneDriveLocations = [](const QString&) { return QList<CloudLocation>(); };
        return env;
    }

    SidebarModel& makeModel(std::optional<SidebarModel::Environment> env = std::nullopt) {
        model.reset();
        model = std::make_unique<SidebarModel>(defaults, key, resolver, volumes, mounter,
                                               env ? std::move(*env) : environment());
        return *model;
    }

    QString path(const QString& relative) const { return home.path(relative); }
    QStringList urls() const {
        QStringList out;
        for (const SidebarLocation& entry : model->favorites())
            out.append(entry.url);
        return out;
    }

    TempHome home;
    InMemoryDefaultsStore defaults;
    const QString key = QStringLiteral("SidebarFavorites.v1");
    // Shared with the model's looks, which may outlive a model.
    std::shared_ptr<SessionFileReferenceResolver> resolver = std::make_shared<SessionFileReferenceResolver>();
    FakeVolumeSource volumes;
    FakeMounter mounter;
    std::unique_ptr<SidebarModel> model;
};

} // namespace sorvandel::test
