#pragma once

#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace sorvandel::test {

// A private desktop: HOME and the XDG folders in a temporary tree, XDG_DATA_DIRS pointing at a fixture
// folder (with the system's MIME database linked in), fake desktop entries whose programs record their
// working directory and arguments to a file, and a fixture bin folder as the only PATH entry.
class DesktopFixture : public TempHome {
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
    bool m_hadTerminal = false;
};

} // namespace sorvandel::test
