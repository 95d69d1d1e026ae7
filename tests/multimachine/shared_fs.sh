#!/bin/sh
# Brings up (and down) a distributed file system on this machine, mounted
# twice through FUSE, so that the cross-mount tests see one game directory
# through two clients with caches of their own, as two machines would.
#
#   shared_fs.sh up   gluster|ceph STATE_DIR
#   shared_fs.sh down gluster|ceph STATE_DIR
#
# Every daemon and FUSE client runs in a network namespace of its own with
# only a loopback device, so each instance has the file system's usual
# ports to itself: the two builds, the parallel tests and other checkouts
# running at once never meet. Everything else (data, run, log and socket
# files) lives under STATE_DIR, except the brick logs and sockets that
# glusterd always puts under /var, which carry the brick's path in their
# names and are removed by `down`.
#
# The mounts are STATE_DIR/mnt/<name>; `up` writes STATE_DIR/ready when
# they are there. When it cannot bring the file system up (not root, no
# FUSE, packages missing, a daemon that will not start) it writes the
# reason to STATE_DIR/skip, prints it and exits 77, which ctest shows as a
# skipped fixture; the tests then skip with that reason.
#
# `up` first takes down whatever an earlier run of the same STATE_DIR left
# (a crashed or killed ctest), and takes down what it started itself when
# it fails part-way.
#
# GlusterFS: two single-brick volumes, each mounted twice. "strict" has the
# client's performance translators off and its mounts use direct I/O and
# zero attribute, entry and negative timeouts; "default" keeps Gluster's
# defaults (client caches on).
# CephFS: one monitor, one OSD on memstore, one MDS, pool size 1, no
# authentication; two ceph-fuse clients with default settings (a, b) and
# two with the client's page cache off (c, d).
set -u

action=${1:-}
kind=${2:-}
state=${3:-}
case "$action:$kind" in
  up:gluster | up:ceph | down:gluster | down:ceph) ;;
  *) echo "usage: $0 up|down gluster|ceph STATE_DIR" >&2; exit 2 ;;
