#!/usr/bin/env bash
# Compressed dump benchmark: kesto dump of the 1,000,000-row narrow table written compressed
# (zstd and gzip, in the process) against the plain dump of the same table, against piping the
# plain dump through the stock zstd, and against mariadb-dump --quick piped through zstd.
#
#   bench/compressed_dump_benchmark.sh   builds kesto, starts a throwaway server, measures, stops it
#
# Environment: KESTO_BUILD_DIR (default build), BENCH_RUNS (timed runs per line, best kept;
# default 3), BENCH_ROWS (narrow rows, default 1000000).
set -euo pipefail

runs=${BENCH_RUNS:-3}
export BENCH_WIDE_ROWS=${BENCH_WIDE_ROWS:-1} # the wide table plays no part here
# shellcheck source=bench/bench-common.sh
. "$(dirname "$0")/bench-common.sh"
bench_generate_data

# measure NAME OUTPUT COMMAND...: the fastest of BENCH_RUNS runs (wall, user + system of the
# command and its children, peak RSS of the largest process) and the size of OUTPUT.
declare -A wall cpu rss size
measure() {
  local name=$1 output=$2; shift 2
  local best="" line
  for _ in $(seq 1 "$runs"); do
    rm -f "$output"
    /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@"
    line=$(tail -1 "$out/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$line; fi
  done
  local u s
  read -r wall[$name] u s rss[$name] <<<"$best"
  cpu[$name]=$(awk -v u="$u" -v s="$s" 'BEGIN{print u + s}')
  size[$name]=$(stat -c %s "$output")
}

dump=("$kesto" dump "${connection[@]}" --database bench --tables narrow)
echo "compressed_dump_benchmark: timing, best of $runs runs each" >&2
measure plain "$out/narrow.sql" "${dump[@]}" --output "$out/narrow.sql"
measure zstd "$out/narrow.sql.zst" "${dump[@]}" --output "$out/narrow.sql.zst"
measure gzip "$out/narrow.sql.gz" "${dump[@]}" --output "$out/narrow.sql.gz"
measure kpipe "$out/narrow-pipe.sql.zst" bash -c "$(printf '%q ' "${dump[@]}") | zstd -q > $out/narrow-pipe.sql.zst"
measure stock "$out/stock.sql.zst" bash -c \
  "mariadb-dump $(printf '%q ' "${client[@]}") --quick bench narrow | zstd -q > $out/stock.sql.zst"

# The compressed files hold exactly the plain script (without the header, which names the time).
"${dump[@]}" --no-header --output "$out/check.sql"
for kind in zst gz; do
  "${dump[@]}" --no-header --output "$out/check.sql.$kind"
  decompress=(zstd -dcq); [ "$kind" = gz ] && decompress=(gzip -dc)
  "${decompress[@]}" "$out/check.sql.$kind" | cmp -s - "$out/check.sql" || { echo "$kind output differs" >&2; exit 1; }
done

row() {
  awk -v label="$1" -v w="${wall[$2]}" -v c="${cpu[$2]}" -v m="${rss[$2]}" -v b="${size[$2]}" \
    'BEGIN { printf "%-44s %7.2f %7.2f %9.1f %9.1f\n", label, w, c, m / 1024, b / 1e6 }'
}
printf '%-44s %7s %7s %9s %9s\n' "" "wall s" "cpu s" "RSS MiB" "out MB"
row "kesto dump (plain)" plain
row "kesto dump --output x.sql.zst" zstd
row "kesto dump --output x.sql.gz" gzip
row "kesto dump | zstd" kpipe
row "mariadb-dump --quick | zstd" stock
