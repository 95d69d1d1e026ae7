#!/bin/sh
# Installs the Debian packages the build and the tests need, only when one is
# missing. As root it runs apt-get; otherwise it prints the apt-get line.
# Usage: scripts/deps.sh build|test|fuzz|deb
set -e
build_pkgs="cmake make g++ pkg-config libtelnet-dev"
test_pkgs="libgtest-dev libgmock-dev libsqlite3-dev liblmdb-dev python3 libdbd-xbase-perl python3-dbf pgdbf ansilove"
fuzz_pkgs="clang libclang-rt-14-dev"
deb_pkgs="dpkg-dev debhelper lintian fakeroot"
# The cross-mount tests' file systems (tests/multimachine/shared_fs.sh);
# Ceph's daemons without their recommends (no manager, dashboard or tools).
shared_fs_pkgs="glusterfs-server glusterfs-client iproute2"
shared_fs_bare_pkgs="ceph-mon ceph-osd ceph-mds ceph-fuse"

case "${1:-build}" in
  build) want="$build_pkgs" ;;
  test)  want="$build_pkgs $test_pkgs $deb_pkgs $shared_fs_pkgs"; bare="$shared_fs_bare_pkgs" ;;  # the package is built by a test
  fuzz)  want="$build_pkgs $test_pkgs $fuzz_pkgs" ;;
  deb)   want="$build_pkgs $deb_pkgs" ;;
  *) echo "usage: $0 build|test|fuzz|deb" >&2; exit 2 ;;
esac

# The packages of a list that are not installed.
missing_of() {
  for p in $1; do
    st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$st" in
      *"install ok installed"*) ;;
      *) printf ' %s' "$p" ;;
    esac
  done
}
missing=$(missing_of "$want")
missing_bare=$(missing_of "${bare:-}")
[ -z "$missing" ] && [ -z "$missing_bare" ] && exit 0

line="DEBIAN_FRONTEND=noninteractive apt-get install -y$missing"
line_bare="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing_bare"
if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing$missing_bare"
  apt-get update </dev/null
  [ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive apt-get install -y $missing </dev/null
  [ -z "$missing_bare" ] ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing_bare </dev/null
else
  echo "missing Debian packages:$missing$missing_bare" >&2
  [ -z "$missing" ] || echo "run as root: apt-get update && $line" >&2
  [ -z "$missing_bare" ] || echo "run as root: apt-get update && $line_bare" >&2
  exit 1
fi
