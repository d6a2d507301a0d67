#!/usr/bin/env bash
# A throwaway MariaDB server on 127.0.0.1 for tests, demos and benchmarks.
#
#   mariadb-server.sh start DIR   initialise DIR (once), start the server on a free port,
#                                 set the root password and write DIR/env
#   mariadb-server.sh stop DIR    stop the server started in DIR
#
# DIR/env holds KESTO_TEST_HOST, KESTO_TEST_PORT, KESTO_TEST_USER and KESTO_TEST_PASSWORD
# (shell syntax); tests read it, or the same variables from the environment. It also names the
# server's socket and, for TLS tests, the self-signed CA that signed the server's certificate
# (KESTO_TEST_SSL_CA) and a CA that did not (KESTO_TEST_OTHER_CA), made at first start in DIR/tls.
set -euo pipefail

action=${1:?usage: mariadb-server.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: mariadb-server.sh start|stop DIR}")
password=${KESTO_TEST_PASSWORD:-kesto-test}
data="$dir/data"
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

previous_port() {
  local port
  port=$(sed -n 's/^KESTO_TEST_PORT=//p' "$dir/env" 2>/dev/null) || return 1
  [ -n "$port" ] || return 1
  python3 - "$port" <<'PY' 2>/dev/null
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); print(sys.argv[1]); s.close()
PY
}

# A CA, a server certificate it signs for 127.0.0.1 and localhost, and an unrelated CA. EC keys:
# made in milliseconds, so that private servers of the tests start as fast as before.
make_certificates() {
  local tls="$1" key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  [ -f "$tls/server-cert.pem" ] && return 0
  mkdir -p "$tls"
  (
    cd "$tls"
    openssl req -x509 "${key[@]}" -days 3650 -subj "/CN=kesto test CA" \
      -keyout ca-key.pem -out ca.pem
    openssl req -x509 "${key[@]}" -days 3650 -subj "/CN=kesto other CA" \
      -keyout other-ca-key.pem -out other-ca.pem
    openssl req "${key[@]}" -subj "/CN=localhost" -keyout server-key.pem -out server.csr
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >server.ext
    openssl x509 -req -in server.csr -days 3650 -CA ca.pem -CAkey ca-key.pem -CAcreateserial \
      -extfile server.ext -out server-cert.pem
  ) >"$dir/tls.log" 2>&1 || { cat "$dir/tls.log" >&2; exit 1; }
}

run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(--user=root)

stop_server() {
  [ -f "$pidfile" ] || return 0
  local pid; pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

case "$action" in
start)
  mkdir -p "$dir"
  stop_server
  started=$(date +%s.%N)
  fresh=0
  if [ ! -d "$data/mysql" ]; then
    fresh=1
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" "${run_as[@]}" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; exit 1; }
  fi
  make_certificates "$dir/tls"
  # A restart keeps the address the server had, as a real server's does, when the port is free.
  port=$(previous_port || free_port)
  # Its temporary tables live under DIR too: nothing that tidies /tmp can pull them away.
  mkdir -p "$dir/tmp"
  mariadbd --no-defaults --datadir="$data" --tmpdir="$dir/tmp" "${run_as[@]}" \
    --bind-address=127.0.0.1 --port="$port" --socket="$sock" --pid-file="$pidfile" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=256M --innodb-flush-log-at-trx-commit=2 \
    --skip-log-bin --max-allowed-packet=64M --log-error="$dir/error.log" \
    --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server-cert.pem" --ssl-key="$dir/tls/server-key.pem" \
    >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$sock" -uroot -p"$password" ping >/dev/null 2>&1 && break
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! mariadb --no-defaults --socket="$sock" -uroot -p"$password" -e 'SELECT 1' >/dev/null 2>&1; then
    mariadb --no-defaults --socket="$sock" -uroot -e \
      "ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
       CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '$password';
       GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
       FLUSH PRIVILEGES;" \
      || { echo "mariadb-server: server did not start, see $dir/error.log" >&2; tail -20 "$dir/error.log" >&2; exit 1; }
  fi
  # Named time zones (dumps are checked across daylight saving) need the zone tables: loaded
  # once per new data directory, a few seconds.
  if [ "$fresh" -eq 1 ]; then
    mariadb-tzinfo-to-sql /usr/share/zoneinfo 2>/dev/null \
      | mariadb --no-defaults --socket="$sock" -uroot -p"$password" mysql \
      || { echo "mariadb-server: loading the time zone tables failed" >&2; exit 1; }
  fi
  cat >"$dir/env" <<ENV
KESTO_TEST_HOST=127.0.0.1
KESTO_TEST_PORT=$port
KESTO_TEST_USER=root
KESTO_TEST_PASSWORD=$password
KESTO_TEST_SOCKET=$sock
KESTO_TEST_SSL_CA=$dir/tls/ca.pem
KESTO_TEST_OTHER_CA=$dir/tls/other-ca.pem
ENV
  printf 'mariadb-server: ready on 127.0.0.1:%s after %.1f s\n' "$port" "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{print b-a}')"
  ;;
stop)
  stop_server
  ;;
*)
  echo "usage: mariadb-server.sh start|stop DIR" >&2; exit 2 ;;
esac
