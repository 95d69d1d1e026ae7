#!/bin/sh
# The Debian package, built from a copy of the source tree exactly as
# `make deb` builds it: prints its file list and lintian's report, and
# checks that every file is in its place, each program has its manual page
# and is stripped, the copyright file is machine-readable with the licence
# of LICENSE, lintian reports no error or warning, and wray-setup from the
# unpacked package makes a game directory the launcher plays in.
#
# Usage: package_test.sh SOURCE_DIR WORK_DIR   (exit 77: skipped)
set -u
src=$1
work=$2
for tool in dpkg-buildpackage dh lintian dpkg-deb readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is missing (make deb installs it)"
    exit 77
  fi
done

failed=0
fail() { echo "FAILED: $*"; failed=1; }

rm -rf "$work"
mkdir -p "$work"
JOBS=${JOBS:-4} sh "$src/scripts/build-deb.sh" "$work/out" </dev/null || fail "make deb's script failed"
deb=$(ls "$work"/out/wraylen_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAILED: no package"; exit 1; }
list=$work/out/wraylen.contents

# Where each file may be, by the FHS's places for games.
awk '{print $6}' "$list" | grep -v '/$' | while read -r path; do
  case "$path" in
    ./usr/games/*|./usr/lib/games/wraylen/*|./usr/share/games/wray/*|./usr/share/man/man6/*.6.gz) ;;
    ./usr/share/doc/wraylen/*|./usr/share/lintian/overrides/wraylen|./lib/systemd/system/wray-maint.*|./etc/cron.d/wraylen|./etc/logrotate.d/wraylen) ;;
    *) echo "FAILED: $path is outside the package's places"; echo x >> "$work/misplaced" ;;
  esac
done
[ -e "$work/misplaced" ] && failed=1

for path in ./usr/games/wray ./usr/games/wray-setup ./usr/games/wraydbf ./usr/games/wrayspy \
    ./usr/lib/games/wraylen/wray-nightly ./usr/share/games/wray/talk.dbf ./usr/share/games/wray/talk.cdx \
    ./usr/share/games/wray/quest.dbf ./usr/share/games/wray/quest.fpt ./usr/share/games/wray/GAME.ANS \
    ./usr/share/games/wray/HELP.TXT ./usr/share/doc/wraylen/copyright ./usr/share/doc/wraylen/sysop-guide.md.gz \
    ./lib/systemd/system/wray-maint.timer ./lib/systemd/system/wray-maint.service \
    ./etc/cron.d/wraylen ./etc/logrotate.d/wraylen ./etc/wray/games.d/ ./etc/wray/logrotate.d/; do
  awk '{print $6}' "$list" | grep -qx "$path" || fail "$path is not in the package"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in "$root"/usr/games/*; do
  name=$(basename "$program")
  [ -f "$root/usr/share/man/man6/$name.6.gz" ] || fail "$name has no manual page"
  if head -c 4 "$program" | grep -q ELF; then
    readelf -S "$program" | grep -Eq '\.symtab|\.debug_info' && fail "$name is not stripped"
  fi
done
copyright=$root/usr/share/doc/wraylen/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | tr -s ' \n' '  ' > "$work/license.txt"
sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ \.$//; s/^ //' | tr -s ' \n' '  ' > "$work/copyright.txt"
cmp -s "$work/license.txt" "$work/copyright.txt" || fail "the copyright file's licence differs from LICENSE"

lintian=$work/out/lintian.txt
grep -E '^(E|W): ' "$lintian" && fail "lintian reports the errors or warnings above"

# The unpacked package, as installed: wray-setup finds its data and the
# launcher runs the unpacked wray on the directory.
game=$work/game
WRAY_CONFIG_DIR=$work/no-etc "$root/usr/games/wray-setup" "$game" >/dev/null || fail "wray-setup failed"
grep -q "exec $root/usr/games/wray -d $game " "$game/wray" || fail "the launcher does not run the package's wray"
(cd / && "$game/wray" maint >/dev/null 2>&1) || fail "maintenance through the launcher failed"
[ -f "$game/players.dbf" ] || fail "maintenance made no players table"

[ "$failed" = 0 ] && echo "The package holds what it should; lintian: no errors, no warnings."
exit $failed
