#!/usr/bin/env bash
# scripts/check-layers against a small tree: each spelling of an include that reaches a higher layer fails the
# check, and the includes the layers allow pass.
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layers
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/cmake" "$tree/src/platform" "$tree/src/files" "$tree/src/browser" "$tree/src/operations/ui"
printf '%s\n' 'set(SORVANDEL_CORE_DIRS files operations browser)' >"$tree/cmake/SorvandelSources.cmake"
printf '%s\n' '## Layout' '```' 'src/platform/  a' 'src/files/  b' 'src/operations/  c' 'src/browser/  d' \
    'src/operations/ui/  e' '```' >"$tree/README.md"
for header in platform/Low.h files/Item.h browser/Tab.h operations/Engine.h operations/ui/Window.h; do
    printf '#pragma once\n' >"$tree/src/$header"
done

failures=0
check() { # expectation, file below src/, include line
    printf '%s\n' "$3" >"$tree/src/$2.cpp"
    if scripts_output=$("$script" "$tree" 2>&1); then result=pass; else result=fail; fi
    rm "$tree/src/$2.cpp"
    if [ "$result" != "$1" ]; then
        echo "expected $1, got $result: src/$2.cpp: $3"
        printf '%s\n' "$scripts_output"
        failures=$((failures + 1))
    fi
}

check pass files/Use '#include "files/Item.h"'
check pass files/Use '#include "Item.h"'
check pass files/Use '#include "../platform/Low.h"'
check pass files/Use '#include <QString>'
check pass operations/ui/Use '#include "../Engine.h"'
check fail files/Use '#include "browser/Tab.h"'
check fail files/Use '#include <browser/Tab.h>'
check fail files/Use '#include "../browser/Tab.h"'
check fail files/Use '#  include "files/../browser/Tab.h"'
check fail files/Use '#include "browser/./Tab.h"'
check fail operations/Use '#include "ui/Window.h"'
check fail operations/Use '#include <operations/ui/Window.h>'

exit $((failures > 0))
