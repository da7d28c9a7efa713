#pragma once

#include "files/DirectoryService.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace sorvandel::test {

// The names the browser shows for `folder` with hidden items shown, sorted. The listing first settles what
// interrupted work left there, as before any showing: it recovers replacements and removes abandoned work
// items. A listing that fails is a test failure, with no names.
inline QStringList listedNames(const QString& folder) {
    const Result<QList<FileItem>> items = DirectoryService().load(folder, true, nullptr);
    EXPECT_TRUE(items) << items.error().description.toStdString();
    QStringList names;
    for (const FileItem& item : items.value_or(QList<FileItem>()))
        names.append(item.name);
    names.sort();
    return names;
}

} // namespace sorvandel::test
