#pragma once

#include <QByteArray>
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
// the first, on nothing. The kernel's table comes back afterwards. A test sees only the volumes its
// fixture makes, whatever else is mounted on the machine. Any thread; one at a time.
class FixtureMountTable {
public:
    explicit FixtureMountTable(const std::vector<FixtureMount>& mounts) { replace(mounts); }
    ~FixtureMountTable() { MountTable::replaceSystemTableForTesting(std::nullopt); }
    FixtureMountTable(const FixtureMountTable&) = delete;
    FixtureMountTable& operator=(const FixtureMountTable&) = delete;

    // Makes `mounts` the table from now on (a volume mounted or unmounted while the test runs).
    void replace(const std::vector<FixtureMount>& mounts) {
        QByteArray text;
        int id = 100;
        for (const FixtureMount& mount : mounts) {
            text += QByteArray::number(id) + ' ' + QByteArray::number(id == 100 ? 1 : id - 1) +
                    " 0:" + QByteArray::number(id) + " / " + escaped(PathCodec::encode(mount.mountPoint)) +
                    " rw - " + mount.fsType + ' ' + mount.source + " rw\n";
            ++id;
        }
        MountTable::replaceSystemTableForTesting(std::move(text));
    }

private:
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

} // namespace sorvandel::test
