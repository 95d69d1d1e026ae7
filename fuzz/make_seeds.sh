#!/bin/sh
# Rebuilds the well-formed starting inputs of the kept fuzz corpus with the
# table tool: data files of every field type, memo files whose memos each
# start a 64-byte block from block 8 on (where the FPT feeder points its
# records), and index files for the feeder's NAME C10 / NUM N6 table, one
# matching its 30 records and one deep tree. Inputs that once found a fault
# are kept beside these under their own names and never regenerated.
# Usage: fuzz/make_seeds.sh [path/to/wraydbf]
set -e
tool=${1:-build/wraydbf}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # seed READER NAME FILE
  cp "$3" "$here/corpus/$1/seed-$2"
}
ext() {  # ext BASE EXTENSION: the file of that table whatever its case
  ls "$work" | grep -i "^$1\.$2\$" | head -n 1 | sed "s|^|$work/|"
}

# Data files.
"$tool" create "$work/empty" --field NAME:C:20 --field NUM:N:8:2 --field DAY:D:8 --field NOTE:M:10
seed dbf empty "$(ext empty dbf)"
"$tool" create "$work/mixed" --field NAME:C:20 --field NUM:N:8:2 --field DAY:D:8 --field NOTE:M:10
for i in 1 2 3 4 5 6; do
  "$tool" append "$work/mixed" NAME="player $i" NUM="$i.25" DAY=2026120$i NOTE="memo number $i"
done
"$tool" delete "$work/mixed" 3
seed dbf mixed "$(ext mixed dbf)"
"$tool" create "$work/plain" --field A:C:1 --field B:N:3
for i in 1 2 3 4 5 6 7 8 9 10; do "$tool" append "$work/plain" A=x B=$i; done
seed dbf plain "$(ext plain dbf)"

# Memo files: short memos, one block each, then a long one.
"$tool" create "$work/memo" --field ID:N:4 --field NOTE:M:10
for i in 0 1 2 3 4 5 6 7 8; do "$tool" append "$work/memo" ID=$i NOTE="note $i"; done
"$tool" append "$work/memo" ID=9 NOTE="$(printf 'long %.0s' $(seq 1 200))"
seed fpt short-and-long "$(ext memo fpt)"
"$tool" create "$work/onememo" --field ID:N:4 --field NOTE:M:10
"$tool" append "$work/onememo" ID=0 NOTE="$(printf 'x%.0s' $(seq 1 1000))"
seed fpt one-long "$(ext onememo fpt)"

# Index files for the feeder's table.
"$tool" create "$work/idx" --field NAME:C:10 --field NUM:N:6 --tag TAG_NAME:NAME --tag TAG_NUM:NUM:desc
i=0
while [ $i -lt 30 ]; do
  "$tool" append "$work/idx" NAME=$(printf 'NAME%02d' $(( (i * 7) % 30 ))) NUM=$(( (i * 3) % 17 ))
  i=$((i + 1))
done
seed cdx feeder-table "$(ext idx cdx)"
"$tool" create "$work/deep" --field NAME:C:10 --field NUM:N:6 --tag TAG_NAME:NAME --tag TAG_NUM:NUM
i=0
while [ $i -lt 2500 ]; do
  "$tool" append "$work/deep" NAME=$(printf 'K%05d' $(( (i * 7919) % 10007 ))) NUM=$i
  i=$((i + 1))
done
seed cdx deep-tree "$(ext deep cdx)"
echo "seeds written to $here/corpus"
