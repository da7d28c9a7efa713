#pragma once

#include "platform/AppError.h"
#include "platform/RawValueEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

// The kind of item a detailed search asks for. Raw values equal the case names.
enum class DetailedSearchKind { any, folder, document, image, audio, video, archive };

template <>
struct RawValues<DetailedSearchKind> {
    static constexpr const char16_t* names[] = {u"any",   u"folder", u"document", u"image",
                                                u"audio", u"video",  u"archive"};
};

// The filters of the detailed-search panel beyond the search text. The default value filters nothing.
// Plain value, thread-safe to copy.
struct DetailedSearchCriteria {
    DetailedSearchKind kind = DetailedSearchKind::any;
    std::optional<qint64> minimumSize;
    std::optional<qint64> maximumSize;
    std::optional<QDateTime> modifiedAfter;
    std::optional<QDateTime> modifiedBefore;
    QString requiredTag;

    // True when any filter is set. A tag of white space only sets no filter.
    bool isActive() const;

    // The day a stored date stands for, as the date picker shows it: its local calendar date. The time of
    // day it holds (the moment its toggle was switched on) plays no part in the filter.
    static QDate dayOf(const QDateTime& date);
    // Whether a modification date lies within the date range: from the start of the start date's day up
    // to the end of the end date's day, both in local time.
    bool admitsModificationDate(const QDateTime& modified) const;

    // JSON object: "kind" and "requiredTag" always; the four optional fields only when present (dates as
    // seconds since 2001-01-01 UTC).
    QJsonObject toJson() const;
    // Fails on a missing or mistyped "kind" / "requiredTag", an unknown kind, or a mistyped optional field.
    static Result<DetailedSearchCriteria> fromJson(const QJsonObject& object);

    friend bool operator==(const DetailedSearchCriteria&, const DetailedSearchCriteria&) = default;
};

} // namespace sorvandel
