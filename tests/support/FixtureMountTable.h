#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MountTable.h"
#include "platform/PathCodec.h"

namespace sorvandel::test {

// One mount of a fixture's table: where, its file-system type and its source.
struct FixtureMount {
    QString mountPoint;
    QByteArray fsType = "ext4";
    QByteArray source = "/dev/fixture";
};

// The mount table the program reads (MountTable::current and the questions on it) replaced, for the
// object's life, by one of the test's own: exactly `mounts`, in order, each mounted on the one before or,
// the first, on nothing. The process's default table (useDefault) comes back afterwards. A test sees only
// the volumes its fixture makes, whatever else is mounted on the machine. Any thread; one at a time.
class FixtureMountTable {
public:
    explicit FixtureMountTable(const std::vector<FixtureMount>& mounts) { replace(mounts); }
    ~FixtureMountTable() { useDefault(); }
    FixtureMountTable(const FixtureMountTable&) = delete;
    FixtureMountTable& operator=(const FixtureMountTable&) = delete;

    // Makes `mounts` the table from now on (a volume mounted or unmounted while the test runs).
    void replace(const std::vector<FixtureMount>& mounts) {
        MountTable::replaceSystemTableForTesting(text(mounts));
    }

    // The table of a test that names none: the temporary folder every test makes its trees in, as one
    // local volume, and nothing else. The machine's mounts (a network share, a stopped disk, another test's
    // volume with a trash) never decide a test, and no test looks at a volume it did not make.
    static std::vector<FixtureMount> defaultMounts() { return {{QDir::tempPath()}}; }
    // Makes the default table the process's, from now on: every test executable's main calls it first.
    static void useDefault() { MountTable::replaceSystemTableForTesting(text(defaultMounts())); }

private:
    static QByteArray text(const std::vector<FixtureMount>& mounts) {
        QByteArray text;
        int id = 100;
        for (const FixtureMount& mount : mounts) {
            text += QByteArray::number(id) + ' ' + QByteArray::number(id == 100 ? 1 : id - 1) +
                    " 0:" + QByteArray::number(id) + " / " + escaped(PathCodec::encode(mount.mountPoint)) +
                    " rw - " + mount.fsType + ' ' + mount.source + " rw\n";
            ++id;
        }
        return text;
    }

    // The kernel's octal escapes of space, tab, newline and backslash.
    static QByteArray escaped(const QByteArray& path) {
        QByteArray out;
        for (const char c : path) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
                out += '\\' + QByteArray::number(int(uchar(c)), 8).rightJustified(3, '0');
            else
                out += c;
        }
        return out;
    }
};

// The kernel's own table in place of the default one, for the object's life: for the tests of reading it
// (its text alone: nothing mounted is looked at). Any thread; one at a time.
class KernelMountTable {
public:
    KernelMountTable() { MountTable::replaceSystemTableForTesting(std::nullopt); }
    ~KernelMountTable() { FixtureMountTable::useDefault(); }
    KernelMountTable(const KernelMountTable&) = delete;
    KernelMountTable& operator=(const KernelMountTable&) = delete;
};

} // namespace sorvandel::test
