#include "operations/FileDragDrop.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

const QString uriListType = u"text/uri-list"_s;

QList<QString> canonical(const QList<QString>& urlsOrPaths) {
    QList<QString> result;
    QSet<QString> seen;
    for (const QString& item : urlsOrPaths) {
        const std::optional<QString> path = Location::localPath(item);
        if (path && !seen.contains(*path)) {
            seen.insert(*path);
            result.append(*path);
        }
    }
    return result;
}

// Keeps the bytes of its file formats as written. QMimeData itself would turn "text/uri-list" into one
// URL object per line, parsing every line again, which costs tens of milliseconds for a large selection;
// whoever asks for the URLs gets them from these bytes, through QMimeData's own conversion.
class FileListMimeData final : public QMimeData {
public:
    void setBytes(const QString& format, const QByteArray& bytes) {
        m_formats.append(format);
        m_bytes.append(bytes);
    }

    bool hasFormat(const QString& mimeType) const override {
        return m_formats.contains(mimeType) || QMimeData::hasFormat(mimeType);
    }

    QStringList formats() const override { return m_formats + QMimeData::formats(); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (const qsizetype index = m_formats.indexOf(mimeType); index >= 0)
            return m_bytes.at(index);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QStringList m_formats;
    QList<QByteArray> m_bytes;
};

// Qt hands back its own "text/uri-list" percent-encoded, but other programs may write the bytes of a
// path as they are (UTF-8 or not). Encoding every byte outside ASCII keeps exactly those bytes.
QByteArray percentEncodedBytes(const QByteArray& line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(line.size());
    for (const char c : line) {
        const auto byte = uchar(c);
        if (byte < 0x80) {
            encoded.append(c);
            continue;
        }
        encoded.append('%').append(hex[byte >> 4]).append(hex[byte & 0xf]);
    }
    return encoded;
}

} // namespace

QStringList FileDragDrop::pasteboardTypes() {
    return {uriListType};
}

QList<QString> FileDragDrop::URLs(const QMimeData* data) {
    if (!data || !data->hasFormat(uriListType))
        return {};
    QList<QString> lines;
    for (const QByteArray& line : data->data(uriListType).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QString url = QString::fromLatin1(percentEncodedBytes(trimmed));
        if (url.startsWith(u"file:"_s, Qt::CaseInsensitive))
            lines.append(url);
    }
    return canonical(lines);
}

QList<QString> FileDragDrop::URLs(const Pasteboard& pasteboard) {
    return URLs(pasteboard.mimeData());
}

std::unique_ptr<QMimeData> FileDragDrop::mimeData(const QList<QString>& urls, bool isCut) {
    const QList<QString> paths = canonical(urls);
    if (paths.isEmpty())
        return nullptr;
    // Both lists are sized before they are filled: grown line by line, tens of thousands of lines would
    // be copied again and again.
    QList<QByteArray> lines;
    lines.reserve(paths.size());
    qsizetype length = 0;
    for (const QString& path : paths) {
        lines.append(PathCodec::fileUrlBytes(path));
        length += lines.last().size() + 2;
    }
    QByteArray uriList;
    uriList.reserve(length);
    QByteArray gnomeList = isCut ? "cut" : "copy";
    gnomeList.reserve(gnomeList.size() + length);
    for (const QByteArray& url : std::as_const(lines)) {
        uriList.append(url).append("\r\n");
        gnomeList.append('\n').append(url);
    }
    auto data = std::make_unique<FileListMimeData>();
    data->setBytes(uriListType, uriList);
    data->setBytes(u"x-special/gnome-copied-files"_s, gnomeList);
    if (isCut)
        data->setBytes(u"application/x-kde-cutselection"_s, "1");
    return data;
}

std::optional<int> FileDragDrop::write(const QList<QString>& urls, Pasteboard& pasteboard, bool isCut) {
    std::unique_ptr<QMimeData> data = mimeData(urls, isCut);
    if (!data)
        return std::nullopt;
    pasteboard.setMimeData(std::move(data));
    return pasteboard.changeCount();
}

} // namespace sorvandel
