#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace sorvandel {

// JSON records store dates as seconds since 2001-01-01 00:00 UTC (a double) and UUIDs in upper case
// with hyphens and no braces. Pure functions, thread-safe.
namespace JsonDates {

double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

QString uuidString(const QUuid& uuid);
// Accepts either case, with or without braces; nullopt for anything that is not a UUID.
std::optional<QUuid> parseUuid(const QString& text);

} // namespace JsonDates

} // namespace sorvandel
