#!/usr/bin/env bash
# scripts/check-removals against a small build tree of objects compiled here: each spelling of a removal or
# a replacing rename that a reading of the text misses is refused outside the units allowed to, and the
# calls the rule allows pass.
# Usage: check-removals-test.sh [C++ COMPILER]
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-removals
compiler=${1:-${CXX:-c++}}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
objects=$tree/src/CMakeFiles
mkdir -p "$objects/sorvandel_platform.dir/platform" "$objects/sorvandel_core.dir/operations" \
    "$objects/sorvandel_ui.dir/Unity" "$objects/sorvandel_core.dir/Unity"

compile() { # source text, object
    mkdir -p "$(dirname "$2")"
    printf '%s\n' "$1" >"$tree/source.cpp"
    "$compiler" -std=c++20 -O0 -c "$tree/source.cpp" -o "$2"
}
# Every library holds an object that removes nothing, as a build always does.
compile 'int placeholder() { return 0; }' "$objects/sorvandel_platform.dir/platform/Other.cpp.o"
compile 'int placeholder() { return 0; }' "$objects/sorvandel_core.dir/operations/Other.cpp.o"
compile 'int placeholder() { return 0; }' "$objects/sorvandel_ui.dir/Unity/unity_0_cxx.cxx.o"
printf '#include "/any/where/src/views/Other.cpp"\n' >"$objects/sorvandel_ui.dir/Unity/unity_0_cxx.cxx"

# A stand-in for the permit's declarations (the real header needs Qt): the symbols name the same type.
permit='namespace sorvandel::FileSystemCalls {
class TreeRemovalPermit { public: static TreeRemovalPermit issue(); TreeRemovalPermit(TreeRemovalPermit&&) noexcept;
private: TreeRemovalPermit(); };
int removeItem(const char* path, TreeRemovalPermit permit); }
using sorvandel::FileSystemCalls::TreeRemovalPermit;'

failures=0
check() { # expectation, object below src/CMakeFiles/, source text
    compile "$3" "$objects/$2"
    if output=$("$script" "$tree" 2>&1); then result=pass; else result=fail; fi
    rm "$objects/$2"
    if [ "$result" != "$1" ]; then
        echo "expected $1, got $result: $2: $3"
        printf '%s\n' "$output"
        failures=$((failures + 1))
    fi
}

core=sorvandel_core.dir/operations/A.cpp.o
check pass "$core" 'int f() { return 0; }'
check fail "$core" '#include <unistd.h>
namespace sys { using ::unlink; }
int f(const char* p) { return sys::unlink(p); }'
check fail "$core" '#include <unistd.h>
using erase = int (*)(const char*);
erase f() { return &::rmdir; }'
check fail "$core" '#include <unistd.h>
#include <fcntl.h>
#define GONE(at, name) unlinkat(at, name, 0)
int f(const char* p) { return GONE(AT_FDCWD, p); }'
check fail "$core" '#include <cstdio>
int f(const char* p) { return std::
    rename(p,
           "b"); }'
check fail "$core" '#include <unistd.h>
#include <sys/syscall.h>
long f(const char* p) { return syscall(SYS_unlink, p); }'
check fail "$core" '#include <filesystem>
auto f(const std::filesystem::path& p) { return remove_all(p); }'
check fail "$core" '#include <filesystem>
namespace fs = std::filesystem;
void f(const fs::path& p) { fs::rename(p, p); }'
check fail "$core" 'class QDir { public: bool removeRecursively(); };
bool f(QDir& d) { return d.removeRecursively(); }'
check fail "$core" 'extern "C" int g_unlink(const char*);
int f(const char* p) { return g_unlink(p); }'
check fail "$core" "$permit
int f(const char* p) { return sorvandel::FileSystemCalls::removeItem(p, TreeRemovalPermit::issue()); }"
check fail "$core" "$permit
TreeRemovalPermit f() { return TreeRemovalPermit::issue(); }"
# An object that defines a symbol naming the permit holds a by-name tree removal of its own.
check fail "$core" "$permit
int sorvandel::FileSystemCalls::removeItem(const char*, TreeRemovalPermit) { return 0; }"
# The table of system calls behind FileSystemCalls' checked functions, reached from elsewhere.
check fail "$core" 'namespace sorvandel::FileSystemCalls { struct SystemCalls { int (*unlinkAt)(int, const char*, int); };
SystemCalls& systemCalls(); }
int f(const char* p) { return sorvandel::FileSystemCalls::systemCalls().unlinkAt(-100, p, 0); }'
# Each of the other calls that removes, replaces or overwrites by a name, or hides a call from this check.
while IFS= read -r source; do
    check fail "$core" "${source//@/$'\n'}"
