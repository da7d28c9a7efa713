#pragma once

#include <QList>
#include <vector>

#include "files/FileItem.h"
#include "preferences/FileSortOption.h"

namespace sorvandel {

// The one order of listings in every view. Pure; any thread. Large listings are ordered on the
// user-initiated pool as well, the calling thread taking part, so the call never waits on a busy pool.
//
// By name, folders come first in both directions. Ties of the sort key are broken by name (always
// ascending) and then by path, so two items compare equal only when their paths are equal; the sort
// is stable for those. Names and kinds compare with the shared localized-standard collator.
namespace FileItemSort {

// A listing already in that order (DirectoryService lists by name ascending) is returned as it is,
// sharing its items instead of copying them.
QList<FileItem> sorted(const QList<FileItem>& items, FileSortOption by, bool ascending);
// The same, moving the items into their places instead of copying them.
QList<FileItem> sorted(QList<FileItem>&& items, FileSortOption by, bool ascending);

// The positions of the items in that order: element i of the result is the index in `items` of the
// item that comes i-th. For views that show the items through a permutation without copying them.
std::vector<qsizetype> order(const QList<FileItem>& items, FileSortOption by, bool ascending);

// Whether `left` comes before `right` in that order.
bool lessThan(const FileItem& left, const FileItem& right, FileSortOption by, bool ascending);

} // namespace FileItemSort

} // namespace sorvandel
