#include "FileItem.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <string_view>

#include "files/FileItemReader.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

Result<FileItem> FileItem::make(const QString& path) {
    static const FileItemReader reader;
    return reader.read(path);
}

namespace {

// Lower case, none longer than longestArchiveExtension.
constexpr std::array<std::string_view, 14> archiveExtensions{
    "7z", "bz2", "cab", "gz", "lha", "lzh", "rar", "tar", "tbz", "tbz2", "tgz", "txz", "xz", "zip"};
constexpr qsizetype longestArchiveExtension = 4;

} // namespace

const QSet<QString>& FileItem::compressedArchiveExtensions() {
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const std::string_view extension : archiveExtensions)
            set.insert(QString::fromLatin1(extension.data(), qsizetype(extension.size())));
        return set;
    }();
    return extensions;
}

bool FileItem::isCompressedArchive() const {
    if (isDirectory)
        return false;
    // Asked of every selected item when an item menu is built: the extension is lower-cased in place
    // rather than copied.
    const qsizetype dot = url.lastIndexOf(u'.');
    if (dot <= url.lastIndexOf(u'/') + 1) // no dot in the name, or only the leading one
        return false;
    const QStringView extension = QStringView(url).sliced(dot + 1);
    if (extension.size() > longestArchiveExtension)
        return false;
    char lower[longestArchiveExtension];
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        if (c >= 0x80) // lower-cased as text: a few letters outside ASCII become ASCII ones
            return compressedArchiveExtensions().contains(extension.toString().toLower());
        lower[i] = c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : char(c);
    }
    return std::ranges::find(archiveExtensions, std::string_view(lower, size_t(extension.size()))) !=
           archiveExtensions.end();
}

size_t qHash(const FileItem& item, size_t seed) {
    return qHashMulti(seed, item.url, item.name, item.isDirectory, item.fileSize.value_or(-1),
                      item.modificationDate.value_or(QDateTime()));
}

} // namespace sorvandel
