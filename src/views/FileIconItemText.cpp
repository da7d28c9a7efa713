/*
 * Builds an icon item's secondary texts from its location, tags and cloud state. The detail line
 * is made as runs so that the painter can colour the tag dots, and plainText() joins the same runs
 * for measuring and eliding.
 */
#include "views/FileIconItemText.h"

#include "views/FileItemStyling.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace sorvandel::FileIconItemText {

QList<Run> detailRuns(const std::optional<QString>& relativePath, const QList<FinderTag>& tags,
                      const CloudItemState& cloudState) {
    QList<Run> runs;
    // Adds the dot only when something precedes it, so the line never starts with one: location
    // "a/b" and tag "Red" give "a/b · ● Red", the tag alone "● Red".
    auto separate = [&runs] {
        if (!runs.isEmpty())
            runs.append({u" · "_s, std::nullopt});
    };
    if (relativePath)
        runs.append({*relativePath, std::nullopt});
    for (const FinderTag& tag : tags) {
        separate();
        runs.append({u"● "_s, FileItemStyling::tagColor(tag.color)});
        runs.append({tag.name, std::nullopt});
    }
    const QString cloud = FileItemStyling::cloudStateText(cloudState);
    if (!cloud.isEmpty()) {
        separate();
        runs.append({cloud, std::nullopt});
    }
    return runs;
}

QString plainText(const QList<Run>& runs) {
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

QString accessibleLabel(const QString& name, const std::optional<QString>& relativePath,
                        const QList<FinderTag>& tags, const CloudItemState& cloudState) {
    QStringList parts;
    if (relativePath)
        parts.append(u"場所: "_s + *relativePath);
    if (!tags.isEmpty()) {
        QStringList names;
        for (const FinderTag& tag : tags)
            names.append(tag.name);
        parts.append(u"タグ: "_s + names.join(u", "_s));
    }
    const QString cloud = FileItemStyling::cloudStateText(cloudState);
    if (!cloud.isEmpty())
        parts.append(u"iCloud: "_s + cloud);
    // Without details the bare name is returned, with no trailing comma.
    if (parts.isEmpty())
        return name;
    return name + u", "_s + parts.join(u", "_s);
}

} // namespace sorvandel::FileIconItemText
