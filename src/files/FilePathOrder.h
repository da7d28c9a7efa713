#pragma once

#include <QString>

namespace sorvandel {

// The plain string order of paths where listings need one that never depends on the locale: code-point
// order of the canonically composed text, so that a name stored decomposed sorts like its composed form.
// Pure; any thread.
namespace FilePathOrder {

bool precedes(const QString& left, const QString& right);

} // namespace FilePathOrder

} // namespace sorvandel
