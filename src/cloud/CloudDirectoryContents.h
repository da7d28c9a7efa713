#pragma once

#include <QList>
#include <QString>

namespace sorvandel {

// Files below a folder by whether their content is held only in the cloud. Stateless; any thread.
namespace CloudDirectoryContents {

// Walks the tree depth-first (the folder found last is read first) with one lstat per entry, without
// following symbolic links, and returns the non-folder entries whose dataless state equals `dataless`,
// in the order found. Stops after examining `scanLimit` entries. Linux keeps no dataless files, so with
// `dataless` true the result is empty. Unreadable folders and entries are skipped.
QList<QString> fileURLs(const QString& under, bool dataless, qsizetype scanLimit);

} // namespace CloudDirectoryContents

} // namespace sorvandel
