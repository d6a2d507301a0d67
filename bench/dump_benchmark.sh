#!/usr/bin/env bash
# Dump benchmark: kesto dump against the fetch floor (the same rows fetched over the binary
# protocol and discarded, bench/fetch_floor.cpp), mariadb-dump --quick and mydumper (when
# installed), on the same data in the same run; kesto both as from cron (no terminal, no
# progress) and with its progress on a terminal.
#
#   bench/dump_benchmark.sh            builds kesto, starts a throwaway server, measures, stops it
#
# Environment: KESTO_BUILD_DIR (default build), BENCH_RUNS (timed runs per line, best kept;
# default 5), BENCH_ROWS (narrow rows, default 1000000), BENCH_WIDE_ROWS (default 100000).
# The bar: kesto's wall time at most 1.15 times the fetch floor, peak memory at most 16 MiB and
# the same for 100,000 and 1,000,000 rows.
set -euo pipefail

runs=${BENCH_RUNS:-5}
smallRows=100000
# shellcheck source=bench/bench-common.sh
. "$(dirname "$0")/bench-common.sh"
cmake --build "$build" -j"$(nproc)" --target fetch_floor >/dev/null
floor="$build/bench/fetch_floor"

# --- data ---------------------------------------------------------------------------------------
bench_generate_data
mariadb "${client[@]}" <<SQL
DROP DATABASE IF EXISTS bench_small;
CREATE DATABASE bench_small;
CREATE TABLE bench_small.narrow LIKE bench.narrow;
INSERT INTO bench_small.narrow SELECT * FROM bench.narrow WHERE id <= $smallRows;
SQL

# --- measuring ---------------------------------------------------------------------------------
# measure NAME OUTPUT COMMAND...: runs the command BENCH_RUNS times with its standard output in
# OUTPUT and keeps the fastest run's wall, user and system seconds and its peak RSS. An OUTPUT
# ending in / is a directory, emptied before each run (the command writes its files there).
# Standard error goes to a file, shown if the command fails: never a terminal, so kesto shows no
# progress (as from cron) unless the command gives it a terminal itself.
declare -A wall user sys rss size
measure() {
  local name=$1 output=$2; shift 2
  local best="" line
  for _ in $(seq 1 "$runs"); do
    rm -f "$out/watched.sql" # freed before the clock starts, as the shell's own redirections truncate
    local target=$output
    if [ "${output%/}" != "$output" ]; then
      rm -rf "$output" && mkdir -p "$output"
      target=/dev/null
    fi
    if ! /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@" >"$target" 2>"$out/stderr"; then
      cat "$out/stderr" >&2
      exit 1
    fi
    line=$(tail -1 "$out/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  read -r wall[$name] user[$name] sys[$name] rss[$name] <<<"$best"
  if [ "$output" = /dev/null ]; then size[$name]=0
  elif [ -d "$output" ]; then size[$name]=$(du -sb "$output" | cut -f1)
  else size[$name]=$(stat -c %s "$output"); fi
}

bench_settle
loadBefore=$(cut -d' ' -f1 /proc/loadavg)
echo "dump_benchmark: timing, best of $runs runs each, load $loadBefore" >&2
# The floor and kesto alternate with the others, so a burst of load elsewhere hits both alike.
measure floor /dev/null "$floor" "$KESTO_TEST_HOST" "$KESTO_TEST_PORT" "$KESTO_TEST_USER" bench narrow wide
measure kesto "$out/kesto.sql" "$kesto" dump "${connection[@]}" --database bench
# With a terminal on standard error (script gives it one) kesto shows its progress, and counts
# each table's rows for it on a second session beside the rows.
measure watched /dev/null script -qec "$kesto dump ${connection[*]} --database bench > $out/watched.sql" /dev/null
size[watched]=$(stat -c %s "$out/watched.sql")
measure stock "$out/stock.sql" mariadb-dump "${client[@]}" --quick bench
if command -v mydumper >/dev/null; then
  measure mydumper "$out/mydumper/" mydumper -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER" \
    -p "$MYSQL_PWD" -B bench -t 2 -v 1 -o "$out/mydumper"
fi
measure small "$out/small.sql" "$kesto" dump "${connection[@]}" --database bench_small
measure large "$out/large.sql" "$kesto" dump "${connection[@]}" --database bench --tables narrow
loadAfter=$(cut -d' ' -f1 /proc/loadavg)

# --- report ------------------------------------------------------------------------------------
row() {
  awk -v label="$1" -v w="${wall[$2]}" -v u="${user[$2]}" -v s="${sys[$2]}" -v m="${rss[$2]}" -v b="${size[$2]}" \
    'BEGIN { printf "%-44s %7.2f %9.2f %9.1f %9.1f\n", label, w, u + s, m / 1024, b / 1e6 }'
}
printf '%-44s %7s %9s %9s %9s\n' "" "wall s" "client s" "RSS MiB" "out MB"
row "kesto dump (narrow + wide)" kesto
row "kesto dump, progress on a terminal" watched
row "fetch floor: binary protocol, discarded" floor
row "mariadb-dump --quick" stock
[ -n "${wall[mydumper]:-}" ] && row "mydumper, two threads" mydumper
row "kesto dump, $smallRows narrow rows" small
row "kesto dump, $narrowRows narrow rows" large
echo "load average: $loadBefore before, $loadAfter after ($(nproc) cores)"

awk -v k="${wall[kesto]}" -v w="${wall[watched]}" -v f="${wall[floor]}" -v m="${wall[stock]}" -v small="${rss[small]}" \
    -v large="${rss[large]}" -v peak="${rss[kesto]}" 'BEGIN {
  ratio = k / f
  printf "\nkesto / fetch floor wall time: %.2f (progress on a terminal: %.2f)   kesto / mariadb-dump: %.2f\n", ratio, w / f, k / m
  printf "peak RSS: %.1f MiB for %s rows, %.1f MiB for %s rows\n", small / 1024, "'"$smallRows"'", large / 1024, "'"$narrowRows"'"
  flat = (large - small) < 2048
  met = ratio <= 1.15 && peak <= 16384 && large <= 16384 && flat
  printf "bar (time <= 1.15 x fetch floor, RSS <= 16 MiB and flat): %s\n", met ? "met" : "MISSED"
}'
