# Shared by the benchmarks: builds kesto, starts a throwaway server (stopped on exit), and fills
# database bench with BENCH_ROWS narrow rows of ordinary business types and BENCH_WIDE_ROWS wide
# rows of 500 B text and 500 B random bytes, where a tool's escaping and writing decide its speed.
# Sets root, build, out, kesto, client (stock client arguments) and connection (kesto arguments).
# shellcheck shell=bash

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTO_BUILD_DIR:-$root/build}
narrowRows=${BENCH_ROWS:-1000000}
wideRows=${BENCH_WIDE_ROWS:-100000}
server="$build/bench-server"
out="$build/bench-out"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" >/dev/null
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

bench_generate_data() {
  echo "$(basename "$0"): generating $narrowRows narrow and $wideRows wide rows" >&2
  mariadb "${client[@]}" <<SQL
DROP DATABASE IF EXISTS bench;
CREATE DATABASE bench;
USE bench;
CREATE TABLE narrow (
  id INT NOT NULL PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  created DATETIME NOT NULL,
  amount DOUBLE NOT NULL,
  price DECIMAL(12,2) NOT NULL,
  ref INT NULL
) ENGINE=InnoDB;
INSERT INTO narrow
  SELECT seq, CONCAT('customer ', seq, ' O''Neil'), '2020-01-01 00:00:00' + INTERVAL seq SECOND,
         seq / 7.0e0, seq % 100000 + 0.25, IF(seq % 3 = 0, NULL, seq % 977)
  FROM seq_1_to_$narrowRows;
CREATE TABLE wide (
  id INT NOT NULL PRIMARY KEY,
  body TEXT NOT NULL,
  data BLOB NOT NULL
) ENGINE=InnoDB;
INSERT INTO wide
  SELECT seq, LEFT(REPEAT(CONCAT('line ', seq, ': it''s "text"\n'), 40), 500), RANDOM_BYTES(500)
  FROM seq_1_to_$wideRows;
SQL
}

# Waits (at most a minute) until InnoDB has written its dirty pages: a measurement that starts
# while the server still flushes the previous one's rows shares the machine with that work.
bench_settle() {
  local dirty
  mariadb "${client[@]}" -e "SET GLOBAL innodb_max_dirty_pages_pct = 0"
  for _ in $(seq 1 120); do
    dirty=$(mariadb "${client[@]}" -N -e "SHOW GLOBAL STATUS LIKE 'Innodb_buffer_pool_pages_dirty'" | cut -f2)
    [ "${dirty:-0}" -lt 100 ] && break
    sleep 0.5
  done
  mariadb "${client[@]}" -e "SET GLOBAL innodb_max_dirty_pages_pct = DEFAULT"
}
