#!/usr/bin/env bash
# Restore benchmark: kesto restore (batched on one connection, on two with --parallel 2, and with
# --no-batch) against the stock mariadb client on the same dump file and myloader (one and two
# threads, on mydumper's files of the same data) in one run, with the server's own CPU time beside
# each, and kesto restore's peak memory for a small and a twenty times larger file (it must not
# grow). The restores on one and on two connections must give the same tables (CHECKSUM TABLE and
# SHOW CREATE TABLE).
# The machine may be shared: the load average is printed before and after. Each restore starts
# once the server has written the pages the one before left dirty.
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

# myloader's input: mydumper's files of the same database, one file per table (no chunks, so that
# myloader too keeps each table on one connection).
rm -rf "$out/mydumper"
mydumper -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER" -p "$MYSQL_PWD" -B bench -t 2 \
  -o "$out/mydumper" >/dev/null

fresh() { mariadb "${client[@]}" -e "DROP DATABASE IF EXISTS $1; CREATE DATABASE $1"; }
# The server's own CPU time (user + system, in clock ticks), to tell its share from the client's.
serverCpu() { awk '{print $14 + $15}' "/proc/$(cat "$server/mysqld.pid")/stat"; }
ticks=$(getconf CLK_TCK)
declare -A wall rss user scpu
measure() {
  local name=$1; shift
  bench_settle
  local before; before=$(serverCpu)
  /usr/bin/time -f "%e %M %U" -o "$out/time" "$@" >/dev/null
  read -r wall[$name] rss[$name] user[$name] <<<"$(tail -1 "$out/time")"
  scpu[$name]=$(( $(serverCpu) - before ))
}

echo "restore_benchmark: timing (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
fresh restored_stock
measure stock sh -c "mariadb ${client[*]} restored_stock < '$out/restore-large.sql'"
fresh restored_kesto
measure kesto "$kesto" restore "${connection[@]}" --database restored_kesto "$out/restore-large.sql"
fresh restored_parallel
measure parallel "$kesto" restore "${connection[@]}" --parallel 2 --database restored_parallel "$out/restore-large.sql"
for threads in 1 2; do
  fresh "restored_myloader$threads"
  measure "myloader$threads" myloader -h "$KESTO_TEST_HOST" -P "$KESTO_TEST_PORT" -u "$KESTO_TEST_USER" -p "$MYSQL_PWD" \
    -d "$out/mydumper" -B "restored_myloader$threads" -t "$threads" -o
done
fresh restored_nobatch
measure nobatch "$kesto" restore "${connection[@]}" --no-batch --database restored_nobatch "$out/restore-large.sql"
fresh restored_small
measure small "$kesto" restore "${connection[@]}" --database restored_small "$out/restore-small.sql"
echo "restore_benchmark: load afterwards: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

checksums() { mariadb "${client[@]}" -N -e "CHECKSUM TABLE $1.narrow, $1.wide" | cut -f2; }
creates() { mariadb "${client[@]}" -N -e "SHOW CREATE TABLE $1.narrow; SHOW CREATE TABLE $1.wide"; }
same=yes
for db in restored_kesto restored_nobatch restored_parallel restored_myloader1 restored_myloader2; do
  [ "$(checksums $db)" = "$(checksums bench)" ] || same=NO
done
[ "$(creates restored_parallel)" = "$(creates restored_kesto)" ] || same=NO

awk -v pw="${wall[parallel]}" -v pm="${rss[parallel]}" -v pu="${user[parallel]}" -v ps="${scpu[parallel]}" \
    -v m1w="${wall[myloader1]}" -v m1m="${rss[myloader1]}" -v m1u="${user[myloader1]}" -v m1s="${scpu[myloader1]}" \
    -v m2w="${wall[myloader2]}" -v m2m="${rss[myloader2]}" -v m2u="${user[myloader2]}" -v m2s="${scpu[myloader2]}" \
    -v kw="${wall[kesto]}" -v km="${rss[kesto]}" -v ku="${user[kesto]}" -v ks="${scpu[kesto]}" \
    -v nw="${wall[nobatch]}" -v nm="${rss[nobatch]}" -v nu="${user[nobatch]}" -v ns="${scpu[nobatch]}" \
    -v sw="${wall[stock]}" -v sm="${rss[stock]}" -v su="${user[stock]}" -v ss="${scpu[stock]}" \
    -v small="${rss[small]}" -v tick="$ticks" -v big="$(stat -c %s "$out/restore-large.sql")" \
    -v little="$(stat -c %s "$out/restore-small.sql")" -v same="$same" 'BEGIN {
  printf "%-36s %8s %8s %12s %9s\n", "", "wall s", "user s", "server CPU s", "RSS MiB"
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "kesto restore (" int(big / 1e6) " MB)", kw, ku, ks / tick, km / 1024
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "kesto restore --parallel 2 (same)", pw, pu, ps / tick, pm / 1024
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "kesto restore --no-batch (same)", nw, nu, ns / tick, nm / 1024
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "mariadb < file (same file)", sw, su, ss / tick, sm / 1024
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "myloader, one thread (same data)", m1w, m1u, m1s / tick, m1m / 1024
  printf "%-36s %8.2f %8.2f %12.2f %9.1f\n", "myloader, two threads (same data)", m2w, m2u, m2s / tick, m2m / 1024
  printf "%-36s %8s %8s %12s %9.1f\n", "kesto restore (" int(little / 1e6) " MB)", "", "", "", small / 1024
  printf "\nkesto / mariadb wall time: %.2f (bar 0.55); --no-batch: %.2f\n", kw / sw, nw / sw
  printf "--parallel 2 / myloader two threads wall time: %.2f (bar below 1); / one connection: %.2f\n", pw / m2w, pw / kw
  printf "peak RSS within 16 MiB for both files and --parallel 2: %s; restored tables identical: %s\n",
         (km <= 16384 && small <= 16384 && pm <= 16384) ? "yes" : "NO", same
}'
