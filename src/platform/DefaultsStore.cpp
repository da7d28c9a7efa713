/*
 * Reads loosely typed settings as definite types and keeps a store of them in memory. Each typed
 * reader fetches the raw value through object() and gives no value when the key is missing or the
 * stored type does not fit; the plain forms turn that into false or zero. Numbers, booleans and
 * text convert in part, while bytes, dates, lists and maps must have the exact type. The store's
 * writers change the values first and emit valueChanged afterwards, so listeners read the new
 * state.
 */
#include "DefaultsStore.h"

namespace sorvandel {

// Bool is left out on purpose of the callers: they test it separately, and string() gives no value
// for it.
bool DefaultsStore::isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

namespace {

// Spaces around the number are ignored, so " 1.5 " gives 1.5, while empty text or "12px" gives no
// value.
std::optional<double> numberFromString(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<bool> DefaultsStore::optionalBool(const QString& key) const {
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    if (isNumber(*v))
        return v->toDouble() != 0.0;
    if (v->typeId() == QMetaType::QString) {
        const QString s = v->toString();
        // The words are compared untrimmed and before any number: "yes" is true, "0.0" falls
        // through to the numeric test and is false, and "maybe" gives no value.
        if (s.compare(u"YES", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0 ||
            s == u"1")
            return true;
        if (s.compare(u"NO", Qt::CaseInsensitive) == 0 || s.compare(u"false", Qt::CaseInsensitive) == 0 ||
            s == u"0")
            return false;
        const auto number = numberFromString(s);
        return number ? std::optional<bool>(*number != 0.0) : std::nullopt;
    }
    return std::nullopt;
}

bool DefaultsStore::boolValue(const QString& key) const {
    return optionalBool(key).value_or(false);
}

std::optional<double> DefaultsStore::optionalDouble(const QString& key) const {
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool() ? 1.0 : 0.0;
    if (isNumber(*v))
        return v->toDouble();
    if (v->typeId() == QMetaType::QString)
        return numberFromString(v->toString());
    return std::nullopt;
}

double DefaultsStore::doubleValue(const QString& key) const {
    return optionalDouble(key).value_or(0.0);
}

std::optional<qint64> DefaultsStore::optionalInteger(const QString& key) const {
    // Taken directly, since a double holds every whole number exactly only up to 2^53. Other types
    // go through optionalDouble(), where the cast drops the fraction: "2.9" gives 2.
    const auto v = object(key);
    if (v && (v->typeId() == QMetaType::LongLong || v->typeId() == QMetaType::Int))
        return v->toLongLong();
    const auto d = optionalDouble(key);
    return d ? std::optional<qint64>(static_cast<qint64>(*d)) : std::nullopt;
}

qint64 DefaultsStore::integer(const QString& key) const {
    return optionalInteger(key).value_or(0);
}

std::optional<QString> DefaultsStore::string(const QString& key) const {
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QString)
        return v->toString();
    if (isNumber(*v))
        return v->toString();
    return std::nullopt;
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v->toByteArray();
}

std::optional<QDateTime> DefaultsStore::date(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return v->toDateTime();
}

std::optional<QVariantList> DefaultsStore::array(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v->toList();
}

std::optional<QStringList> DefaultsStore::stringArray(const QString& key) const {
    const auto list = array(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    out.reserve(list->size());
    for (const QVariant& element : *list) {
        // One element of another type rejects the whole list; an empty list still gives an empty
        // result, not a missing one.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

std::optional<QVariantMap> DefaultsStore::dictionary(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v->toMap();
}

// Tries "a.unreadable" for key "a", then "a.unreadable.2", "a.unreadable.3" and so on. Nothing is
// reserved, so the same name comes back until something is stored under it.
QString DefaultsStore::unusedUnreadableKey(const QString& key) const {
    const QString first = key + QStringLiteral(".unreadable");
    if (!contains(first))
        return first;
    for (int number = 2;; ++number) {
        const QString candidate = first + u'.' + QString::number(number);
        if (!contains(candidate))
            return candidate;
    }
}

std::optional<QVariant> InMemoryDefaultsStore::object(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

// Storing an equal value still counts as a write and is announced.
void InMemoryDefaultsStore::set(const QString& key, const QVariant& value) {
    m_values.insert(key, value);
    ++m_writes;
    Q_EMIT valueChanged(key);
}

// The whole batch is one write, and a listener told of one key already sees the others.
void InMemoryDefaultsStore::setMany(const QList<Entry>& entries) {
    for (const auto& [key, value] : entries)
        m_values.insert(key, value);
    ++m_writes;
    for (const auto& entry : entries)
        Q_EMIT valueChanged(entry.first);
}

void InMemoryDefaultsStore::remove(const QString& key) {
    // Removing a missing key neither counts nor signals.
    if (m_values.remove(key) > 0) {
        ++m_writes;
        Q_EMIT valueChanged(key);
    }
}

QList<DefaultsStore::Entry> InMemoryDefaultsStore::update(const Change& change) {
    // `change` sees the store before anything is altered. An empty answer ends without a write; an
    // invalid QVariant in an entry means its key is removed.
    const QList<Entry> entries = change(*this);
    if (entries.isEmpty())
        return entries;
    for (const auto& [key, value] : entries) {
        if (value.isValid())
            m_values.insert(key, value);
        else
            m_values.remove(key);
    }
    ++m_writes;
    for (const auto& entry : entries)
        Q_EMIT valueChanged(entry.first);
    return entries;
}

QStringList InMemoryDefaultsStore::keys() const {
    return m_values.keys();
}

void InMemoryDefaultsStore::clear() {
    // The keys are saved first because the signals need them after the values are gone.
    const QStringList removed = m_values.keys();
    m_values.clear();
    ++m_writes;
    for (const QString& key : removed)
        Q_EMIT valueChanged(key);
}

} // namespace sorvandel
