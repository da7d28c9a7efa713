#include "operations/FileDragDrop.h"

#include "platform/PathCodec.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

const QString uriListType = u"text/uri-list"_s;

std::optional<QString> localPath(const QString& urlOrPath) {
    if (urlOrPath.startsWith(u'/'))
        return PathCodec::standardize(urlOrPath);
    return PathCodec::pathFromFileUrl(urlOrPath);
}

QList<QString> canonical(const QList<QString>& urlsOrPaths) {
    QList<QString> result;
    QSet<QString> seen;
    for (const QString& item : urlsOrPaths) {
        const std::optional<QString> path = localPath(item);
        if (path && !seen.contains(*path)) {
            seen.insert(*path);
            result.append(*path);
        }
    }
    return result;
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
        // Qt keeps "text/uri-list" as URLs and hands them back percent-encoded, so the line is ASCII.
        const QString url = QString::fromLatin1(trimmed);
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
    QByteArray uriList;
    QByteArray gnomeList = isCut ? "cut" : "copy";
    for (const QString& path : paths) {
        const QByteArray url = PathCodec::fileUrlString(path).toLatin1();
        uriList += url + "\r\n";
        gnomeList += '\n' + url;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(uriListType, uriList);
    data->setData(u"x-special/gnome-copied-files"_s, gnomeList);
    if (isCut)
        data->setData(u"application/x-kde-cutselection"_s, "1");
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
