/*
 * Finds icon files by name and size in the theme folders on disk, decodes them and remembers both
 * results. An image request goes through filePath(), which takes the theme list from chain() and
 * searches it with lookUp(); decode() then scales and reads the file found. One mutex guards the
 * theme name, the theme list and both caches, and a generation number ties each stored result to
 * the theme it was computed for.
 */
#include "IconTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStandardPaths>
#include <QTextStream>
#include <memory>
#include <mutex>

namespace sorvandel::IconTheme {

using namespace Qt::StringLiterals;

namespace {

struct ThemeDirectory {
    enum class Type { Fixed, Scalable, Threshold };
    QString path;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    Type type = Type::Threshold;

    // How far the folder's icons are from the wanted size; 0 when they serve it directly.
    int distance(int wanted) const {
        // With size 48 and threshold 2, a Threshold folder is at distance 0 for 50 and 14 for 64,
        // and a Fixed one at 2 and 16. A Scalable folder from 16 to 256 is at 44 for 300.
        switch (type) {
        case Type::Fixed:
            return std::abs(size - wanted);
        case Type::Scalable:
            return wanted < minSize ? minSize - wanted : wanted > maxSize ? wanted - maxSize : 0;
        case Type::Threshold:
            return std::max(0, std::abs(size - wanted) - threshold);
        }
        return std::abs(size - wanted);
    }
};

struct Theme {
    QStringList roots; // every <base>/icons/<name> folder that exists
    QList<ThemeDirectory> directories;
    QStringList inherits;
};

using IniSections = QHash<QString, QHash<QString, QString>>;

// Maps section to key to value. A file that cannot be opened gives an empty result, so callers get
// their defaults; a repeated key keeps its last value.
IniSections readIni(const QString& path) {
    IniSections sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sections;
    QString section;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Splitting at the first equals sign leaves later ones in the value. A line that starts
        // with one has no key and is skipped.
        if (equals > 0 && !line.startsWith(u'#'))
            sections[section].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return sections;
}

QStringList listValue(const QString& value) {
    QStringList out;
    for (const QString& part : value.split(u',', Qt::SkipEmptyParts))
        out.append(part.trimmed());
    return out;
}

// The order is a priority: loadTheme() reads the first index it meets, and lookUp() tries the
// roots in the same sequence.
QStringList baseFolders() {
    QStringList out{QDir::homePath() + u"/.icons"_s};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        out.append(data + u"/icons"_s);
    return out;
}

ThemeDirectory readDirectory(const QString& path, const QHash<QString, QString>& keys) {
    ThemeDirectory directory;
    directory.path = path;
    directory.size = keys.value(u"Size"_s).toInt();
    // Without MinSize and MaxSize, a Scalable folder of Size 48 gets the range 48 to 48. A missing
    // Size counts as 0.
    directory.minSize = keys.value(u"MinSize"_s, QString::number(directory.size)).toInt();
    directory.maxSize = keys.value(u"MaxSize"_s, QString::number(directory.size)).toInt();
    directory.threshold = keys.value(u"Threshold"_s, u"2"_s).toInt();
    const QString type = keys.value(u"Type"_s, u"Threshold"_s);
    directory.type = type == u"Fixed"_s      ? ThemeDirectory::Type::Fixed
                     : type == u"Scalable"_s ? ThemeDirectory::Type::Scalable
                                             : ThemeDirectory::Type::Threshold;
    return directory;
}

Theme loadTheme(const QString& name) {
    Theme theme;
    bool haveIndex = false;
    for (const QString& base : baseFolders()) {
        const QString root = base + u'/' + name;
        if (!QFileInfo(root).isDir())
            continue;
        // The root counts even without an index of its own, so icons added in a user's folder are
        // found through an index from a later base folder.
        theme.roots.append(root);
        const QString index = root + u"/index.theme"_s;
        if (haveIndex || !QFileInfo::exists(index))
            continue;
        haveIndex = true;
        const IniSections ini = readIni(index);
        const auto main = ini.value(u"Icon Theme"_s);
        theme.inherits = listValue(main.value(u"Inherits"_s));
        for (const QString& path : listValue(main.value(u"Directories"_s))) {
            const auto keys = ini.value(path);
            // Folders for other display scales are left out; a missing Scale counts as 1.
            if (keys.value(u"Scale"_s, u"1"_s).toInt() == 1)
                theme.directories.append(readDirectory(path, keys));
        }
    }
    return theme;
}

QStringList extensions() {
    // Built once, on the first call. PNG comes first, so it is chosen when an exact-size folder
    // holds the icon in several formats; the others are listed only if Qt can read them.
    static const QStringList list = [] {
        QStringList out{u"png"_s};
        const auto formats = QImageReader::supportedImageFormats();
        if (formats.contains("svg"))
            out.append(u"svg"_s);
        if (formats.contains("xpm"))
            out.append(u"xpm"_s);
        return out;
    }();
    return list;
}

// The caches are shared by every thread; the lock guards only the maps. Looking files up and decoding
// them run outside it, so a caller that finds its icon cached (the main thread drawing placeholders) never
// waits behind another thread's disk search. Two threads missing the same name both compute it and the
// first result stays; results computed for a theme that was replaced meanwhile are dropped.
class Registry {
public:
    static Registry& instance() {
        static Registry registry;
        return registry;
    }