done <<'CASES'
class QTemporaryDir { public: ~QTemporaryDir(); }; void f() { QTemporaryDir d; }
class QTemporaryDir { public: bool remove(); }; bool f(QTemporaryDir& d) { return d.remove(); }
class QString; class QDir { public: bool rmpath(const QString&) const; }; bool f(QDir& d, const QString& p) { return d.rmpath(p); }
class QSaveFile { public: bool commit(); }; bool f(QSaveFile& s) { return s.commit(); }
class QString; class QFile { public: static bool moveToTrash(const QString&, QString*); }; bool f(const QString& p) { return QFile::moveToTrash(p, nullptr); }
class QLockFile { public: bool removeStaleLockFile(); }; bool f(QLockFile& l) { return l.removeStaleLockFile(); }
#include <filesystem>@bool f(const std::filesystem::path& p) { return std::filesystem::copy_file(p, p); }
#include <filesystem>@void f(const std::filesystem::path& p) { std::filesystem::copy(p, p); }
extern "C" int g_file_move(void*, void*, int, void*, void*, void*, void**); int f(void* a) { return g_file_move(a, a, 0, 0, 0, 0, 0); }
extern "C" int g_file_trash(void*, void*, void**); int f(void* a) { return g_file_trash(a, 0, 0); }
#include <unistd.h>@int f(const char* p) { return truncate(p, 0); }
#include <dlfcn.h>@void* f() { return dlsym(RTLD_DEFAULT, "unlink"); }
#include <cstdlib>@int f(const char* c) { return std::system(c); }
#include <cstdio>@FILE* f(const char* c) { return popen(c, "r"); }
CASES
check fail sorvandel_platform.dir/platform/Trash.cpp.o '#include <unistd.h>
int f(const char* p) { return ::unlink(p); }'
# A batch that holds the allowed unit allows nothing: the others in it are not that unit.
printf '#include "/any/where/src/platform/FileSystemCalls.cpp"\n#include "/any/where/src/platform/Trash.cpp"\n' \
    >"$objects/sorvandel_core.dir/Unity/unity_1_cxx.cxx"
check fail sorvandel_core.dir/Unity/unity_1_cxx.cxx.o '#include <unistd.h>
int f(const char* p) { return ::unlink(p); }'

check pass sorvandel_platform.dir/platform/FileSystemCalls.cpp.o '#include <unistd.h>
#include <cstdio>
int f(const char* p) { return ::unlink(p) + std::rename(p, p); }'
check pass sorvandel_platform.dir/platform/FileSystemCalls.cpp.o '#include <filesystem>
namespace sorvandel::FileSystemCalls { struct SystemCalls { int (*unlinkAt)(int, const char*, int); };
SystemCalls& systemCalls() { static SystemCalls calls; return calls; } }
bool f(const std::filesystem::path& p) { return std::filesystem::copy_file(p, p); }'
# Nothing of the program runs a shell command or looks a symbol up by its name, FileSystemCalls neither.
check fail sorvandel_platform.dir/platform/FileSystemCalls.cpp.o '#include <cstdlib>
int f(const char* c) { return std::system(c); }'
check pass sorvandel_platform.dir/platform/TrashEmptying.cpp.o "$permit
int f(const char* p) { return sorvandel::FileSystemCalls::removeItem(p, TreeRemovalPermit::issue()); }"
check pass sorvandel_core.dir/operations/RecoveryStorage.cpp.o "$permit
int f(const char* p) { return sorvandel::FileSystemCalls::removeItem(p, TreeRemovalPermit::issue()); }"
check fail sorvandel_platform.dir/platform/TrashEmptying.cpp.o '#include <unistd.h>
int f(const char* p) { return ::unlink(p); }'
check pass "$core" 'namespace sorvandel::FileSystemCalls { int unlinkEntry(int, const char*, int); }
int f(const char* p) { return sorvandel::FileSystemCalls::unlinkEntry(-100, p, 0); }'
check pass "$core" '#include <algorithm>
#include <vector>
void f(std::vector<int>& v) { v.erase(std::remove(v.begin(), v.end(), 0), v.end()); }'

# Without the objects of a library the check cannot judge, and says so.
rm -r "$objects/sorvandel_ui.dir"
if "$script" "$tree" >/dev/null 2>&1; then
    echo "expected a failure without the objects of sorvandel_ui"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "check-removals: all cases hold"
