#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "platform/PathCodec.h"

namespace sorvandel::test {

TempTree::TempTree(const QStringList& relativePaths)
    : m_root(QDir(m_dir.path()).canonicalPath()) {
    create(relativePaths);
}

TempTree::~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(m_dir.path()).toStdString()),
                                ignored);
}

QString TempTree::path(const QString& relative) const {
    if (relative.isEmpty())
        return m_root;
    QString rel = relative;
    while (rel.endsWith(u'/'))
        rel.chop(1);
    return m_root + u'/' + rel;
}

void TempTree::create(const QStringList& relativePaths) const {
    for (const QString& rel : relativePaths) {
        if (rel.endsWith(u'/')) {
            QDir().mkpath(path(rel));
        } else {
            write(rel, {});
        }
    }
}

void TempTree::write(const QString& relative, const QByteArray& contents) const {
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot create " << target.toStdString();
    file.write(contents);
}

QByteArray TempTree::read(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempTree::exists(const QString& relative) const {
    return QFileInfo::exists(path(relative));
}

TempHome::TempHome(const QStringList& relativePaths)
    : TempTree(relativePaths) {
    const std::pair<const char*, QString> vars[] = {
        {"HOME", root()},
        {"XDG_CONFIG_HOME", path(QStringLiteral(".config"))},
        {"XDG_DATA_HOME", path(QStringLiteral(".local/share"))},
        {"XDG_CACHE_HOME", path(QStringLiteral(".cache"))},
        {"XDG_STATE_HOME", path(QStringLiteral(".local/state"))},
        {"XDG_RUNTIME_DIR", path(QStringLiteral(".runtime"))},
    };
    for (const auto& [name, value] : vars) {
        m_saved[name] =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        QDir().mkpath(value);
        qputenv(name, PathCodec::encode(value));
    }
    // Kept as found: a test may point it into the home for the home's life.
    m_saved["XDG_DATA_DIRS"] = qEnvironmentVariableIsSet("XDG_DATA_DIRS")
                                   ? std::optional<QByteArray>(qgetenv("XDG_DATA_DIRS"))
                                   : std::nullopt;
    QFile::setPermissions(path(QStringLiteral(".runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A variable that was unset comes back empty, which GLib and Qt read as unset. Unsetting it would make
// the next home add it again, and adding a variable moves the environment's array while a library's thread
// (GIO's, D-Bus's) may be reading it; replacing a value leaves the array where it is.
TempHome::~TempHome() {
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value.value_or(QByteArray()));
}

} // namespace sorvandel::test