    void setThemeName(const QString& name) {
        const std::lock_guard lock(m_mutex);
        if (name == m_themeName)
            return;
        m_themeName = name;
        // Searches already running hold the old number, so their results are not stored in the
        // emptied caches.
        ++m_generation;
        m_chain.clear();
        m_paths.clear();
        m_images.clear();
    }

    QString themeName() {
        const std::lock_guard lock(m_mutex);
        return m_themeName;
    }

    void loadThemes() { (void)chain(); }

    QString filePath(const QString& name, int pixelSize) {
        const QString key = cacheKey(name, pixelSize);
        quint64 generation = 0;
        {
            const std::lock_guard lock(m_mutex);
            // An empty path is a cached answer too, so a missing icon does not cost a disk search
            // on every call.
            if (const auto cached = m_paths.constFind(key); cached != m_paths.constEnd())
                return *cached;
            generation = m_generation;
        }
        // chain() locks m_mutex itself, and one thread must not lock a std::mutex twice, so the
        // lock above has to be released first.
        const QString found = lookUp(chain(), name, pixelSize);
        const std::lock_guard lock(m_mutex);
        if (generation == m_generation && !m_paths.contains(key))
            m_paths.insert(key, found);
        return found;
    }

    QImage image(const QStringList& names, int pixelSize) {
        for (const QString& name : names) {
            const QString key = cacheKey(name, pixelSize);
            quint64 generation = 0;
            {
                const std::lock_guard lock(m_mutex);
                if (const auto cached = m_images.constFind(key); cached != m_images.constEnd()) {
                    // A cached null image means this name was tried without success; go on to the
                    // next one.
                    if (!cached->isNull())
                        return *cached;
                    continue;
                }
                generation = m_generation;
            }
            QImage decoded = decode(filePath(name, pixelSize), pixelSize);
            {
                const std::lock_guard lock(m_mutex);
                if (generation == m_generation) {
                    if (const auto first = m_images.constFind(key); first != m_images.constEnd())
                        decoded = *first;
                    else
                        m_images.insert(key, decoded);
                }
            }
            if (!decoded.isNull())
                return decoded;
        }
        return {};
    }

private:
    using Chain = QList<std::shared_ptr<const Theme>>;

    // The separator keeps name and size apart: without it "a1" at 6 and "a" at 16 would both be
    // "a16".
    static QString cacheKey(const QString& name, int pixelSize) {
        return name + u'@' + QString::number(pixelSize);
    }

