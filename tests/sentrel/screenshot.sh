#!/usr/bin/env bash
# A screenshot of the real Sentrel window halfway through a backup, under Xvfb.
#
#   tests/sentrel/screenshot.sh [BUILD_DIR]     (default: build)
#
# Starts its own throwaway server under BUILD_DIR/screenshot-server, fills a sample database,
# runs the window and writes BUILD_DIR/sentrel-screenshot/sentrel-during-backup.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
server_dir="$build/screenshot-server"
work="$build/sentrel-screenshot"

cmake --build "$build" --target sentrel_screenshot -j2 >/dev/null
"$root/scripts/mariadb-server.sh" start "$server_dir" >/dev/null
trap '"$root/scripts/mariadb-server.sh" stop "$server_dir" >/dev/null 2>&1 || true' EXIT
# shellcheck disable=SC1091
. "$server_dir/env"
client=(mariadb --no-defaults --protocol=tcp -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER" -p"$KESTO_TEST_PASSWORD")

"${client[@]}" <<'SQL'
DROP DATABASE IF EXISTS corvan;
CREATE DATABASE corvan;
USE corvan;
CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(20));
INSERT INTO customers SELECT seq, CONCAT('客户 ', seq), '上海' FROM seq_1_to_300000;
CREATE TABLE orders (id INT PRIMARY KEY, customer INT, total DECIMAL(12,2));
INSERT INTO orders SELECT seq, seq % 300000 + 1, seq * 0.5 FROM seq_1_to_1000;
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
SQL

mkdir -p "$work"
cat >"$work/config.ini" <<INI
[mysqlconnet]
DATABASE=corvan
SERVER=$KESTO_TEST_HOST
UID=$KESTO_TEST_USER
PWD=$KESTO_TEST_PASSWORD
PORT=$KESTO_TEST_PORT

[backuptime]
time=10:00:00
INI
rm -f "$work"/*.sql
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/sentrel/sentrel_screenshot" "$work" "$work/sentrel-during-backup.png"
