#!/usr/bin/env bash
# Restore benchmark: kesto restore against the stock mariadb client on the same dump file, and
# kesto restore's peak memory for a small and a ten times larger file (it must not grow).
#
#   bench/restore_benchmark.sh         builds kesto, starts a throwaway server, measures, stops it
#
# Environment: KESTO_BUILD_DIR (default build), BENCH_ROWS (narrow rows, default 1000000),
# BENCH_WIDE_ROWS (default 100000).
set -euo pipefail

# shellcheck source=bench/bench-common.sh
. "$(dirname "$0")/bench-common.sh"
bench_generate_data
"$kesto" dump "${connection[@]}" --database bench --output "$out/restore-large.sql"
"$kesto" dump "${connection[@]}" --database bench --tables narrow --query "SELECT * FROM narrow WHERE id <= $((narrowRows / 10))" \
  --output "$out/restore-small.sql"

fresh() { mariadb "${client[@]}" -e "DROP DATABASE IF EXISTS $1; CREATE DATABASE $1"; }
declare -A wall rss
measure() {
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$out/time" "$@" >/dev/null
  read -r wall[$name] rss[$name] <<<"$(tail -1 "$out/time")"
}

echo "restore_benchmark: timing" >&2
fresh restored_kesto
measure kesto "$kesto" restore "${connection[@]}" --database restored_kesto "$out/restore-large.sql"
fresh restored_stock
measure stock sh -c "mariadb ${client[*]} restored_stock < '$out/restore-large.sql'"
fresh restored_small
measure small "$kesto" restore "${connection[@]}" --database restored_small "$out/restore-small.sql"

same=$( [ "$(mariadb "${client[@]}" -N -e 'CHECKSUM TABLE restored_kesto.narrow, restored_kesto.wide' | cut -f2)" = \
           "$(mariadb "${client[@]}" -N -e 'CHECKSUM TABLE bench.narrow, bench.wide' | cut -f2)" ] && echo yes || echo NO)

awk -v kw="${wall[kesto]}" -v km="${rss[kesto]}" -v sw="${wall[stock]}" -v sm="${rss[stock]}" \
    -v small="${rss[small]}" -v big="$(stat -c %s "$out/restore-large.sql")" \
    -v little="$(stat -c %s "$out/restore-small.sql")" -v same="$same" 'BEGIN {
  printf "%-36s %8s %9s\n", "", "wall s", "RSS MiB"
  printf "%-36s %8.2f %9.1f\n", "kesto restore (" int(big / 1e6) " MB)", kw, km / 1024
  printf "%-36s %8.2f %9.1f\n", "mariadb < file (same file)", sw, sm / 1024
  printf "%-36s %8s %9.1f\n", "kesto restore (" int(little / 1e6) " MB)", "", small / 1024
  printf "\nkesto / mariadb wall time: %.2f; restored tables identical: %s\n", kw / sw, same
}'