    static QImage decode(const QString& path, int pixelSize) {
        if (path.isEmpty())
            return {};
        QImageReader reader(path);
        const QSize natural = reader.size();
        // Set before reading, so that the reader delivers the final size. For 48, an image of 64 ×
        // 32 becomes 48 × 24.
        if (natural.isValid())
            reader.setScaledSize(natural.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio));
        // A failed read stays null through the conversion, and image() then tries its next name.
        return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The themes searched in order: the theme, what it inherits, Adwaita, hicolor. Read from disk once
    // per theme name, outside the lock.
    Chain chain() {
        QString themeName;
        quint64 generation = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_chain.isEmpty())
                return m_chain;
            themeName = m_themeName;
            generation = m_generation;
        }
        Chain themes;
        QStringList names;
        std::function<void(const QString&)> add = [&](const QString& name) {
            // A name is recorded before its parents are visited, so themes that inherit each other
            // end the recursion. hicolor is held back because it must come last: if One inherits
            // "Two,hicolor" and Two nothing, the order is One, Two, Adwaita, hicolor.
            if (name.isEmpty() || names.contains(name) || name == u"hicolor"_s)
                return;
            names.append(name);
            const auto theme = std::make_shared<const Theme>(loadTheme(name));
            themes.append(theme);
            for (const QString& parent : theme->inherits)
                add(parent);
        };
        add(themeName);
        add(u"Adwaita"_s); // the generic fallback for themes without file-type icons
        themes.append(std::make_shared<const Theme>(loadTheme(u"hicolor"_s)));
        const std::lock_guard lock(m_mutex);
        if (generation == m_generation && m_chain.isEmpty())
            m_chain = themes;
        return themes;
    }

    // The first theme that has the icon at any size wins, even if a later one fits better. For 40
    // pixels, Threshold folders of 16, 32 and 48 with threshold 2 are at 22, 6 and 6; listed in
    // that order, a file in the 32 folder is kept, as 48 is no closer.
    static QString lookUp(const Chain& themes, const QString& name, int pixelSize) {
        for (const auto& theme : themes) {
            QString best;
            int bestDistance = std::numeric_limits<int>::max();
            for (const ThemeDirectory& directory : theme->directories) {
                const int distance = directory.distance(pixelSize);
                if (distance >= bestDistance)
                    continue;
                for (const QString& root : theme->roots) {
                    for (const QString& extension : extensions()) {
                        const QString file = root + u'/' + directory.path + u'/' + name + u'.' + extension;
                        // A folder without the file leaves bestDistance alone, so a farther folder
                        // can still serve.
                        if (!QFileInfo::exists(file))
                            continue;
                        if (distance == 0)
                            return file;
                        best = file;
                        bestDistance = distance;
                    }
                }
            }
            if (!best.isEmpty())
                return best;
        }
        // Last resort outside the themes: loose PNG files, taken whatever their size.
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString file = data + u"/pixmaps/"_s + name + u".png"_s;
            if (QFileInfo::exists(file))
                return file;
        }
        return {};
    }

    std::mutex m_mutex;
    QString m_themeName = u"Adwaita"_s;
    quint64 m_generation = 0; // counts theme changes
    // Empty means not loaded yet; a loaded list holds at least hicolor.
    Chain m_chain;
    QHash<QString, QString> m_paths;
    QHash<QString, QImage> m_images;
};

} // namespace

void setThemeName(const QString& name) {
    Registry::instance().setThemeName(name);
}

QString themeName() {
    return Registry::instance().themeName();
}

void loadThemes() {
    Registry::instance().loadThemes();
}

QString filePath(const QString& name, int pixelSize) {
    return Registry::instance().filePath(name, pixelSize);
}

QImage image(const QStringList& names, int pixelSize) {
    return Registry::instance().image(names, pixelSize);
}

} // namespace sorvandel::IconTheme
