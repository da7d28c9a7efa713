#pragma once

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace sorvandel {

// Whether another user can rename this user's items in a folder. There, a name is nobody's promise: an
// item under a work name may be the user's own, renamed there by someone else, so recovery after a crash
// removes nothing and only renames back without replacing (FileReplacementTransaction,
// RenamePlan). Thread-safe.
namespace SharedFolder {

// The rule on a folder's status: owned by another user than `user` (root aside, whose folders hold
// system places such as /tmp and who may do anything anyway), or writable by group or others without the
// sticky bit (an ACL granting write shows in the group bits), or on a network volume, where other
// clients act outside this machine's checks.
bool judge(const struct stat& folder, uid_t user, bool onNetworkVolume);

// The rule for the open folder `folder`, looked up on the descriptor: its status, and whether the mount
// table names its device as a network file system. A folder that cannot be examined counts as shared.
bool isShared(int folder);

// How isShared() answers; replaceable so that tests (which run as root) can present either answer.
using Call = std::function<bool(int folder)>;
Call& call();

} // namespace SharedFolder

} // namespace sorvandel
