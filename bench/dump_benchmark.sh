#!/usr/bin/env bash
# Dump benchmark: kesto dump against mariadb-dump --quick on the same data in the same run,
# with the raw fetch of the rows by the stock client as the floor no dumper can go under.
#
#   bench/dump_benchmark.sh            builds kesto, starts a throwaway server, measures, stops it
#
# Environment: KESTO_BUILD_DIR (default build), BENCH_RUNS (timed runs per line, best kept;
# default 3), BENCH_ROWS (narrow rows, default 1000000), BENCH_WIDE_ROWS (default 100000).
# The bar: kesto's wall time at most that of mariadb-dump, peak memory under 32 MiB and the
# same for 100,000 and 1,000,000 rows.
set -euo pipefail

runs=${BENCH_RUNS:-3}
smallRows=100000
# shellcheck source=bench/bench-common.sh
. "$(dirname "$0")/bench-common.sh"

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
# OUTPUT and keeps the fastest run's wall, user and system seconds and its peak RSS.
declare -A wall user sys rss size
measure() {
  local name=$1 output=$2; shift 2
  local best="" line
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@" >"$output"
    line=$(tail -1 "$out/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  read -r wall[$name] user[$name] sys[$name] rss[$name] <<<"$best"
  size[$name]=$( [ "$output" = /dev/null ] && echo 0 || stat -c %s "$output")
}

echo "dump_benchmark: timing, best of $runs runs each" >&2
measure kesto "$out/kesto.sql" "$kesto" dump "${connection[@]}" --database bench
measure stock "$out/stock.sql" mariadb-dump "${client[@]}" --quick bench
measure fetch /dev/null mariadb "${client[@]}" --quick --batch bench -e 'SELECT * FROM narrow; SELECT * FROM wide'
measure small "$out/small.sql" "$kesto" dump "${connection[@]}" --database bench_small
measure large "$out/large.sql" "$kesto" dump "${connection[@]}" --database bench --tables narrow

# --- report ------------------------------------------------------------------------------------
row() {
  awk -v label="$1" -v w="${wall[$2]}" -v u="${user[$2]}" -v s="${sys[$2]}" -v m="${rss[$2]}" -v b="${size[$2]}" \
    'BEGIN { printf "%-40s %7.2f %7.2f %7.2f %9.1f %9.1f\n", label, w, u, s, m / 1024, b / 1e6 }'
}
printf '%-40s %7s %7s %7s %9s %9s\n' "" "wall s" "user s" "sys s" "RSS MiB" "out MB"
row "kesto dump (narrow + wide)" kesto
row "mariadb-dump --quick (narrow + wide)" stock
row "raw fetch: mariadb --quick > /dev/null" fetch
row "kesto dump, $smallRows narrow rows" small
row "kesto dump, $narrowRows narrow rows" large

awk -v k="${wall[kesto]}" -v m="${wall[stock]}" -v f="${wall[fetch]}" -v small="${rss[small]}" \
    -v large="${rss[large]}" -v peak="${rss[kesto]}" 'BEGIN {
  ratio = k / m
  printf "\nkesto / mariadb-dump wall time: %.2f   kesto / raw fetch: %.2f\n", ratio, k / f
  printf "peak RSS: %.1f MiB for %s rows, %.1f MiB for %s rows\n", small / 1024, "'"$smallRows"'", large / 1024, "'"$narrowRows"'"
  flat = (large - small) < 2048
  met = ratio <= 1 && peak < 32768 && large < 32768 && flat
  printf "bar (time <= mariadb-dump, RSS < 32 MiB and flat): %s\n", met ? "met" : "MISSED"
}'
