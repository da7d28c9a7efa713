/*
 * Reads and writes the list view's columns and widths, and brings both into a normal form. Reading
 * first checks the JSON types, where a mismatch fails the record, and then normalizes, which
 * repairs or drops values without an error. Writing does not normalize, so it emits the fields as
 * they stand.
 */
#include "ListViewColumnConfiguration.h"

#include <QSet>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

// Keeps the first of any duplicates, then moves the name column to the front, adding it if it was
// missing: kind, name, kind, tags becomes name, kind, tags. An empty list becomes the default
// columns.
QList<FileListColumn> ListViewColumnConfiguration::normalizedColumns(const QList<FileListColumn>& columns) {
    QList<FileListColumn> kept;
    for (FileListColumn column : columns) {
        if (!kept.contains(column))
            kept.append(column);
    }
    if (kept.isEmpty())
        return defaultFileListColumns();
    kept.removeAll(FileListColumn::name);
    kept.prepend(FileListColumn::name);
    return kept;
}

QMap<QString, double> ListViewColumnConfiguration::normalizedWidths(const QMap<QString, double>& widths) {
    QMap<QString, double> kept;
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
        // Drops widths whose key names no column, and those that are zero, negative or not finite.
        if (fromRawValue<FileListColumn>(it.key()) && std::isfinite(it.value()) && it.value() > 0)
            kept.insert(it.key(), it.value());
    }
    return kept;
}

QJsonObject ListViewColumnConfiguration::toJson() const {
    QJsonObject widths;
    for (auto it = widthsAtEighteenPoints.constBegin(); it != widthsAtEighteenPoints.constEnd(); ++it)
        widths.insert(it.key(), it.value());
    return QJsonObject{{u"visibleColumns"_s, sorvandel::toJson(visibleColumns)},
                       {u"widthsAtEighteenPoints"_s, widths}};
}

Result<ListViewColumnConfiguration> ListViewColumnConfiguration::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return fail(decodingError(u"list-column configuration: expected an object"_s));
    const QJsonObject object = value.toObject();

    // These defaults stay when the key is absent or null.
    QList<FileListColumn> columns = defaultFileListColumns();
    const QJsonValue columnsValue = object.value(u"visibleColumns"_s);
    if (!columnsValue.isUndefined() && !columnsValue.isNull()) {
        auto decoded = enumListFromJson<FileListColumn>(columnsValue);
        if (!decoded)
            return fail(decoded.error());
        columns = *decoded;
    }

    QMap<QString, double> widths;
    const QJsonValue widthsValue = object.value(u"widthsAtEighteenPoints"_s);
    if (!widthsValue.isUndefined() && !widthsValue.isNull()) {
        if (!widthsValue.isObject())
            return fail(decodingError(u"widthsAtEighteenPoints: expected an object"_s));
        const QJsonObject widthsObject = widthsValue.toObject();
        for (auto it = widthsObject.constBegin(); it != widthsObject.constEnd(); ++it) {
            // A value that is no number fails the record even under an unknown key, whereas a
            // number under an unknown key passes here and is dropped by normalizedWidths.
            if (!it.value().isDouble())
                return fail(decodingError(u"widthsAtEighteenPoints: expected a number"_s));
            widths.insert(it.key(), it.value().toDouble());
        }
    }
    return ListViewColumnConfiguration{normalizedColumns(columns), normalizedWidths(widths)};
}

} // namespace sorvandel
