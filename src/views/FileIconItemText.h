#pragma once

#include "cloud/CloudItemState.h"
#include "files/FinderTag.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

// The texts of one icon-grid item besides its name. Pure functions.
namespace FileIconItemText {

// One run of the detail line; a run with a colour is a tag's dot ("● ").
struct Run {
    QString text;
    std::optional<QColor> color;

    friend bool operator==(const Run&, const Run&) = default;
};

// The detail line: the location (when given); then each tag as "● " in the tag's colour and its name;
// then the cloud-state text (when not empty); parts separated by " · ". Empty: no detail line.
QList<Run> detailRuns(const std::optional<QString>& relativePath, const QList<FinderTag>& tags,
                      const CloudItemState& cloudState);
QString plainText(const QList<Run>& runs);

// The item's accessible label: the name, then, when any exist, ", " and the parts "場所: " + location,
// "タグ: " + the tag names joined by ", ", "iCloud: " + the cloud-state text, joined by ", ".
QString accessibleLabel(const QString& name, const std::optional<QString>& relativePath,
                        const QList<FinderTag>& tags, const CloudItemState& cloudState);

} // namespace FileIconItemText

} // namespace sorvandel
