/*
 * Drives the real sign-in window against servers on the loopback address and checks what it
 * reports to its delegate. FakeService answers the script's requests with fixed replies and keeps
 * them for inspection; Delegate counts callbacks and decides whether the window may close. Loads
 * and scripts end later than the call that starts them, so a test starts one, waits through
 * waitUntil and only then reads the counters or the outcome. Where a window is made, the temporary
 * home and the delegate are made before it, so that both outlive it.
 */
#include "cloud/web/OneDriveSignInWindow.h"
#include "cloud/OneDriveFolderColorWriter.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// A loopback web service with the three endpoints the colour script calls. Records every request.
class FakeService final : public QObject {
public:
    // Header names are stored in lower case and have to be looked up that way; of a repeated
    // header the last value stays.
    struct Request {
        QByteArray method, target, body;
        QMap<QByteArray, QByteArray> headers;
    };

    // Listens on a port the system picks, so no fixed port has to be free. The inner loop takes
    // connections until none is waiting.
    FakeService() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    // The path follows the port directly, so it has to begin with a slash.
    QUrl url(const QString& path) const {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(server.serverPort()).arg(path));
    }

    QList<Request> requests;

private:
    // Runs for each chunk that arrives. A request may be split anywhere, so its bytes gather per
    // socket, and the method returns until the blank line and the whole body are there. With the
    // blank line at index 100 and a content length of 20, it waits for 124 bytes.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        // value() gives an empty array for a word that is missing, where an index would be out of
        // range.
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon divides, so a value with colons of its own, such as a host with
            // its port, stays whole.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // A request without this header, as a GET usually is, counts as having no body.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // buffer refers to the entry removed here: the body is copied out before, and buffer must
        // not be used after.
        buffers.remove(socket);
        requests.append(request);
        respond(socket, request);
    }

    // Picks the reply by a part of the target; any other target, the page and its icon included,
    // gets the small HTML page. The connection closes after each reply, so read() expects one
    // request per socket.
    void respond(QTcpSocket* socket, const Request& request) {
        QByteArray body = "<html><body>files</body></html>";
        QByteArray type = "text/html";
        if (request.target.contains("/_api/web/currentuser")) {
            body = R"({"d":{"Email":"","LoginName":"i:0#.f|membership| Me@Example.com "}})";
            type = "application/json";
        } else if (request.target.contains("/_api/contextinfo")) {
            // This digest has to come back in the header of the colour request, where the test
            // looks for it.
            body = R"({"d":{"GetContextWebInformation":{"FormDigestValue":"digest-1"}}})";
            type = "application/json";
        } else if (request.target.contains("/_api/foldercoloring/stampcolor")) {
            body = "";
            type = "application/json";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes written above have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
};

// Lets the loopback page load over plain http; records what the window reports.
class Delegate final : public OneDriveSignInSurfaceDelegate {
public:
    bool allowsNavigation(const OneDriveSignInSurface&, const QUrl&) override { return true; }
    void pageFinished(OneDriveSignInSurface&) override { ++finished; }
    void pageStarted(OneDriveSignInSurface&) override {}
    void renderProcessEnded(OneDriveSignInSurface&) override {}
    void pageFailed(OneDriveSignInSurface&, const AppError& error, bool) override {
        ++failed;
        lastError = error;
    }
    void retryPressed(OneDriveSignInSurface&) override {}
    bool shouldClose(OneDriveSignInSurface&) override { return mayClose; }
    void closed(OneDriveSignInSurface&) override { ++closings; }
    int finished = 0, failed = 0, closings = 0;
    bool mayClose = true;
    AppError lastError;
};

} // namespace

// The real web engine runs the colour script against a loopback service, end to end.
TEST(OneDriveSignInWindow, RunsTheColourScriptInThePage) {
    test::TempHome home;
    FakeService service;
    Delegate delegate;
    const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};
    const QUuid profile = QUuid::createUuid();
    OneDriveSignInWindow window(account, profile, delegate);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(OneDriveSignInWindow::profileFolder(profile)).constData(), &folder),
              0);
    // The mask drops the file type and keeps the permissions: the profile folder is open to its
    // owner alone. It exists as soon as the window is made, before any load.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // The site path given to the script names no host, so its requests go to the origin of the
    // page; the page has to be loaded first.
    window.load(service.url(u"/personal/me/files"_s), std::chrono::seconds(60));
    ASSERT_TRUE(test::waitUntil([&] { return delegate.finished == 1; }, 60000));

    // Empty until the callback runs, which tells "no answer yet" from an answer that holds an
    // error.
    std::optional<Result<QVariant>> outcome;
    // Names and values are matched by position: the third name, color, takes the third value, 5.
    window.runScript(
        OneDriveFolderColorWriter::scriptBody(),
        {u"sitePath"_s, u"folderPath"_s, u"color"_s, u"expectedEmail"_s, u"expectedCID"_s},
        {u"/personal/me"_s, u"/personal/me/Documents/O'Brien"_s, u"5"_s, u"me@example.com"_s, QString()},
        [&](Result<QVariant> r) { outcome = std::move(r); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 60000));
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description.toStdString();
    EXPECT_EQ(outcome->value().toMap().value(u"status"_s).toString(), u"saved"_s);

    QList<FakeService::Request> api; // the page itself and its icon are not the script's
    for (const auto& request : service.requests) {
        if (request.target.contains("/_api/"))
            api.append(request);
    }
    // Stops the test on another count, since the checks below index the list up to 2.
    ASSERT_EQ(api.size(), 3);
    EXPECT_EQ(api[0].target, "/personal/me/_api/web/currentuser?$select=Email,LoginName");
    EXPECT_EQ(api[1].method, "POST");
    const auto& stamp = api[2];
    EXPECT_EQ(stamp.method, "POST");
    // The folder travels as a quoted literal: %27 is the quote and %2F the slash. The apostrophe
    // inside the name is doubled before encoding, so that it does not end the literal: O'Brien
    // becomes O%27%27Brien.
    EXPECT_EQ(stamp.target, "/personal/me/_api/foldercoloring/stampcolor(DecodedUrl=@a1)?@a1="
                            "%27%2Fpersonal%2Fme%2FDocuments%2FO%27%27Brien%27");
    EXPECT_EQ(stamp.headers.value("x-requestdigest"), "digest-1");
    const QVariantMap body = QJsonDocument::fromJson(stamp.body).toVariant().toMap();
    EXPECT_EQ(body.value(u"coloringInformation"_s).toMap().value(u"ColorHex"_s).toString(), u"5"_s);
    EXPECT_EQ(delegate.failed, 0);
}

