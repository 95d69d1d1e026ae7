#!/bin/sh
# Runs every benchmark, even after one misses its goal or fails, and collects
# their figures in BUILD_DIR/bench-results.tsv (benchmark, figure, ours,
# peer, ratio, goal, MET/MISSED/INFO/INVALID). Exits 1 at the end when a
# goal was missed or a run was invalid.
# Usage: run_benchmarks.sh BUILD_DIR SOURCE_DIR
build=$1
src=$2
bin=$build/bench
data=$build/bench-data
WRAY_BENCH_RESULTS=$build/bench-results.tsv
export WRAY_BENCH_RESULTS
printf 'benchmark\tfigure\tours\tpeer\tratio\tgoal\tstatus\n' > "$WRAY_BENCH_RESULTS"
rm -rf "$data"
mkdir -p "$data"
status=0

# One benchmark: a crash or a non-zero exit without a reason in the
# results shows as an invalid run of its own.
run() {
  name=$1
  shift
  before=$(wc -l < "$WRAY_BENCH_RESULTS")
  if ! "$@"; then
    status=1
    after=$(wc -l < "$WRAY_BENCH_RESULTS")
    if ! tail -n $((after - before)) "$WRAY_BENCH_RESULTS" | grep -q 'MISSED\|INVALID'; then
      printf '%s\tINVALID RUN: exit status or crash\t0\t0\t-\t-\tINVALID\n' "$name" >> "$WRAY_BENCH_RESULTS"
      echo "$name: INVALID RUN (exit status or crash)"
    fi
  fi
}

run redraw_bytes "$bin/bench_redraw_bytes" "$build/game"
# WRAY_BENCH_CALLERS (default 500) and WRAY_BENCH_CALLER_SECONDS (20) size it.
run callers "$bin/bench_callers" "$build/game" "$bin/bench_smallest_door"
run telnet_echo "$bin/bench_telnet_echo" "$build/tools/doordemo"
run pause "$bin/bench_pause_cpu"
run idle_node "$bin/bench_idle_cpu" "$build/game" "$bin/bench_bare_start" 10
run host_news "$bin/bench_host_news"
run spy_view "$bin/bench_spy_view" "$build/tools/doordemo" 6  # rounds longer than the idle wait (5 s)
run scores "$bin/bench_scores" "$build/game"
run pit_fall "$bin/bench_pit_fall"
run chat_idle "$bin/bench_chat_idle" "$build/tools/chatnode" "$build/game" 10
run chat_catchup "$bin/bench_chat_catchup" "$data"
for b in table_seek table_skip table_memory table_append; do
  if [ ! -x "$bin/$b" ]; then
    run "$b" false
    continue
  fi
  case $b in
    table_seek) run "$b" "$bin/$b" "$data" "$src/bench/table_seek_perl.pl" ;;
    *) run "$b" "$bin/$b" "$data" ;;
  esac
done

# Appends and seeks through one mount of GlusterFS (the strict client
# settings) and of CephFS, brought up here as the tests bring them up;
# where one cannot be, the reason stands in the results.
mounts=/tmp/wray-sharedfs-bench-$(printf '%s' "$build" | md5sum | cut -c1-12)
for fs in gluster ceph; do
  if sh "$src/tests/multimachine/shared_fs.sh" up $fs "$mounts/$fs"; then
    case $fs in gluster) dir=$mounts/$fs/mnt/strict_a ;; ceph) dir=$mounts/$fs/mnt/a ;; esac
    run "shared_mount_$fs" "$bin/bench_shared_mount" $fs "$dir" "$data"
  else
    why=$(cat "$mounts/$fs/skip" 2>/dev/null || echo "could not be brought up")
    printf 'shared_mount_%s\tnot run: %s\t0\t0\t-\t-\tINFO\n' "$fs" "$why" >> "$WRAY_BENCH_RESULTS"
  fi
  sh "$src/tests/multimachine/shared_fs.sh" down $fs "$mounts/$fs"
done

echo
echo "results ($WRAY_BENCH_RESULTS):"
column -t -s "$(printf '\t')" "$WRAY_BENCH_RESULTS" 2>/dev/null || cat "$WRAY_BENCH_RESULTS"
missed=$(grep -c 'MISSED$\|INVALID$' "$WRAY_BENCH_RESULTS")
if [ "$status" != 0 ] || [ "$missed" != 0 ]; then
  echo "benchmarks: $missed figure(s) missed their goal or ran invalid"
  exit 1
fi
echo "benchmarks: every goal met"
