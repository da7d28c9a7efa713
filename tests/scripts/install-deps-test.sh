#!/usr/bin/env bash
# scripts/install-deps against a fake dpkg and apt: the packages are looked up in one query, nothing is
# installed when nothing is missing, and only what is missing is installed otherwise.
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/install-deps
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# The fake dpkg-query reports every package it is asked about installed, except those in $fake/missing and
# one left with its configuration only.
cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo query >>"$FAKE_DIR/calls"
status=0
for word in "$@"; do
    case $word in -W | -f=*) continue ;; esac
    if grep -qxF -- "$word" "$FAKE_DIR/missing"; then
        echo "dpkg-query: no packages found matching $word" >&2
        status=1
    elif [ "$word" = cmake ] && [ -e "$FAKE_DIR/removed" ]; then
        echo "cmake deinstall ok config-files"
    else
        echo "$word:amd64 install ok installed"
    fi
done
exit $status
FAKE
printf '#!/usr/bin/env bash\necho "apt-get $*" >>"$FAKE_DIR/calls"\n' >"$fake/apt-get"
printf '#!/usr/bin/env bash\necho 0\n' >"$fake/id"
chmod +x "$fake/dpkg-query" "$fake/apt-get" "$fake/id"
export FAKE_DIR=$fake PATH="$fake:$PATH"

failures=0
expect() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

: >"$fake/missing"
: >"$fake/calls"
"$script" >/dev/null
expect "nothing missing" "query" "$(cat "$fake/calls")"

printf '%s\n' mold zip >"$fake/missing"
touch "$fake/removed"
: >"$fake/calls"
"$script" >/dev/null
expect "some missing" "query
apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake mold zip" "$(cat "$fake/calls")"

exit $((failures > 0))
