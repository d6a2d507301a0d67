#!/usr/bin/env bash
# The main job end to end on a fresh machine: installs what is needed, builds kesto, starts a
# throwaway MariaDB with the sample database corvan, lists its tables, dumps it with kesto,
# restores the dump into a fresh database and shows that the content matches. The server is
# stopped at the end, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTO_BUILD_DIR:-$root/build}
server="$build/demo-server"
demo="$build/demo"

step() { printf '\n== %s\n' "$*"; }

step "Installing packages and building kesto"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DKESTO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target kesto
kesto="$build/cli/kesto"

step "Starting a throwaway MariaDB under $server"
trap '"$root/scripts/mariadb-server.sh" stop "$server" >/dev/null 2>&1 || true' EXIT
"$root/scripts/mariadb-server.sh" start "$server"
# shellcheck disable=SC1091
. "$server/env"
export MYSQL_PWD=$KESTO_TEST_PASSWORD # kesto and the stock tools read the password from here
client=(--no-defaults --protocol=tcp -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER")
connection=(--host "$KESTO_TEST_HOST" --port "$KESTO_TEST_PORT" --user "$KESTO_TEST_USER")
mariadb "${client[@]}" <"$root/scripts/sample-db.sql"

step "kesto tables --database corvan"
"$kesto" tables "${connection[@]}" --database corvan

mkdir -p "$demo"
step "kesto dump --database corvan --output $demo/corvan.sql"
"$kesto" dump "${connection[@]}" --database corvan --output "$demo/corvan.sql"
ls -l "$demo/corvan.sql"

step "Restoring the dump into corvan_restored"
"$kesto" create-database "${connection[@]}" corvan_restored 2>/dev/null ||
  mariadb "${client[@]}" -e 'DROP DATABASE corvan_restored; CREATE DATABASE corvan_restored'
if "$kesto" --help | grep -qE '^ +restore '; then
  "$kesto" restore "${connection[@]}" --database corvan_restored "$demo/corvan.sql"
else
  mariadb "${client[@]}" corvan_restored <"$demo/corvan.sql"
fi

step "Comparing corvan and corvan_restored"
# A view records the character set of the session that created it; the stock client and kesto
# connect with different defaults (utf8mb3, utf8mb4), which says nothing about the content.
stock_dump() {
  mariadb-dump "${client[@]}" --skip-dump-date --skip-comments "$1" |
    grep -avE '^/\*!50001 SET (character_set_client|character_set_results|collation_connection) '
}
stock_dump corvan >"$demo/corvan.stock.sql"
stock_dump corvan_restored >"$demo/corvan_restored.stock.sql"
mariadb "${client[@]}" --table corvan -e 'CHECKSUM TABLE customers, products, orders'
mariadb "${client[@]}" --table corvan_restored -e 'CHECKSUM TABLE customers, products, orders'
if diff -u "$demo/corvan.stock.sql" "$demo/corvan_restored.stock.sql"; then
  echo "demo: the restored database has the same tables, rows and view as corvan"
else
  echo "demo: the restored database differs from corvan (see the diff above)" >&2
  exit 1
fi
