#pragma once

#include <QString>

namespace sorvandel {

// The Japanese reason for an errno value, the one table the program's error texts take it from: a short
// phrase without final punctuation, to stand in parentheses or after a sentence. Values without an entry
// give "不明なエラー（エラー番号 N）". Pure; any thread.
namespace PosixErrorReason {

QString text(int error);

} // namespace PosixErrorReason

} // namespace sorvandel