esac
[ -n "$state" ] || { echo "usage: $0 up|down gluster|ceph STATE_DIR" >&2; exit 2; }
case "$state" in /*) ;; *) state=$(pwd)/$state ;; esac

log=$state/log
run=$state/run
mnt=$state/mnt

# ---- common ---------------------------------------------------------------

say() { echo "$kind fixture: $*"; }

# Ends `up` with the tests skipped, saying why.
skip() {
  trap - EXIT
  [ -f "$run/netns.pid" ] && down
  mkdir -p "$state"
  echo "$*" > "$state/skip"
  say "skipped: $*"
  exit 77
}

# Runs a command in the fixture's network namespace.
in_ns() { nsenter -t "$(cat "$run/netns.pid")" -n "$@"; }

# Starts the process that keeps the network namespace alive; its loopback
# device is the only one there.
start_netns() {
  setsid unshare -n sh -c 'ip link set lo up && exec sleep 86400' </dev/null >"$log/netns.log" 2>&1 &
  echo $! > "$run/netns.pid"
  i=0
  while [ $i -lt 50 ]; do
    if in_ns ip -o link show lo 2>/dev/null | grep -q 'UP'; then return 0; fi
    i=$((i + 1)); sleep 0.1
  done
  return 1
}

# wait_for TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, for at most TENTHS tenths; false when it never did.
wait_for() {
  tenths=$1; shift
  i=0
  while [ $i -lt "$tenths" ]; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    i=$((i + 1)); sleep 0.1
  done
  return 1
}

is_mounted() { awk -v m="$1" '$2 == m { found = 1 } END { exit !found }' /proc/mounts; }

mounts_below() { awk -v s="$state/" 'index($2, s) == 1 { print $2 }' /proc/mounts | sort -r; }
any_mount_below() { [ -n "$(mounts_below)" ]; }

# Unmounts every mount below STATE_DIR. An unmount waits for the FUSE
# client to answer, and a client whose servers are gone never does, so
# each runs in the background and is waited for a few seconds only; the
# clients are then ended, which lets a waiting unmount finish.
unmount_all() {
  unmounting=""
  for m in $(mounts_below); do
    umount "$m" </dev/null >/dev/null 2>&1 &
    unmounting="$unmounting $!"
  done
  [ -n "$unmounting" ] && wait_for 50 none_alive $unmounting
  return 0
}

none_alive() {
  for p in "$@"; do
    kill -0 "$p" 2>/dev/null && return 1
  done
  return 0
}

# A client that died leaves a mount that only a lazy unmount takes away.
unmount_lazily() {
  for m in $(mounts_below); do
    umount -l "$m" 2>/dev/null || true
  done
}

# Ends the processes named by the pid files below STATE_DIR and every
# process still inside the fixture's network namespace: TERM, then KILL
# for those that do not end within 3 s.
stop_processes() {
  pids=""
  for f in $(find "$state" -name '*.pid' -type f 2>/dev/null); do
    p=$(tr -dc '0-9' < "$f")
    # A pid file outlives its process: only a process started for this
    # fixture (its command line names the fixture's directory) is ended.
    [ -n "$p" ] && tr '\0' ' ' 2>/dev/null < "/proc/$p/cmdline" | grep -qF "$state/" && pids="$pids $p"
  done
  if [ -f "$run/netns.pid" ]; then
    ns=$(readlink "/proc/$(cat "$run/netns.pid")/ns/net" 2>/dev/null)
    if [ -n "$ns" ] && [ "$ns" != "$(readlink /proc/self/ns/net)" ]; then
      pattern=$(printf '%s' "$ns" | sed 's/[][*?]/\\&/g')
      pids="$pids $(find /proc/[0-9]*/ns/net -maxdepth 0 -lname "$pattern" 2>/dev/null | cut -d/ -f3)"
    fi
  fi
  # Nodes of a test run that died before it ended them still have files
  # open on the mounts (or sit in them), which keeps them from unmounting.
  pids="$pids $(find /proc/[0-9]*/cwd /proc/[0-9]*/fd/* -maxdepth 0 -lname "$mnt/*" 2>/dev/null | cut -d/ -f3 | sort -u)"
  alive=""
  for p in $pids; do
    kill -0 "$p" 2>/dev/null && alive="$alive $p"
  done
  [ -z "$alive" ] && return 0
  # A brick's socket under /var/run/gluster is named on its command line.
  for p in $alive; do
    tr '\0' '\n' 2>/dev/null < "/proc/$p/cmdline" | grep '^/var/run/gluster/.*\.socket$' >> "$state/var-files"
  done
  kill $alive 2>/dev/null
  i=0
  while [ $i -lt 30 ]; do
    left=""
    for p in $alive; do kill -0 "$p" 2>/dev/null && left="$left $p"; done
    [ -z "$left" ] && return 0
    i=$((i + 1)); sleep 0.1
  done
  kill -9 $left 2>/dev/null
  sleep 0.2
}

down() {
  [ -d "$state" ] || return 0
  unmount_all
  stop_processes
  unmount_lazily
  if [ -f "$state/var-files" ]; then
    sort -u "$state/var-files" | while read -r f; do
      case "$f" in /var/run/gluster/* | /var/log/glusterfs/bricks/*) rm -f "$f" ;; esac
    done
  fi
  if any_mount_below; then
    say "a mount below $state is still there; leaving the directory"
    return 1
  fi
  rm -rf --one-file-system "$state"
}

# Prints the last lines of the fixture's logs, for a start that failed.
show_logs() {
  for f in "$log"/*.log; do
    [ -s "$f" ] || continue
    echo "---- $f"
    tail -n 15 "$f"
  done
}

failed_start() {
  say "could not start: $*"
  show_logs
  trap - EXIT
  down
  skip "$kind could not start here: $*"
}

require_common() {
  [ "$(id -u)" = 0 ] || skip "needs root (FUSE mounts and daemons)"
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  grep -qw fuse /proc/filesystems || skip "the kernel has no FUSE"
  for c in unshare nsenter setsid ip umount; do
    command -v "$c" >/dev/null 2>&1 || skip "$c is not installed"
  done
  unshare -n true 2>/dev/null || skip "cannot make a network namespace (unshare -n)"
}

# ---- GlusterFS --------------------------------------------------------------

gluster_cli() { gluster --glusterd-sock="$run/glusterd.socket" --mode=script --log-file="$log/cli.log" "$@"; }

# A brick's host may not be localhost or 127.0.0.1, but may be a name that
# resolves to a loopback address: this machine's own name usually does.
brick_host() {
  for name in $(hostname 2>/dev/null) $(awk '$1 ~ /^127\./ { for (i = 2; i <= NF; i++) print $i }' /etc/hosts); do
    case "$name" in localhost | localhost.* | ip6-*) continue ;; esac
    addr=$(getent ahostsv4 "$name" 2>/dev/null | awk 'NR == 1 { print $1 }')
    case "$addr" in 127.*) echo "$name $addr"; return 0 ;; esac
  done
  return 1
}

gluster_up() {
  for c in glusterd gluster glusterfs glusterfsd; do
    command -v "$c" >/dev/null 2>&1 || skip "$c is not installed (Debian: glusterfs-server glusterfs-client)"
  done
  host=$(brick_host) || skip "no host name other than localhost resolves to 127.x (add one to /etc/hosts)"
  addr=${host#* }
  host=${host% *}
  mkdir -p "$state/glusterd" "$state/bricks/strict" "$state/bricks/default" "$mnt"
  for d in groups hooks; do
    [ -d "/var/lib/glusterd/$d" ] && cp -r "/var/lib/glusterd/$d" "$state/glusterd/"
  done
  cat > "$state/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $state/glusterd
    option run-directory $run
    option glusterd-sockfile $run/glusterd.socket
    option transport-type socket
    option transport.socket.bind-address $addr
    option transport.socket.read-fail-log off
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  for v in strict default; do
    echo "/var/log/glusterfs/bricks/$(echo "$state/bricks/$v" | sed 's|^/||; s|/|-|g').log" >> "$state/var-files"
  done
  start_netns || failed_start "no network namespace"
  in_ns setsid glusterd -f "$state/glusterd.vol" -p "$run/glusterd.pid" -l "$log/glusterd.log" \
    </dev/null >>"$log/glusterd.log" 2>&1 || failed_start "glusterd"
  wait_for 100 gluster_cli volume list || failed_start "glusterd does not answer"
  for v in strict default; do
    gluster_cli volume create "wray-$v" "$host:$state/bricks/$v" force >>"$log/setup.log" 2>&1 ||
      failed_start "volume create wray-$v"
  done
  for o in write-behind io-cache read-ahead quick-read stat-prefetch open-behind readdir-ahead nl-cache; do
    gluster_cli volume set wray-strict "performance.$o" off >>"$log/setup.log" 2>&1 ||
      failed_start "volume set performance.$o off"
  done
  for v in strict default; do
    gluster_cli volume start "wray-$v" >>"$log/setup.log" 2>&1 || failed_start "volume start wray-$v"
  done
  for m in strict_a strict_b default_a default_b; do
    mkdir -p "$mnt/$m"
    case $m in
      strict_*) opts="--volfile-id=wray-strict --direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0 --negative-timeout=0" ;;
      *) opts="--volfile-id=wray-default" ;;
    esac
    # shellcheck disable=SC2086
    in_ns setsid glusterfs --volfile-server="$host" $opts -l "$log/$m.log" -p "$run/$m.pid" "$mnt/$m" \
      </dev/null >>"$log/$m.log" 2>&1 || failed_start "mount $m"
  done
  for m in strict_a strict_b default_a default_b; do
    wait_for 100 is_mounted "$mnt/$m" || failed_start "mount $m did not appear"
  done
}

# ---- CephFS -----------------------------------------------------------------

ceph_cli() { in_ns timeout 30 ceph -c "$state/ceph.conf" --connect-timeout 20 "$@"; }

mds_active() { ceph_cli mds stat 2>/dev/null | grep -q 'up:active'; }
osd_up() { ceph_cli osd stat 2>/dev/null | grep -q '1 up'; }

ceph_up() {
  for c in ceph-mon ceph-osd ceph-mds ceph-fuse ceph monmaptool ceph-authtool; do
    command -v "$c" >/dev/null 2>&1 || skip "$c is not installed (Debian: ceph-mon ceph-osd ceph-mds ceph-fuse)"
  done
  mkdir -p "$state/mon" "$state/osd/osd.0" "$state/mds/mds.a" "$state/crash" "$mnt/a" "$mnt/b"
  fsid=$(cat /proc/sys/kernel/random/uuid)
  cat > "$state/ceph.conf" <<EOF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:3300,v1:127.0.0.1:6789
mon initial members = a
auth cluster required = none
auth service required = none
auth client required = none
mon allow pool size one = true
# The monitor's store is a few MiB; it must not refuse to start because
# the disk it shares with the builds is nearly full.
mon data avail crit = -1
mon warn on pool no redundancy = false
osd pool default size = 1
osd pool default min size = 1
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
osd objectstore = memstore
memstore device bytes = 536870912
ms bind ipv6 = false
run dir = $run
admin socket = $run/\$name.asok
log file = $log/\$name.log
pid file = $run/\$name.pid
mon data = $state/mon/\$name
osd data = $state/osd/\$name
mds data = $state/mds/\$name
keyring = $state/keyring
crash dir = $state/crash
exporter sock dir = $run
EOF
  conf="-c $state/ceph.conf"
  start_netns || failed_start "no network namespace"
  monmaptool --create --fsid "$fsid" --addv a '[v2:127.0.0.1:3300,v1:127.0.0.1:6789]' "$state/monmap" \
    >>"$log/setup.log" 2>&1 || failed_start "monmaptool"
  ceph-authtool --create-keyring "$state/keyring" --gen-key -n mon. --cap mon 'allow *' \
    >>"$log/setup.log" 2>&1 || failed_start "ceph-authtool"
  # shellcheck disable=SC2086
  in_ns timeout 60 ceph-mon $conf --mkfs -i a --monmap "$state/monmap" >>"$log/setup.log" 2>&1 || failed_start "ceph-mon --mkfs"
  # shellcheck disable=SC2086
  in_ns setsid ceph-mon $conf -i a </dev/null >>"$log/setup.log" 2>&1 || failed_start "ceph-mon"
  osd_uuid=$(cat /proc/sys/kernel/random/uuid)
  ceph_cli osd new "$osd_uuid" >>"$log/setup.log" 2>&1 || failed_start "the monitor does not answer"
  # shellcheck disable=SC2086
  in_ns timeout 60 ceph-osd $conf -i 0 --mkfs --osd-uuid "$osd_uuid" >>"$log/setup.log" 2>&1 || failed_start "ceph-osd --mkfs"
  # shellcheck disable=SC2086
  in_ns setsid ceph-osd $conf -i 0 </dev/null >>"$log/setup.log" 2>&1 || failed_start "ceph-osd"
  ceph_cli osd pool create wray_data 8 >>"$log/setup.log" 2>&1 || failed_start "pool create"
  ceph_cli osd pool create wray_meta 8 >>"$log/setup.log" 2>&1 || failed_start "pool create"
  ceph_cli fs new wrayfs wray_meta wray_data >>"$log/setup.log" 2>&1 || failed_start "fs new"
  # shellcheck disable=SC2086
  in_ns setsid ceph-mds $conf -i a </dev/null >>"$log/setup.log" 2>&1 || failed_start "ceph-mds"
  wait_for 300 osd_up || failed_start "the OSD did not come up"
  wait_for 300 mds_active || failed_start "the MDS did not become active"
  mkdir -p "$mnt/c" "$mnt/d"
  for m in a b c d; do
    case $m in
      a | b) opts="" ;;
      *) opts="--fuse_disable_pagecache=true" ;;
    esac
    # shellcheck disable=SC2086
    in_ns timeout 60 ceph-fuse $conf --id "mount_$m" $opts "$mnt/$m" </dev/null >>"$log/setup.log" 2>&1 ||
      failed_start "ceph-fuse $m"
    wait_for 100 is_mounted "$mnt/$m" || failed_start "mount $m did not appear"
  done
}

# ---- main -------------------------------------------------------------------

case $action in
  down)
    down
    exit $?
    ;;
  up)
    down || skip "an earlier run's mounts below $state cannot be removed"
    require_common
    mkdir -p "$state" "$log" "$run"
    trap 'say "interrupted"; down' EXIT
    trap 'exit 1' INT TERM HUP
    started=$(date +%s.%N)
    "${kind}_up"
    touch "$state/ready"
    trap - EXIT
    say "up in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s; mounts below $mnt"
    exit 0
    ;;
esac
