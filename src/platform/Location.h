#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// The one rule for what a location is. A location names a place a tab, a sidebar row, a saved session or
// a file operation can stand at: a local folder or item, written as an absolute path or a "file:" URL, or
// a virtual location that no path names (the Applications folder). The rule is lexical, on top of
// PathCodec::standardize: symbolic links are not resolved and nothing is read from the disk.
//
// Standardize a location once, where it enters (typed, dropped, pasted, read from settings, a saved
// session or the command line, reported by a monitor). A value kept in standard form stays standard, and
// so do the parent of a standard path and a standard folder joined with a single name
// (PathCodec::isSingleName): those need no second pass.
// All functions are pure and thread-safe.
namespace Location {

// The local path a location names, standardized: an absolute path standardized; a "file:" URL with an
// empty host or "localhost" read back to its path (percent escapes as raw name bytes), standardized;
// nullopt for anything else: a relative path, a URL of another scheme or another host, a virtual
// location, the empty string.
std::optional<QString> localPath(const QString& location);

// A location in its one standard form: its local path where it has one, else the location as it stands.
// Two locations name the same place exactly when their standard forms are equal. Applying it again
// changes nothing.
QString standardized(const QString& location);

} // namespace Location

} // namespace sorvandel
