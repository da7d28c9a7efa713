#!/usr/bin/env bash
# scripts/check-removals against a small tree: each spelling of a removal the compiler cannot hold to the rule
# fails the check, and the removals the rule allows pass.
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-removals
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/platform" "$tree/src/operations"

failures=0
check() { # expectation, file below src/, line
    printf '%s\n' "$3" >"$tree/src/$2"
    if output=$("$script" "$tree" 2>&1); then result=pass; else result=fail; fi
    rm "$tree/src/$2"
    if [ "$result" != "$1" ]; then
        echo "expected $1, got $result: src/$2: $3"
        printf '%s\n' "$output"
        failures=$((failures + 1))
    fi
}

check fail operations/A.cpp 'void f() { std::filesystem::remove_all(p); }'
check fail operations/A.cpp 'void f() { std::filesystem::remove(p); }'
check fail operations/A.cpp 'void f() { QDir(p).removeRecursively(); }'
check fail operations/A.cpp 'void f() { ::unlink(p); }'
check fail operations/A.cpp 'void f() { unlink(p); }'
check fail operations/A.cpp 'void f() { (void)::unlinkat(fd, n, 0); }'
check fail operations/A.cpp 'void f() { if (rmdir(p) == 0) {} }'
check fail operations/A.cpp 'void f() { ::remove(p); }'
check fail operations/A.cpp 'namespace fs = std::filesystem;'
check fail operations/A.cpp 'namespace fs = ::std::filesystem;'
check fail operations/A.cpp 'using namespace std::filesystem;'
check fail operations/A.cpp 'using std::filesystem::remove_all;'
check fail operations/A.cpp 'using ::unlink;'
check fail operations/A.cpp 'struct TestPermits { static TreeRemovalPermit issue() { return {}; } };'
check fail platform/Trash.cpp 'void f() { ::unlink(p); }'

check pass platform/FileSystemCalls.cpp 'int f() { return ::unlinkat(fd, n, 0); }'
check pass platform/TrashEmptying.cpp 'struct TrashEmptyingPermits { static TreeRemovalPermit issue() { return {}; } };'
check pass operations/RecoveryStorage.cpp 'struct RecoveryStoragePermits { static TreeRemovalPermit issue() { return {}; } };'
check pass operations/A.cpp 'void f() { FileSystemCalls::unlinkEntry(AT_FDCWD, p); }'
check pass operations/A.cpp 'void f() { store.remove(key); records->remove(p); WorkItemRecords::remove(p); }'
check pass operations/A.cpp '// ::unlink(p) would remove by name'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "check-removals: all cases hold"
