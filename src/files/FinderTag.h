#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "platform/AppError.h"

namespace sorvandel {

// A tag's label colour, with the raw numbers the Finder-tag attribute stores.
enum class FinderTagColor {
    none = 0,
    gray = 1,
    green = 2,
    purple = 3,
    blue = 4,
    yellow = 5,
    red = 6,
    orange = 7
};

namespace FinderTagColors {
// Every colour in case order.
const QList<FinderTagColor>& allCases();
int toRawValue(FinderTagColor color);
// nullopt for a number outside 0 to 7.
std::optional<FinderTagColor> fromRawValue(qint64 raw);
// The colour's name as the user sees it ("レッド" and so on), also the name of a tag made by switching a
// label colour on; empty for none.
QString displayName(FinderTagColor color);
} // namespace FinderTagColors

// One user tag: a name (stored untrimmed) and a label colour. Names compare as canonically equivalent
// text (NFC), so a decomposed and a composed spelling are the same tag.
struct FinderTag {
    QString name;
    FinderTagColor color = FinderTagColor::none;

    // The name, a line feed and the colour's raw value in decimal ("Work\n0" for Work without colour).
    QString id() const;

    QJsonObject toJson() const;
    // Both keys are required; a colour outside 0 to 7 fails.
    static Result<FinderTag> fromJson(const QJsonObject& object);

    friend bool operator==(const FinderTag& a, const FinderTag& b);
};

size_t qHash(const FinderTag& tag, size_t seed = 0);

} // namespace sorvandel
