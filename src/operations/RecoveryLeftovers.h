#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// What recovery in a shared folder (SharedFolder) left for the user: there it removes nothing, so the
// work items of an interrupted operation stay as hidden items, and the listing that meets them says so
// once, in the banner above the items. Thread-safe: recovery posts from a listing's worker, the model
// takes on the main thread; nothing here touches the file system.
namespace RecoveryLeftovers {

// Notes that recovery left items in `folder` (standardized) for the user to delete.
void post(const QString& folder);
// The note for `folder`, once: taken, it is gone until recovery leaves items there again.
std::optional<QString> take(const QString& folder);
// The text of the note.
QString message();

} // namespace RecoveryLeftovers

} // namespace sorvandel
