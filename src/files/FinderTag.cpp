/*
 * Turns Finder tags into ids and JSON, reads them back from JSON, and defines when two tags count
 * as the same. A raw colour number passes one range check before it becomes an enum value, so
 * fromJson() refuses what that check refuses. Equality and hashing use the same composed form of
 * the name, which keeps them consistent in hashed containers.
 */
#include "FinderTag.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

QString composed(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

namespace FinderTagColors {

const QList<FinderTagColor>& allCases() {
    static const QList<FinderTagColor> cases{
        FinderTagColor::none, FinderTagColor::gray,   FinderTagColor::green, FinderTagColor::purple,
        FinderTagColor::blue, FinderTagColor::yellow, FinderTagColor::red,   FinderTagColor::orange};
    return cases;
}

int toRawValue(FinderTagColor color) {
    return static_cast<int>(color);
}

std::optional<FinderTagColor> fromRawValue(qint64 raw) {
    // The bounds follow the enum's first and last value; a colour added there needs a new bound
    // here and an entry in allCases().
    if (raw < 0 || raw > 7)
        return std::nullopt;
    return static_cast<FinderTagColor>(raw);
}

QString displayName(FinderTagColor color) {
    switch (color) {
    case FinderTagColor::none:
        return {};
    case FinderTagColor::gray:
        return u"グレイ"_s;
    case FinderTagColor::green:
        return u"グリーン"_s;
    case FinderTagColor::purple:
        return u"パープル"_s;
    case FinderTagColor::blue:
        return u"ブルー"_s;
    case FinderTagColor::yellow:
        return u"イエロー"_s;
    case FinderTagColor::red:
        return u"レッド"_s;
    case FinderTagColor::orange:
        return u"オレンジ"_s;
    }
    return {};
}

} // namespace FinderTagColors

QString FinderTag::id() const {
    return name + u'\n' + QString::number(FinderTagColors::toRawValue(color));
}

QJsonObject FinderTag::toJson() const {
    return QJsonObject{{u"name"_s, name}, {u"color"_s, FinderTagColors::toRawValue(color)}};
}

Result<FinderTag> FinderTag::fromJson(const QJsonObject& object) {
    const auto invalid = [] {
        return fail(AppError::service(u"FinderTag"_s, 1, u"タグのデータを読み込めません。"_s));
    };
    const QJsonValue name = object.value(u"name"_s);
    const QJsonValue color = object.value(u"color"_s);
    if (!name.isString() || !color.isDouble())
        return invalid();
    const double raw = color.toDouble();
    // JSON numbers arrive as doubles: 2.5 truncates to 2, no longer matches and is refused, while
    // 2.0 passes as green.
    if (raw != static_cast<double>(static_cast<qint64>(raw)))
        return invalid();
    const std::optional<FinderTagColor> parsed = FinderTagColors::fromRawValue(static_cast<qint64>(raw));
    if (!parsed)
        return invalid();
    return FinderTag{name.toString(), *parsed};
}

bool operator==(const FinderTag& a, const FinderTag& b) {
    // Colour and stored spelling are compared first, so normalizing is needed only for names that
    // differ as stored.
    return a.color == b.color && (a.name == b.name || composed(a.name) == composed(b.name));
}

size_t qHash(const FinderTag& tag, size_t seed) {
    // Must hash the composed name: equal tags with different spellings would otherwise get
    // different hashes and be missed in a lookup.
    return qHashMulti(seed, composed(tag.name), FinderTagColors::toRawValue(tag.color));
}

} // namespace sorvandel
