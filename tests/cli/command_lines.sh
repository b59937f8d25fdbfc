#!/usr/bin/env bash
# command_lines.sh SERVER GAME PLAY: the programs' answers to what people type. No display is
# given, so a game that tried to open a window would fail, not wait.
set -uo pipefail

server=$1 game=$2 play=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-cli.XXXXXX")
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache QUILLORA_DATA=$work/server
failures=0

# expect CODE TEXT COMMAND...: the command exits with CODE and its output holds TEXT.
expect() {
  local code=$1 text=$2
  shift 2
  local out rc=0
  out=$(timeout 20 "$@" 2>&1 </dev/null) || rc=$?
  if [[ $rc != "$code" || $out != *"$text"* ]]; then
    echo "FAIL: $* gave $rc (wanted $code) and said:"
    echo "$out" | head -n 5
    echo "  (wanted it to say: $text)"
    failures=$((failures + 1))
  fi
}

expect 0 "usage: quillora" "$game" --help
expect 0 "--fb-user NAME" "$game" -h
expect 0 "usage: quillora" "$game" --profile bob --help
expect 2 "unknown option --bogus" "$game" --bogus
expect 2 'unexpected argument "alice"' "$game" alice
expect 2 "--scale needs a whole number from 1 to 8, not \"big\"" "$game" --scale big
expect 2 '--server "htps://127.0.0.1:8443/" is not an https:// address' \
  "$game" --server htps://127.0.0.1:8443/
expect 2 "--ca-file $work/none.pem cannot be read" "$game" --ca-file "$work/none.pem"
expect 2 "--fb-user needs a value" "$game" --fb-user
expect 0 "usage:" "$server" --help
expect 0 "usage: scripts/play" "$play" --help
expect 0 "no server started by scripts/play is running" "$play" --stop
expect 2 "play: --server needs an https:// address" "$play" --server http://192.0.2.1:8443/
expect 2 "play: --ca-file goes with --server" "$play" --ca-file /dev/null

# One game per profile: a second one is turned away and says by which process.
mkdir -p "$work/scripts"
printf 'wait 60\nquit\n' >"$work/scripts/long.txt"
"$game" --headless --profile alice --server https://127.0.0.1:9/ \
  --script "$work/scripts/long.txt" >"$work/first.log" 2>&1 </dev/null &
first=$!
pids+=("$first")
lock=$XDG_DATA_HOME/quillora/alice/open.lock
for _ in $(seq 200); do
  [[ $(cat "$lock" 2>/dev/null) == "$first" ]] && break
  sleep 0.05
done
expect 1 "the profile \"alice\" is already open in another game (process $first)" \
  "$game" --headless --profile alice --server https://127.0.0.1:9/
kill "$first"

# --stop stops the server it started and nothing else: a process id that is not that server's
# is left alone.
mkdir -p "$QUILLORA_DATA"
sleep 60 &
bystander=$!
pids+=("$bystander")
echo "$bystander" >"$QUILLORA_DATA/server.pid"
expect 0 "which is not a quillora-server of $QUILLORA_DATA; nothing was stopped" "$play" --stop
kill -0 "$bystander" 2>/dev/null || { echo "FAIL: --stop ended a process that is not the server"; failures=$((failures + 1)); }

"$server" --data "$QUILLORA_DATA" --host 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
served=$!
pids+=("$served")
for _ in $(seq 200); do
  grep -q '^listening on' "$work/server.log" && break
  sleep 0.05
done
echo "$served" >"$QUILLORA_DATA/server.pid"

# A request cannot write a line of the log of its own, nor an escape code for the terminal: a
# path with a line feed, a forged "listening on" and a screen-clearing escape is one escaped line.
port=$(sed -n 's|^listening on https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log")
curl -s --path-as-is --cacert "$QUILLORA_DATA/cert.pem" -o /dev/null \
  "https://127.0.0.1:$port/api/v1/x%0Alistening%20on%20https://evil:1/%1B%5B2J%C2%9B%5C"
for _ in $(seq 200); do
  grep -q 'GET /api/v1/x' "$work/server.log" && break
  sleep 0.05
done
if ! grep -qF 'GET /api/v1/x\x0Alistening on https://evil:1/\x1B[2J\xC2\x9B\x5C 404' "$work/server.log" ||
  grep -q '^listening on https://evil' "$work/server.log" || grep -q $'\e' "$work/server.log"; then
  echo "FAIL: a request's path was not escaped in the log:"
  cat -v "$work/server.log" | tail -n 3
  failures=$((failures + 1))
fi
expect 0 "stopped quillora-server (process $served" "$play" --stop
if kill -0 "$served" 2>/dev/null; then
  echo "FAIL: --stop left the server running"
  failures=$((failures + 1))
fi
[[ ! -e $QUILLORA_DATA/server.pid ]] || { echo "FAIL: --stop left the pid file"; failures=$((failures + 1)); }

# The challenge command takes test users by name and says who has not signed in.
expect 1 'no test user named "zed"' "$server" challenge --data "$QUILLORA_DATA" --from zed --to bob
expect 1 "alice (" "$server" challenge --data "$QUILLORA_DATA" --from alice --to bob
expect 1 "has not signed in yet" "$server" challenge --data "$QUILLORA_DATA" --from alice --to bob
expect 2 "see usage" "$server" challenge --data "$QUILLORA_DATA" --from alice

# Every command makes its files the server user's only, whatever umask it was started with:
# the first command on a fresh data dir may be a moderator's or a developer's.
for command in "moderation list" "challenge --from alice --to bob"; do
  fresh=$work/fresh-${command%% *}
  mkdir -m 700 "$fresh"
  (umask 022 && timeout 20 "$server" ${command%% *} --data "$fresh" ${command#* } >/dev/null 2>&1)
  loose=$(find "$fresh" \( -type f -perm /077 \) -o \( -type d -perm /077 \) 2>/dev/null)
  if [[ ! -e $fresh/quillora.db || -n $loose ]]; then
    echo "FAIL: $command on a fresh data dir left files others may read: ${loose:-no quillora.db}"
    failures=$((failures + 1))
  fi
done

((failures == 0)) || exit 1
echo "all command lines answered as expected"
