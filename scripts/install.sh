#!/bin/sh
# Lays the built game down in a game directory: `make install DESTDIR=dir`.
#
# An empty or new directory gets a complete game: the program, the shipped
# tables, art and help files, the table tool, a chat and a bulletin folder
# and a SETUP.FIL naming them. A directory that already holds the game is
# live (nodes may be playing), so nothing in use is touched: the replaceable
# files are laid down under their packed F-names and the program as
# `instwray`, for the console's upgrade (choice 2) to put into place.
#
# Usage: scripts/install.sh DESTDIR [BUILD_DIR]
set -eu

dest=${1:-}
build=${2:-build}
if [ -z "$dest" ]; then
  echo "usage: make install DESTDIR=/path/to/the/game/directory" >&2
  exit 2
fi
game="$build/game"
if [ ! -x "$game/wray" ]; then
  echo "install: $game/wray is missing; build first (make)" >&2
  exit 1
fi
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The replaceable files: live name in the build, packed name in a release.
pairs="vchelp.TXT:FVCHELP.TXT COLOR.TXT:FCOLOR.TXT HELP.TXT:FHELP.TXT GAME.ANS:FGAME.ANS
WRAYLEN.ANS:FWRAYL.ANS DRACULA.ANS:FDRAC.ANS ZOMBIE.ANS:FZOMBIE.ANS BUCC.ANS:FBUCC.ANS
CYCLOPS.ANS:FCYCLOPS.ANS HAND.ANS:FHAND.ANS"

# Copies a file into place through a temporary beside it, so no reader
# ever sees half a file.
put() {
  cp "$1" "$2.installing"
  chmod "$3" "$2.installing"
  mv -f "$2.installing" "$2"
}

# A program file in any case counts: the game finds its files that way.
if ls -1 "$dest" | grep -qix 'wray'; then
  for pair in $pairs; do
    put "$game/${pair%%:*}" "$dest/${pair##*:}" 0664
  done
  put "$game/wray" "$dest/instwray" 0775
  # The tools are no door's files: they are replaced at once.
  put "$build/wraydbf" "$dest/wraydbf" 0775
  [ -f "$game/wrayspy" ] && put "$game/wrayspy" "$dest/wrayspy" 0775
  echo "New release laid down in $dest as packed copies and instwray."
  echo "Finish the upgrade when no caller is in the game: cd $dest && ./wray, then choose 2."
  exit 0
fi

for f in "$game"/*; do
  name=$(basename "$f")
  case "$name" in
    SETUP.FIL|ZUZODUZE|BULLETIN) continue ;;
    *) if [ -x "$f" ]; then put "$f" "$dest/$name" 0775; else put "$f" "$dest/$name" 0664; fi ;;
  esac
done
put "$build/wraydbf" "$dest/wraydbf" 0775
mkdir -p "$dest/ZUZODUZE" "$dest/BULLETIN"
if [ ! -e "$dest/SETUP.FIL" ]; then
  {
    printf 'Line 2: Path name to LORD directory for use as IGM:\r\n\r\n'
    printf 'Line 4: Path name to ZUZODUZE directory, must have trailing backslash:\r\n%s/ZUZODUZE/\r\n' "$dest"
    printf 'Line 6: Path to BULLETINS or blank. Creates wraybull.ans & wraybull.asc.\r\n%s/BULLETIN/\r\n' "$dest"
    for i in 1 2 3 4 5 6; do printf 'Reserved for future use.\r\n'; done
    printf 'Line 15 & On: Drop File Paths & Names for EACH Node, start with node 0.\r\n'
    printf 'Blank if no node 0. If you add nodes, add an additional line for each node.\r\n\r\n'
  } > "$dest/SETUP.FIL"
fi
echo "Wraylen of the Murkdelve installed in $dest."
echo "Next: cd $dest && ./wray (the console: choice 1 installs for your BBS and LORD)."
