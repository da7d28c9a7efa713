/*
 * Runs the updater and its model through real HTTP exchanges with a server on the loopback
 * interface, from the request to the outcome handed to the presenter. Client and server share the
 * test's event loop, so a check makes progress only while that loop runs, inside waitUntil or
 * processEvents. Results are read from three places: the presented outcome, the updater's or
 * model's state, and the server's request count. The last tests need no server and cover the
 * stored switch and the version texts.
 */
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterModel.h"
#include "platform/DefaultsStore.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Answers every request on a loopback port with one fixed HTTP response and counts the requests.
class FeedServer final : public QObject {
public:
    explicit FeedServer(QByteArray body, int status = 200)
        : m_body(std::move(body))
        , m_status(status) {
        // Without a port argument Qt picks a free one, which url() reads back, so tests need no
        // fixed port.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so bytes are gathered until the blank line
                    // that ends the headers. The buffer belongs to the server, not the socket, so
                    // requests must come one after another.
                    m_received += socket->readAll();
                    if (!m_received.contains("\r\n\r\n"))
                        return;
                    m_received.clear();
                    ++requests;
                    socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                                  " X\r\nContent-Type: application/json\r\n" +
                                  "Content-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    // Closes only after the pending response bytes have been written.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/feed.json"_s.arg(m_server.serverPort())); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_received;
    int m_status;
};

// Returns the presented outcome, or nullopt if none arrived before the wait gave up. A failed
// check still yields an outcome, of kind failed. The presenter is set before the check starts so
// that even an immediate result is caught.
std::optional<UpdateCheckOutcome> checkOnce(SoftwareUpdater& updater) {
    std::optional<UpdateCheckOutcome> outcome;
    updater.setPresenter([&](const UpdateCheckOutcome& o) { outcome = o; });
    updater.checkForUpdates();
    if (!waitUntil([&] { return outcome.has_value(); }))
        return std::nullopt;
    return outcome;
}

// Build 7 is below the running build 11 in the first test, yet 1.3.0 must win over 1.2.0: the
// build counts only when the versions are equal.
const QByteArray newer =
    R"({"version":"1.3.0","build":"7","releaseNotesURL":"https://example.org/notes","downloadURL":"https://example.org/get"})";

} // namespace

