#!/bin/sh
# `make deb`: builds the Debian package from debian/ on a copy of the source
# tree in BUILD/deb/ (dpkg-buildpackage writes beside the tree it builds),
# then puts the .deb, its file list (wraylen.contents) and lintian's report
# (lintian.txt) in BUILD/. Fails when lintian reports an error.
#
# Usage: scripts/build-deb.sh [BUILD_DIR]
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
work=$build/deb
tree=$work/wraylen-$version

rm -rf "$work"
mkdir -p "$tree"
# The source alone: no build directories, no version control.
tar -C "$src" --exclude-vcs --exclude='./build' --exclude='./build-*' --exclude='./obj-*' \
    --exclude='./debian/wraylen' --exclude='./debian/.debhelper' --exclude='./debian/tmp' -cf - . |
  tar -C "$tree" -xf -

(cd "$tree" && DEB_BUILD_OPTIONS="parallel=${JOBS:-4} ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -b -us -uc </dev/null)

deb=$(ls "$work"/wraylen_"$version"_*.deb)
cp "$deb" "$build/"
dpkg-deb -c "$deb" > "$build/wraylen.contents"
status=0
lintian -I --fail-on error "$work"/wraylen_"$version"_*.changes > "$build/lintian.txt" 2>&1 || status=$?
echo "== $(basename "$deb") holds:"
awk '{printf "%s %9s %s\n", $1, $3, $6}' "$build/wraylen.contents"
echo "== lintian:"
cat "$build/lintian.txt"
[ "$status" = 0 ] || { echo "lintian reports errors (exit $status)" >&2; exit 1; }
rm -rf "$tree"  # the copy and its build; the packages stay in BUILD/deb/
echo "Built $build/$(basename "$deb")"
