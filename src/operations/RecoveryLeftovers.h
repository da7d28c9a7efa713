#pragma once

#include <QString>
#include <optional>

namespace sorvandel {

// What recovery left for the user: in a shared folder (SharedFolder) it removes nothing, so the work items
// of an interrupted operation stay as hidden items; elsewhere it may leave what it cannot show the
// operation made under a name the user sees (MadeItemRemoval::removeAbandoned). The listing that meets
// them says so once, in the banner above the items. Thread-safe: recovery posts from a listing's worker,
// the model takes on the main thread; nothing here touches the file system.
namespace RecoveryLeftovers {

// Notes that recovery left items in `folder` (standardized) for the user to delete.
void post(const QString& folder);
// Notes that recovery left items in `folder` (standardized) as `note` says.
void post(const QString& folder, const QString& note);
// The notes for `folder`, once, one a line: taken, they are gone until recovery leaves items there again.
std::optional<QString> take(const QString& folder);
// The text of the note.
QString message();

} // namespace RecoveryLeftovers

} // namespace sorvandel
