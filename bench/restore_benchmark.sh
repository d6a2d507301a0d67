#!/usr/bin/env bash
# Restore benchmark: kesto restore against the stock mariadb client on the same dump file, and
# kesto restore's peak memory for a small and a ten times larger file (it must not grow).
#
#   bench/restore_benchmark.sh         builds kesto, starts a throwaway server, measures, stops it
#
# Environment: KESTO_BUILD_DIR (default build), BENCH_ROWS (narrow rows, default 1000000),
# BENCH_WIDE_ROWS (default 100000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTO_BUILD_DIR:-$root/build}
narrowRows=${BENCH_ROWS:-1000000}
wideRows=${BENCH_WIDE_ROWS:-100000}
server="$build/bench-server"
out="$build/bench-out"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DKESTO_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kesto >/dev/null
kesto="$build/cli/kesto"

trap '"$root/scripts/mariadb-server.sh" stop "$server" >/dev/null 2>&1 || true' EXIT
"$root/scripts/mariadb-server.sh" start "$server" >&2
# shellcheck disable=SC1091
. "$server/env"
export MYSQL_PWD=$KESTO_TEST_PASSWORD
client=(--no-defaults --protocol=tcp -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER")
connection=(--host "$KESTO_TEST_HOST" --port "$KESTO_TEST_PORT" --user "$KESTO_TEST_USER")
mkdir -p "$out"

echo "restore_benchmark: generating $narrowRows narrow and $wideRows wide rows" >&2
mariadb "${client[@]}" <<SQL
DROP DATABASE IF EXISTS bench;
CREATE DATABASE bench;
USE bench;
CREATE TABLE narrow (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, created DATETIME NOT NULL,
  amount DOUBLE NOT NULL, price DECIMAL(12,2) NOT NULL, ref INT NULL) ENGINE=InnoDB;
INSERT INTO narrow
  SELECT seq, CONCAT('customer ', seq, ' O''Neil'), '2020-01-01 00:00:00' + INTERVAL seq SECOND,
         seq / 7.0e0, seq % 100000 + 0.25, IF(seq % 3 = 0, NULL, seq % 977)
  FROM seq_1_to_$narrowRows;
CREATE TABLE wide (id INT NOT NULL PRIMARY KEY, body TEXT NOT NULL, data BLOB NOT NULL) ENGINE=InnoDB;
INSERT INTO wide
  SELECT seq, LEFT(REPEAT(CONCAT('line ', seq, ': it''s "text"\n'), 40), 500), RANDOM_BYTES(500)
  FROM seq_1_to_$wideRows;
SQL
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
