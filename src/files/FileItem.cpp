#include "FileItem.h"

#include <QSet>

#include "files/FileItemReader.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

Result<FileItem> FileItem::make(const QString& path) {
    static const FileItemReader reader;
    return reader.read(path);
}

const QSet<QString>& FileItem::compressedArchiveExtensions() {
    static const QSet<QString> extensions{u"7z"_s,  u"bz2"_s, u"cab"_s, u"gz"_s,  u"lha"_s,
                                          u"lzh"_s, u"rar"_s, u"tar"_s, u"tbz"_s, u"tbz2"_s,
                                          u"tgz"_s, u"txz"_s, u"xz"_s,  u"zip"_s};
    return extensions;
}

bool FileItem::isCompressedArchive() const {
    if (isDirectory)
        return false;
    const QString fileName = PathCodec::fileName(url);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    return compressedArchiveExtensions().contains(fileName.mid(dot + 1).toLower());
}

std::optional<QString> FileItem::oneDriveContainerName(const QString& path) {
    // Standardizing only drops components, so a path without this text never names a container; the
    // listing asks this for every item.
    if (!path.contains(u"CloudStorage"))
        return std::nullopt;
    const QStringList components = PathCodec::standardize(path).split(u'/', Qt::SkipEmptyParts);
    const qsizetype library = components.indexOf(u"Library"_s);
    if (library < 0 || library + 2 >= components.size())
        return std::nullopt;
    if (components[library + 1] != u"CloudStorage")
        return std::nullopt;
    const QString& container = components[library + 2];
    if (container == u"OneDrive" || container.startsWith(u"OneDrive-"))
        return container;
    return std::nullopt;
}

size_t qHash(const FileItem& item, size_t seed) {
    return qHashMulti(seed, item.url, item.name, item.isDirectory, item.fileSize.value_or(-1),
                      item.modificationDate.value_or(QDateTime()));
}

} // namespace sorvandel
