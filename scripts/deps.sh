#!/bin/sh
# Installs the Debian packages the build and the tests need, only when one is
# missing. As root it runs apt-get; otherwise it prints the apt-get line.
# Usage: scripts/deps.sh build|test|fuzz|deb
set -e
build_pkgs="cmake make g++ pkg-config libtelnet-dev"
test_pkgs="libgtest-dev libgmock-dev libsqlite3-dev liblmdb-dev python3 libdbd-xbase-perl python3-dbf pgdbf ansilove"
fuzz_pkgs="clang libclang-rt-14-dev"
deb_pkgs="dpkg-dev debhelper lintian fakeroot"

case "${1:-build}" in
  build) want="$build_pkgs" ;;
  test)  want="$build_pkgs $test_pkgs $deb_pkgs" ;;  # the package is built by a test
  fuzz)  want="$build_pkgs $test_pkgs $fuzz_pkgs" ;;
  deb)   want="$build_pkgs $deb_pkgs" ;;
  *) echo "usage: $0 build|test|fuzz|deb" >&2; exit 2 ;;
esac

missing=""
for p in $want; do
  st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$st" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done
[ -z "$missing" ] && exit 0

line="DEBIAN_FRONTEND=noninteractive apt-get install -y$missing"
if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing"
  apt-get update </dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing </dev/null
else
  echo "missing Debian packages:$missing" >&2
  echo "run as root: apt-get update && $line" >&2
  exit 1
fi
