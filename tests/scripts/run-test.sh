#!/usr/bin/env bash
# scripts/run against a fake cmake and a fake install-deps, in a copy of the scripts: the first start
# configures and builds, a second builds only, a change of the script's own configure options configures
# again, and so does a configure that was interrupted (no build.ninja).
set -euo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir -p "$fake/repo/scripts" "$fake/bin"
cp "$scripts/run" "$fake/repo/scripts/run"
printf '#!/usr/bin/env bash\n' >"$fake/repo/scripts/install-deps"

# The fake cmake notes each configure with its options and each build; a configure writes what a real one
# leaves in the build folder, a build makes a program that says it ran.
cat >"$fake/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
if [ "$1" = --build ]; then
    echo build >>"$FAKE_DIR/calls"
    mkdir -p "$2/src"
    printf '#!/usr/bin/env bash\necho ran >>"%s/calls"\n' "$FAKE_DIR" >"$2/src/sorvandel"
    chmod +x "$2/src/sorvandel"
    exit 0
fi
build=
while [ $# -gt 0 ]; do
    if [ "$1" = -B ]; then build=$2; fi
    shift
done
echo configure >>"$FAKE_DIR/calls"
mkdir -p "$build"
touch "$build/CMakeCache.txt" "$build/build.ninja"
FAKE
chmod +x "$fake/repo/scripts/run" "$fake/repo/scripts/install-deps" "$fake/bin/cmake"
export FAKE_DIR=$fake PATH="$fake/bin:$PATH"
unset SORVANDEL_RUN_BUILD

failures=0
expect() { # what, expected
    local got
    got=$(cat "$fake/calls")
    if [ "$2" != "$got" ]; then
        printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$got"
        failures=$((failures + 1))
    fi
}
start() {
    : >"$fake/calls"
    "$fake/repo/scripts/run" >/dev/null
}

start
expect "first start" "configure
build
ran"

start
expect "second start" "build
ran"

sed -i 's/BATCH_SIZE=8/BATCH_SIZE=4/' "$fake/repo/scripts/run"
start
expect "options changed" "configure
build
ran"

start
expect "options unchanged since" "build
ran"

rm "$fake/repo/build/run/build.ninja"
start
expect "configure interrupted" "configure
build
ran"

exit $((failures > 0))