TEST(SoftwareUpdater, ComparesTheFeedWithTheRunningVersion) {
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        UpdateCheckOutcome::Kind kind;
    };
    // Each failing row has one cause. Version 9 would be newer, so only the file: address can
    // reject it, and the 500 row sends a valid body, so only the status can. "1.2" equals the
    // running 1.2.0, which leaves build 12 against 11 to decide.
    const std::vector<Case> cases{
        {"newer version", newer, 200, UpdateCheckOutcome::Kind::updateAvailable},
        {"same version, newer build", R"({"version":"1.2","build":"12","downloadURL":"https://e.org/d"})",
         200, UpdateCheckOutcome::Kind::updateAvailable},
        {"same version and build", R"({"version":"1.2.0","build":"11","downloadURL":"https://e.org/d"})", 200,
         UpdateCheckOutcome::Kind::upToDate},
        {"older version", R"({"version":"1.1.9","downloadURL":"https://e.org/d"})", 200,
         UpdateCheckOutcome::Kind::upToDate},
        {"download page that is no web address", R"({"version":"9","downloadURL":"file:///bin/sh"})", 200,
         UpdateCheckOutcome::Kind::failed},
        {"missing version", R"({"downloadURL":"https://e.org/d"})", 200, UpdateCheckOutcome::Kind::failed},
        {"not JSON", "<html>", 200, UpdateCheckOutcome::Kind::failed},
        {"server error", newer, 500, UpdateCheckOutcome::Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and store per case keep the check date saved by one case from satisfying
        // the next.
        FeedServer server(c.body, c.status);
        InMemoryDefaultsStore defaults;
        SoftwareUpdater updater(server.url(), defaults, u"1.2.0"_s, u"11"_s);
        ASSERT_TRUE(updater.canCheckForUpdates());
        const std::optional<UpdateCheckOutcome> outcome = checkOnce(updater);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        // Only a check that read the feed counts as a check.
        EXPECT_EQ(updater.lastUpdateCheckDate().has_value(), c.kind != UpdateCheckOutcome::Kind::failed);
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
}

TEST(SoftwareUpdater, WithoutAFeedAddressNoCheckIsPossible) {
    InMemoryDefaultsStore defaults;
    SoftwareUpdater updater(QUrl(), defaults, u"1.0"_s, u"1"_s);
    EXPECT_FALSE(updater.canCheckForUpdates());
    bool presented = false;
    updater.setPresenter([&](const UpdateCheckOutcome&) { presented = true; });
    updater.start();
    updater.checkForUpdates();
    // Lets a queued outcome arrive; without this the expectation below could pass merely because
    // nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(presented);

    SoftwareUpdaterModel model(std::make_unique<SoftwareUpdater>(QUrl(), defaults, u"1.0"_s, u"1"_s), true);
    EXPECT_FALSE(model.canCheckForUpdates());
    EXPECT_EQ(model.lastCheckDescription(), u"未確認"_s);
}

TEST(SoftwareUpdater, OnlyAStartedUpdaterChecksByItselfAndCannotCheckMeanwhile) {
    FeedServer server(newer);
    InMemoryDefaultsStore defaults;
    {
        SoftwareUpdaterModel notStarted(
            std::make_unique<SoftwareUpdater>(server.url(), defaults, u"1.0"_s, u"1"_s), false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(notStarted.canCheckForUpdates());
    }
    EXPECT_EQ(server.requests, 0);

    auto updater = std::make_unique<SoftwareUpdater>(server.url(), defaults, u"1.0"_s, u"1"_s);
    std::optional<UpdateCheckOutcome> background;
    // Set before the move, since the model built with true begins its check during construction
    // and the local pointer is null afterwards.
    updater->setPresenter([&](const UpdateCheckOutcome& o) { background = o; });
    SoftwareUpdaterModel started(std::move(updater), true);
    EXPECT_FALSE(started.canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return background.has_value(); }));
    EXPECT_EQ(background->kind, UpdateCheckOutcome::Kind::updateAvailable);
    EXPECT_TRUE(started.canCheckForUpdates());
    // The unstarted model used the same server, so a total of one also shows that it sent nothing.
    EXPECT_EQ(server.requests, 1);
    EXPECT_NE(started.lastCheckDescription(), u"未確認"_s);
}

TEST(SoftwareUpdater, TheAutomaticCheckSwitchWritesOnlyAChange) {
    InMemoryDefaultsStore defaults;
    SoftwareUpdaterModel model(std::make_unique<SoftwareUpdater>(QUrl(), defaults, u"1.0"_s, u"1"_s), false);
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    // The spy is attached after the model is built, so only writes made by the setter are counted.
    // Setting true matches the default read from the empty store and writes nothing.
    QSignalSpy writes(&defaults, &DefaultsStore::valueChanged);
    model.setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(writes.count(), 0);
    model.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(model.updater().automaticallyChecksForUpdates());
}

TEST(SoftwareUpdater, VersionTexts) {
    EXPECT_EQ(SoftwareUpdaterModel::versionDescription(u"1.2"_s, u"34"_s), u"1.2 (34)"_s);
    EXPECT_EQ(SoftwareUpdaterModel::versionDescription(u"1.2"_s, QString()), u"1.2 (不明)"_s);
    EXPECT_EQ(SoftwareUpdaterModel::versionDescription(QString(), QString()), u"不明 (不明)"_s);
    // Components compare as numbers, so 10 beats 9 where plain text order would put "1.10" first.
    // A missing component counts as zero, and the first difference decides: in 1.0.1 against 1.1,
    // 0 is below 1 and the last part is irrelevant.
    EXPECT_GT(compareVersions(u"1.10"_s, u"1.9"_s), 0);
    EXPECT_EQ(compareVersions(u"1.0"_s, u"1"_s), 0);
    EXPECT_LT(compareVersions(u"1.0.1"_s, u"1.1"_s), 0);
}
