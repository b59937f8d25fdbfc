#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests (the ctest fixture "postgres"):
#   postgres_cluster.sh start DIR   starts one and writes its PG* settings to DIR/env, or why
#                                   it could not to DIR/unavailable (the cases then skip)
#   postgres_cluster.sh stop DIR    drops it
#   postgres_cluster.sh run CMD...  runs CMD on a cluster of its own, which CMD may restart, stop
#                                   and start (QUILLORA_TEST_CLUSTER names it for pg_ctlcluster,
#                                   QUILLORA_TEST_DATABASE is its address); without PostgreSQL,
#                                   CMD runs without them and its cases skip
# Debian's pg_virtualenv makes the cluster in a temporary folder (-t, for root too, so that
# several runs on one machine never share one) and drops it when its command ends: the command
# here writes the settings and waits for the stop file.
set -uo pipefail
action=$1 dir=${2:-}

# A port nothing listens on, so that clusters made at once (another run's, this run's other
# stage) do not both take PostgreSQL's default.
free_port() {
  for port in $(shuf -i 20000-40000 -n 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || {
      echo "$port"
      return
    }
  done
  echo 5432
}

case $action in
start)
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! command -v pg_virtualenv >/dev/null; then
    echo "pg_virtualenv not found (Debian packages postgresql and postgresql-common)" \
      >"$dir/unavailable"
    exit 0
  fi
  # Durability is not what these tests check of PostgreSQL; more connections than the default,
  # as every test server opens a few. At most two hours, should the stop never come.
  setsid pg_virtualenv -t -c "-p $(free_port)" -o fsync=off -o full_page_writes=off -o max_connections=400 \
    sh -c 'env | grep "^PG" >"$0/env.part" && mv "$0/env.part" "$0/env" &&
      end=$(( $(date +%s) + 7200 )) &&
      while [ ! -e "$0/stop" ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.2; done' "$dir" \
    >"$dir/log" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 1 600); do
    [ -e "$dir/env" ] && exit 0
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the PostgreSQL cluster did not start: $(tail -n 3 "$dir/log" | tr '\n' ' ')" \
    >"$dir/unavailable"
  exit 0
  ;;
stop)
  [ -e "$dir/pid" ] || exit 0
  touch "$dir/stop"
  pid=$(cat "$dir/pid")
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$dir/env" "$dir/pid"
  exit 0
  ;;
run)
  shift
  if ! command -v pg_virtualenv >/dev/null; then
    exec "$@"
  fi
  exec pg_virtualenv -t -c "-p $(free_port)" -o fsync=off -o full_page_writes=off -o max_connections=200 \
    sh -c 'QUILLORA_TEST_CLUSTER=$(pg_lsclusters -h | awk "NR == 1 { print \$1, \$2 }") \
      QUILLORA_TEST_DATABASE="postgresql://$PGUSER:$PGPASSWORD@$PGHOST:$PGPORT/$PGDATABASE" \
      exec "$@"' sh "$@"
  ;;
esac
echo "usage: postgres_cluster.sh start|stop DIR, or run CMD..." >&2
exit 2
