#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace sorvandel::test {

// A temporary folder tree made from relative paths: a path ending in "/" is a folder, anything else an
// empty file (parents are created). Removed when the object goes away.
class TempTree {
public:
    explicit TempTree(const QStringList& relativePaths = {});
    // Removes the tree byte-wise first: QTemporaryDir reads names as UTF-8 and leaves the others behind.
    ~TempTree();

    // The tree's root, standardized, without a trailing "/".
    const QString& root() const { return m_root; }
    QString path(const QString& relative) const;

    void create(const QStringList& relativePaths) const;
    void write(const QString& relative, const QByteArray& contents) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR into a
// temporary tree for the life of the object, and restores them afterwards, XDG_DATA_DIRS too, which a test
// may point into the tree. No test touches the real home.
class TempHome : public TempTree {
public:
    explicit TempHome(const QStringList& relativePaths = {});
    ~TempHome();

private:
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// A GoogleTest fixture owning a TempHome.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

} // namespace sorvandel::test
