#pragma once

#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <string>

namespace sorvandel::test {

// A TLS server on the loopback address for the web engine, which the program's sign-in window reaches
// instead of the network: the OneDrive page sends it on to a sign-in page of another host, as the real
// site does for a browser that is not signed in. Its certificate is made for the run.
class StandInWebServer {
public:
    // Whether it runs; `why` says what is missing when it does not.
    bool start(const QString& folder, std::string& why) {
        using namespace Qt::StringLiterals;
        if (QStandardPaths::findExecutable(u"openssl"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"python3"_s).isEmpty()) {
            why = "openssl and python3 are needed (scripts/install-deps installs them)";
            return false;
        }
        const QString key = folder + u"/key.pem"_s;
        const QString certificate = folder + u"/certificate.pem"_s;
        QProcess openssl;
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s,
                       u"/CN=stand-in"_s, u"-days"_s, u"1"_s, u"-keyout"_s, key, u"-out"_s, certificate});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            why = "no certificate: " + openssl.readAllStandardError().toStdString();
            return false;
        }
        const QString script = folder + u"/server.py"_s;
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(R"(import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.headers.get("Host", "").split(":")[0] == "onedrive.live.com":
            self.send_response(302)
            self.send_header("Location", "https://sign-in.stand-in.test/")
            self.end_headers()
            return
        body = b"<html><body><p>Sign in</p></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *arguments):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)");
        file.close();
        m_server.start(u"python3"_s, {script, certificate, key});
        if (!m_server.waitForStarted(10000) || !waitUntil([&] { return m_server.canReadLine(); }, 20000)) {
            why = "the server did not start: " + m_server.readAllStandardError().toStdString();
            return false;
        }
        m_port = m_server.readLine().trimmed().toInt();
        return m_port > 0;
    }

    ~StandInWebServer() {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    // The web engine's switches that send every host to this server and take its certificate.
    QString engineFlags() const {
        using namespace Qt::StringLiterals;
        return u"\"--host-resolver-rules=MAP * 127.0.0.1:%1\" --ignore-certificate-errors"_s.arg(m_port);
    }

private:
    QProcess m_server;
    int m_port = 0;
};

} // namespace sorvandel::test
