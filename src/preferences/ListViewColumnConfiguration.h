#pragma once

#include "platform/AppError.h"
#include "preferences/FileListColumn.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

namespace sorvandel {

// The list view's columns, left to right, and each column's width in points measured at the 18-point
// list font size, keyed by the column's raw value. Building one from its fields normalises nothing;
// decoding normalises both fields.
struct ListViewColumnConfiguration {
    QList<FileListColumn> visibleColumns;
    QMap<QString, double> widthsAtEighteenPoints;

    // Keeps each column at its first occurrence; an empty result gives the default columns, otherwise
    // name comes first (added when missing).
    static QList<FileListColumn> normalizedColumns(const QList<FileListColumn>& columns);
    // Keeps the entries keyed by a column raw value whose width is finite and greater than zero.
    static QMap<QString, double> normalizedWidths(const QMap<QString, double>& widths);

    // Writes both keys always.
    QJsonObject toJson() const;
    // Both keys are optional (absent or null: the default columns, no widths); a column that names no
    // case or a width that is not a number fails the whole record.
    static Result<ListViewColumnConfiguration> fromJson(const QJsonValue& value);

    friend bool operator==(const ListViewColumnConfiguration&, const ListViewColumnConfiguration&) = default;
};

} // namespace sorvandel
