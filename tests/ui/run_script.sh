#!/usr/bin/env bash
# Runs one UI script against a real quillora-server on a free loopback port with a fresh data
# dir and fresh profile folders, and fails unless every launch of the game exits 0.
#
#   run_script.sh SERVER GAME SCRIPT
#
# Lines of the script that start with "#@" set the scene up; the game's script reader takes them
# for comments. They run in their order, around the script itself:
#   #@ setting KEY VALUE    the server starts with server setting KEY at VALUE, a JSON value
#                           (#@ setting startingCoins 600); all of them are read first
#   #@ user NAME            the script runs as profile NAME signed in as test user NAME (alice)
#   #@ first NAME FILE      before the script, FILE (beside this runner) runs as NAME
#   #@ challenge FROM TO    FROM's player challenges TO's (both must have signed in by then)
#   #@ after NAME FILE      after the script, FILE runs as NAME
#   #@ stall AFTER FOR      AFTER seconds into the script the server is stopped (SIGSTOP) for
#                           FOR seconds, then goes on (SIGCONT): a server that hangs, not one
#                           that refuses
set -euo pipefail

server=$1 game=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-ui.XXXXXX")
server_pid=

finish() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "ui: $*" >&2
  for log in "$work"/*.log; do
    [[ -f $log ]] || continue
    echo "--- $(basename "$log")" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

# The script's server settings, as one file on top of the built-in ones.
settings=()
while read -r marker verb key value; do
  [[ $marker == "#@" && $verb == setting ]] || continue
  [[ -n $key && -n $value ]] || fail "#@ setting needs a key and a value"
  settings+=("$(printf '"%s": %s' "$key" "$value")")
done <"$script"
server_settings=()
if ((${#settings[@]})); then
  (IFS=,; printf '{%s}\n' "${settings[*]}") >"$work/server-settings.json"
  server_settings=(--server-settings "$work/server-settings.json")
fi

# The server, on a port of its own choosing.
mkdir -p "$work/data" "$work/home/data" "$work/home/cache"
"$server" --data "$work/data" --host 127.0.0.1 --port 0 "${server_settings[@]}" \
  >"$work/server.log" 2>&1 &
server_pid=$!
root=
for _ in $(seq 600); do
  line=$(grep -m1 '^listening on ' "$work/server.log" || true)
  if [[ -n $line ]]; then
    root=${line#listening on }
    root=${root%api/v1/}
    break
  fi
  kill -0 "$server_pid" 2>/dev/null || fail "quillora-server exited before listening"
  sleep 0.05
done
[[ -n $root ]] || fail "quillora-server did not start listening within 30 s"

launches=0
launch() {  # NAME FILE
  local name=$1 file=$2
  launches=$((launches + 1))
  local log="$work/game-$launches-$name.log"
  if ! XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
    timeout 90 "$game" --headless --profile "$name" --fb-user "$name" --server "$root" \
    --ca-file "$work/data/cert.pem" --script "$file" </dev/null >"$log" 2>&1; then
    fail "$(basename "$file") as $name did not finish cleanly (launch $launches)"
  fi
  # Art drawn larger than its file looks soft: the game names it (see app/assets/CMakeLists.txt).
  if grep -q "soft at scale" "$log"; then
    fail "$(basename "$file") as $name drew a picture larger than its file: $(grep -m1 "soft at scale" "$log")"
  fi
}

user=alice
after=()
stall=()
while read -r marker verb a b _; do
  [[ $marker == "#@" ]] || continue
  case $verb in
    user) user=$a ;;
    first) launch "$a" "$here/$b" ;;
    challenge)
      "$server" challenge --data "$work/data" --from "$a" --to "$b" \
        </dev/null >"$work/challenge.log" 2>&1 || fail "the challenge of $a to $b was refused"
      ;;
    after) after+=("$a" "$here/$b") ;;
    stall) stall=("$a" "$b") ;;
    setting) ;;  # the server has them already
    *) fail "unknown set-up line: #@ $verb" ;;
  esac
done <"$script"

staller=
if ((${#stall[@]})); then
  (sleep "${stall[0]}" && kill -STOP "$server_pid" && sleep "${stall[1]}" &&
    kill -CONT "$server_pid") &
  staller=$!
fi
launch "$user" "$script"
if [[ -n $staller ]]; then
  wait "$staller" || fail "the server could not be stopped and resumed"
fi
for ((i = 0; i < ${#after[@]}; i += 2)); do launch "${after[i]}" "${after[i + 1]}"; done
