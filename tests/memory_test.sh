#!/bin/sh
# Peak resident memory of tintcode: bounded for a file of many short lines,
# and about one copy of the line in and one out for a single huge line.
#   memory_test.sh TINTCODE
set -eu
tintcode=$1
if [ ! -x /usr/bin/time ]; then
    echo "skipped: /usr/bin/time is missing (Debian: apt-get install time)"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

peak() { # peak resident KiB of a tintcode run
    /usr/bin/time -f %M "$tintcode" "$@" 2>&1 >/dev/null | tail -n 1
}

yes 'A line of ordinary art: @ sign, colour \033[1;33mthere\033[0m and blocks' | head -c 256M > SHORT.SCR
short=$(peak short.scr)
rm -f SHORT.SCR SHORT.BBS

{ head -c 64M /dev/zero | tr '\0' 'x'; printf '\r\n'; } > LONG.SCR
long=$(peak long.scr)
test "$(stat -c %s LONG.BBS)" -eq $((64 * 1024 * 1024 + 2))

echo "256 MiB of short lines: peak $short KiB (limit 16384)"
echo "one 64 MiB line:        peak $long KiB (limit $((3 * 65536 + 16384)))"
test "$short" -lt 16384
test "$long" -lt $((3 * 65536 + 16384))
