#pragma once

#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace sorvandel::test {

// The folders GLib reads the desktop from. GLib reads them from the environment once per process, and
// GIO keeps the applications and MIME types it found there.
struct GlibFolders {
    QByteArray home;
    QByteArray configHome;
    QByteArray dataHome;
    QByteArray cacheHome;
    QList<QByteArray> dataDirs;

    // As the environment gives them now, with GLib's defaults for unset variables.
    static GlibFolders fromEnvironment();
    // Points GLib and GIO at these folders from now on. Main thread, with no GIO work running.
    void makeCurrent() const;
    // Keeps GIO's MIME database in these folders' MIME folders (the fixture links the system's in), set
    // once: GIO does not follow the data folders there, and each reload leaves the old one behind.
    void keepMimeDatabase() const;
};

// The environment's folders from before a fixture's home replaced them.
struct FoldersBeforeFixture {
    GlibFolders outside = GlibFolders::fromEnvironment();
};

// A private desktop: HOME and the XDG folders in a temporary tree, XDG_DATA_DIRS pointing at a fixture
// folder (with the system's MIME database linked in), fake desktop entries whose programs record their
// working directory and arguments to a file, and a fixture bin folder as the only PATH entry. GLib and
// GIO see these folders for the fixture's life and the environment's afterwards, so a test sees its own
// desktop whatever ran before it in the process. Main thread; one fixture at a time.
class DesktopFixture : private FoldersBeforeFixture, public TempHome {
public:
    DesktopFixture();
    ~DesktopFixture();

    // A program in the bin folder that writes its working directory, then each argument, one per line,
    // to recordPath(name), atomically. Returns its path.
    QString addRecorder(const QString& name);
    QString recordPath(const QString& name) const;
    // Waits (with a deadline) until the program `name` has run; its recorded lines.
    std::optional<QStringList> waitForRecord(const QString& name, int timeoutMs = defaultDeadlineMs) const;

    // Writes applications/<id>.desktop under the fixture's data folder; `exec` is the Exec line.
    QString addApplication(const QString& id, const QString& name, const QStringList& mimeTypes,
                           const QString& exec, const QString& japaneseName = {});
    // An application whose program is a recorder named after the id, taking file URIs.
    QString addRecordingApplication(const QString& id, const QString& name, const QStringList& mimeTypes,
                                    const QString& japaneseName = {});
    void setDefaultApplication(const QString& mimeType, const QString& id);

    QString dataDir() const;
    QString binDir() const;

private:
    std::map<QString, QStringList> m_mimeCache;
    QByteArray m_savedDataDirs;
    QByteArray m_savedPath;
    QByteArray m_savedTerminal;
};

} // namespace sorvandel::test
