#!/bin/sh
# Peak resident memory of both programs stays under 16 MiB whatever the
# input: many short lines, one huge line, a line of long cursor moves,
# a flood of warnings, lines joined without end, each converted and drawn
# (--render, on the largest grid too), a pack of 20,000 screens through
# --each, and for tintview a huge line of colour codes, shown and as a page
# (--html) with cells, tokens and clears.
#   memory_test.sh TINTCODE TINTVIEW
set -eu
tintcode=$1
tintview=$2
if [ ! -x /usr/bin/time ]; then
    echo "skipped: /usr/bin/time is missing (Debian: apt-get install time)"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
limit=16384
failed=0

# peak WHAT PROGRAM ARGS...: the peak resident KiB of one run, checked
# against the limit, or against most when it is set. Against most, the
# least of three runs: the same run's peak varies by some 250 KiB from one
# run to the next on a busy machine (pages the kernel maps ahead of need),
# more than the margin a tight bound leaves, and the least is the nearest
# to what the program itself needs.
most=""
peak() {
    what=$1
    shift
    kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
    if [ -n "$most" ]; then
        for again in 2 3; do
            k=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
            [ "$k" -ge "$kib" ] || kib=$k
        done
    fi
    printf '%-40s %6s KiB%s\n' "$what" "$kib" "${most:+ (at most $most)}"
    [ "$kib" -lt "$limit" ] || failed=1
    [ -z "$most" ] || [ "$kib" -le "$most" ] || failed=1
}
# repeat TEXT BYTES: TEXT over and over, BYTES in all
repeat() { LC_ALL=C awk -v s="$1" -v n="$2" 'BEGIN { while (length(s) < n) s = s s; printf "%s", substr(s, 1, n) }'; }

{ yes 'A line of ordinary art: @ sign, colour \033[1;33mthere\033[0m and blocks' || true; } | head -c 256M > SHORT.SCR
peak "256 MiB of short lines" "$tintcode" short.scr
peak "the same, drawn" "$tintcode" --render short.scr
peak "the same, drawn on 10000 x 255" "$tintcode" --render --rows 10000 --columns 255 short.scr
rm -f SHORT.SCR SHORT.BBS

{ head -c 64M /dev/zero | tr '\0' 'x'; printf '\r\n'; } > LONG.SCR
peak "one 64 MiB line" "$tintcode" long.scr
test "$(stat -c %s LONG.BBS)" -eq $((64 * 1024 * 1024 + 2))
peak "the same, drawn" "$tintcode" --render long.scr
rm -f LONG.SCR LONG.BBS

repeat "$(printf '\033[\177\177C')" 1048575 > MOVES.SCR
peak "a 1 MiB line of 869-space moves" "$tintcode" moves.scr
test "$(stat -c %s MOVES.BBS)" -eq $((209715 * 877))
peak "the same, drawn" "$tintcode" --render moves.scr
rm -f MOVES.SCR MOVES.BBS

repeat "$(printf '\023A')" 8388608 > PAIRS.SCR
peak "8 MiB of invalid Ctrl-S pairs" "$tintcode" pairs.scr
peak "the same, drawn" "$tintcode" --render pairs.scr
rm -f PAIRS.SCR PAIRS.BBS

{ yes "$(printf 'a joined line\033[s\r')" || true; } | head -c 32M > JOINED.SCR
peak "32 MiB of joined lines" "$tintcode" joined.scr
peak "the same, drawn" "$tintcode" --render joined.scr
rm -f JOINED.SCR JOINED.BBS

# Every cell of the largest grid in a colour of its own, and a token on
# many: the most a drawn screen holds at once.
LC_ALL=C awk 'BEGIN { for (i = 0; i < 10000 * 255; i++) printf "\033[%d;%dm%c%s", 30 + i % 8, 40 + i / 8 % 8, 65 + i % 26, i % 600 ? "" : "\025\016" }' > FULL.SCR
# The README's promise: at most 7 MiB from a file, 8 MiB from a pipe (up to
# 1 MiB of which waits for a SAUCE record).
most=7168
peak "a full 10000 x 255 grid, drawn" "$tintcode" --render --rows 10000 --columns 255 full.scr
most=8192
peak "the same from a pipe" sh -c 'cat FULL.SCR | exec "$0" --render --rows 10000 --columns 255 - PIPED.BBS' "$tintcode"
most=""
cmp FULL.BBS PIPED.BBS
rm -f FULL.SCR FULL.BBS PIPED.BBS

# A pack: memory grows with the names alone.
mkdir PACK
(cd PACK && LC_ALL=C awk 'BEGIN { for (i = 0; i < 20000; i++) { f = sprintf("Pack screen number %05d.ans", i); printf "screen %d \033[1;33mthere\033[0m\r\n", i > f; close(f) } }')
peak "20000 screens, --each" "$tintcode" --quiet --each PACK
test "$(ls PACK | grep -c '\.BBS$')" -eq 20000
rm -rf PACK

repeat '@1F@text' 67108864 > WIDE.BBS
peak "tintview, a 64 MiB line of colour codes" "$tintview" wide
peak "the same, as a page" "$tintview" --html wide
rm -f WIDE.BBS

# Every cell in a colour of its own, a token and a clear among them, and
# a flood of at signs and line breaks before a screen's first cell.
repeat '@1F@A@2E@ @USER@@4E@B@CLS@@@' 67108864 > CELLS.BBS
peak "tintview, 64 MiB of cells, as a page" "$tintview" --html cells
repeat "$(printf '@\n')" 67108864 > ATS.BBS
peak "tintview, 64 MiB of at signs, as a page" "$tintview" --html ats
rm -f CELLS.BBS ATS.BBS

echo "limit $limit KiB"
exit $failed