// Without a window manager the window has no frame: Escape and its own close button close it, each
// asking the delegate first.
TEST(OneDriveSignInWindow, EscapeAndTheCloseButtonCloseTheWindow) {
    test::TempHome home;
    Delegate delegate;
    const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};
    OneDriveSignInWindow window(account, QUuid::createUuid(), delegate);
    auto* close = window.findChild<QPushButton*>(u"oneDriveSignInCloseButton"_s);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), u"閉じる"_s);

    const std::function<void()> ways[] = {[&] { QTest::keyClick(&window, Qt::Key_Escape); },
                                          [&] { close->click(); }};
    // Each way is tried twice: refused, it must leave the window visible; allowed, it must hide it
    // and report exactly one closing. The window is shown anew each round, because the round
    // before has hidden it.
    for (const auto& closeIt : ways) {
        window.showAndActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        delegate.mayClose = false;
        closeIt();
        EXPECT_TRUE(window.isVisible()) << "closed while the delegate refused";
        delegate.mayClose = true;
        const int closedBefore = delegate.closings;
        closeIt();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(delegate.closings, closedBefore + 1);
    }
}

// A page that cannot load is told to the user in a Japanese sentence; the engine's own code goes to the
// log only.
TEST(OneDriveSignInWindow, AFailedLoadIsToldInJapaneseAndTheEnginesCodeIsLogged) {
    test::TempHome home;
    Delegate delegate;
    const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};
    OneDriveSignInWindow window(account, QUuid::createUuid(), delegate);
    quint16 port = 0;
    {
        // Borrows a free port and gives it up at the end of the block, so that nothing listens
        // there and the connection is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    // Made before the load, so that the line logged for the failure is captured.
    test::LogCapture capture;
    window.load(QUrl(u"http://127.0.0.1:%1/files"_s.arg(port)), std::chrono::seconds(60));
    ASSERT_TRUE(test::waitUntil([&] { return delegate.failed == 1; }, 60000));
    // The code 0 will do here, because a refused connection reads as the general sentence of its
    // domain; the check below pins the wording.
    EXPECT_EQ(delegate.lastError.description,
              OneDriveSignInWindow::loadFailureText(QWebEngineLoadingInfo::ConnectionErrorDomain, 0));
    EXPECT_EQ(
        delegate.lastError.description,
        u"OneDriveのページを開けませんでした。サーバーに接続できません。インターネットへの接続を確認してください。"_s);
    const QStringList lines = capture.messages(u"com.zefin.Sorvandel.lifecycle"_s);
    // One failure makes one line, no more.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(u"net::ERR_CONNECTION_REFUSED"_s)) << lines.first().toStdString();
}

// A server name that does not resolve is told as a server not found, whichever domain the engine files
// it under; a refused connection stays a connection that could not be made.
TEST(OneDriveSignInWindow, AServerNameThatDoesNotResolveReadsAsAServerNotFound) {
    const QString notFound =
        u"OneDriveのページを開けませんでした。サーバーが見つかりません。インターネットへの接続を確認してください。"_s;
    const QString notConnected =
        u"OneDriveのページを開けませんでした。サーバーに接続できません。インターネットへの接続を確認してください。"_s;
    // The domain alone does not decide the sentence: -105 and -102 share the connection domain but
    // read differently.
    const struct {
        int domain;
        int code;
        QString text;
    } cases[] = {
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -105, notFound},     // ERR_NAME_NOT_RESOLVED
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -137, notFound},     // ERR_NAME_RESOLUTION_FAILED
        {QWebEngineLoadingInfo::DnsErrorDomain, -800, notFound},            // ERR_DNS_MALFORMED_RESPONSE
        {QWebEngineLoadingInfo::ConnectionErrorDomain, -102, notConnected}, // ERR_CONNECTION_REFUSED
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneDriveSignInWindow::loadFailureText(c.domain, c.code), c.text) << c.code;
}

// The web engine's own code frees memory with a mismatched size; that is not ours to mend, and the
// environment of each test cannot carry its own sanitizer options.
extern "C" const char* __asan_default_options() {
    // The sanitizer's runtime finds this function by its plain C name at start-up, so the name and
    // the linkage must stay as they are.
    return "new_delete_type_mismatch=0";
}
