/*
 * Builds a throwaway desktop for a test and makes GLib and GIO read it in place of the real one.
 * The constructor prepares the folders, changes the environment and then hands GLib the folders
 * that environment names; the destructor puts both back. In between, a test writes desktop
 * entries, with the MIME cache GIO looks them up in, and scripts that leave their arguments in a
 * record file, which shows what was launched and with which files.
 */
#include "DesktopFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gio/gio.h>
#include <vector>

// GLib's own test harness points the folders at each test's with this call, exported since GLib 2.60
// but left out of the installed headers. GIO drops the applications it found when the configuration
// folder changes.
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...) G_GNUC_NULL_TERMINATED;

namespace sorvandel::test {

using namespace Qt::StringLiterals;

GlibFolders GlibFolders::fromEnvironment() {
    const auto variable = [](const char* name, const QByteArray& fallback) {
        const QByteArray value = qgetenv(name);
        return value.isEmpty() ? fallback : value;
    };
    GlibFolders folders;
    // HOME comes first, since the fallbacks build on it: with HOME=/tmp/t and XDG_CONFIG_HOME
    // unset or empty, the configuration folder is /tmp/t/.config.
    folders.home = variable("HOME", g_get_home_dir());
    folders.configHome = variable("XDG_CONFIG_HOME", folders.home + "/.config");
    folders.dataHome = variable("XDG_DATA_HOME", folders.home + "/.local/share");
    folders.cacheHome = variable("XDG_CACHE_HOME", folders.home + "/.cache");
    for (const QByteArray& dir : variable("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/").split(':')) {
        if (!dir.isEmpty())
            folders.dataDirs.append(dir);
    }
    return folders;
}

void GlibFolders::makeCurrent() const {
    std::vector<const gchar*> dirs;
    for (const QByteArray& dir : dataDirs)
        dirs.push_back(dir.constData());
    // This null ends the list of data folders; the one in the call below ends its arguments.
    dirs.push_back(nullptr);
    g_set_user_dirs("HOME", home.constData(), "XDG_CONFIG_HOME", configHome.constData(), "XDG_DATA_HOME",
                    dataHome.constData(), "XDG_CACHE_HOME", cacheHome.constData(), "XDG_DATA_DIRS",
                    dirs.data(), nullptr);
}

void GlibFolders::keepMimeDatabase() const {
    QList<QByteArray> wanted{dataHome + "/mime"};
    for (const QByteArray& dir : dataDirs)
        wanted.append(dir + "/mime");
    QList<QByteArray> current;
    for (const gchar* const* dir = g_content_type_get_mime_dirs(); dir && *dir; ++dir)
        current.append(*dir);
    // Compared as text and in order, data home first, so a later call with the same folders
    // changes nothing.
    if (current == wanted)
        return;
    std::vector<const gchar*> dirs;
    for (const QByteArray& dir : wanted)
        dirs.push_back(dir.constData());
    dirs.push_back(nullptr);
    g_content_type_set_mime_dirs(dirs.data());
}

// The base classes are built in the order declared, so `outside` has read the environment before
// TempHome changes it.
DesktopFixture::DesktopFixture()
    : TempHome({u"xdg/applications/"_s, u"bin/"_s, u"records/"_s, u".config/"_s})
    , m_savedDataDirs(qgetenv("XDG_DATA_DIRS"))
    , m_savedPath(qgetenv("PATH"))
    , m_savedTerminal(qgetenv("TERMINAL")) {
    QFile::link(u"/usr/share/mime"_s, path(u"xdg/mime"_s));
    qputenv("XDG_DATA_DIRS", dataDir().toUtf8());
    qputenv("PATH", binDir().toUtf8());
    // Emptied rather than unset, for the reason TempHome gives.
    qputenv("TERMINAL", QByteArray());
    // The folders from outside, not the fixture's: they normally stay the same from one fixture to
    // the next, while a new temporary path would force a reload each time.
    outside.keepMimeDatabase();
    GlibFolders::fromEnvironment().makeCurrent();
}

DesktopFixture::~DesktopFixture() {
    qputenv("XDG_DATA_DIRS", m_savedDataDirs);
    qputenv("PATH", m_savedPath);
    qputenv("TERMINAL", m_savedTerminal);
    // TempHome's destructor has not run yet, so the folders come from `outside` and not from the
    // environment.
    outside.makeCurrent();
}

QString DesktopFixture::dataDir() const {
    return path(u"xdg"_s);
}

QString DesktopFixture::binDir() const {
    return path(u"bin"_s);
}

QString DesktopFixture::recordPath(const QString& name) const {
    return path(u"records/"_s + name);
}

QString DesktopFixture::addRecorder(const QString& name) {
    const QString out = recordPath(name);
    // PATH holds only the fixture's bin folder, so mv needs its full path. The rename comes last,
    // so a record that exists is complete, as waitForRecord assumes.
    const QString script = u"#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"_s +
                           out + u".tmp' && /bin/mv '"_s + out + u".tmp' '"_s + out + u"'\n"_s;
    const QString program = binDir() + u'/' + name;
    write(u"bin/"_s + name, script.toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                       QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
    return program;
}

std::optional<QStringList> DesktopFixture::waitForRecord(const QString& name, int timeoutMs) const {
    const QString file = recordPath(name);
    if (!QTest::qWaitFor([&] { return QFile::exists(file); }, timeoutMs))
        return std::nullopt;
    QString text = QString::fromUtf8(read(u"records/"_s + name));
    // Only one newline goes, so an empty last argument survives: a run in /tmp with one empty
    // argument gives /tmp and an empty string.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QString DesktopFixture::addApplication(const QString& id, const QString& name, const QStringList& mimeTypes,
                                       const QString& exec, const QString& japaneseName) {
    QString entry = u"[Desktop Entry]\nType=Application\nName="_s + name + u'\n';
    if (!japaneseName.isEmpty())
        entry += u"Name[ja]="_s + japaneseName + u'\n';
    entry += u"Exec="_s + exec + u"\nMimeType="_s + mimeTypes.join(u';') + u";\n"_s;
    const QString relative = u"xdg/applications/"_s + id + u".desktop"_s;
    write(relative, entry.toUtf8());
    // GIO finds applications for a type through the cache that update-desktop-database writes.
    for (const QString& type : mimeTypes)
        m_mimeCache[type].append(id + u".desktop"_s);
    // Rewritten whole from the applications added so far: after viewer and editor for text/plain,
    // the line is text/plain=viewer.desktop;editor.desktop;
    QByteArray cache("[MIME Cache]\n");
    for (auto it = m_mimeCache.cbegin(); it != m_mimeCache.cend(); ++it)
        cache += (it->first + u'=' + it->second.join(u';') + u";\n"_s).toUtf8();
    write(u"xdg/applications/mimeinfo.cache"_s, cache);
    return path(relative);
}

QString DesktopFixture::addRecordingApplication(const QString& id, const QString& name,
                                                const QStringList& mimeTypes, const QString& japaneseName) {
    const QString program = addRecorder(id);
    return addApplication(id, name, mimeTypes, program + u" %U"_s, japaneseName);
}

void DesktopFixture::setDefaultApplication(const QString& mimeType, const QString& id) {
    const QString relative = u".config/mimeapps.list"_s;
    // Later defaults are appended, which keeps them under the one group header written here first.
    QByteArray existing = exists(relative) ? read(relative) : QByteArray("[Default Applications]\n");
    existing += (mimeType + u'=' + id + u".desktop\n"_s).toUtf8();
    write(relative, existing);
}

} // namespace sorvandel::test
