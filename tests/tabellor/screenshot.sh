#!/usr/bin/env bash
# A screenshot of the real Tabellor window, connected, with the databases and one database's
# tables listed, under Xvfb.
#
#   tests/tabellor/screenshot.sh [BUILD_DIR]     (default: build)
#
# Starts its own throwaway server under BUILD_DIR/tabellor-screenshot-server, creates a sample
# database and writes BUILD_DIR/tabellor-screenshot/tabellor-connected.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
server_dir="$build/tabellor-screenshot-server"
work="$build/tabellor-screenshot"

cmake --build "$build" --target tabellor_screenshot -j2 >/dev/null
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
INSERT INTO customers SELECT seq, CONCAT('客户 ', seq), '上海' FROM seq_1_to_100;
CREATE TABLE orders (id INT PRIMARY KEY, customer INT, total DECIMAL(12,2));
CREATE TABLE `order lines` (id INT PRIMARY KEY, item VARCHAR(40));
CREATE TABLE products (code CHAR(4) PRIMARY KEY, price DOUBLE);
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
CREATE DATABASE IF NOT EXISTS archive_2023;
CREATE DATABASE IF NOT EXISTS 仓库;
SQL

mkdir -p "$work"
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/tabellor/tabellor_screenshot" "$KESTO_TEST_HOST" "$KESTO_TEST_PORT" "$KESTO_TEST_USER" \
  "$KESTO_TEST_PASSWORD" corvan "$work/tabellor-connected.png"
