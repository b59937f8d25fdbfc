#!/usr/bin/env bash
# Runs one UI script against a real quillora-server on a free loopback port with a fresh data
# dir and fresh profile folders, and fails unless every launch of the game exits 0.
#
#   run_script.sh SERVER GAME SCRIPT [PROXY]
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
#   #@ faults KINDS EVERY   the script's own launch reaches the server through PROXY (the fault
#                           proxy, tests/support/fault_proxy.cpp). The script turns the faults on
#                           with `dump faults-on` and off with `dump faults-off` (files in the
#                           game's working folder, which the runner watches for); while they are
#                           on, the first of every EVERY requests to each game-server address
#                           gets a fault of KINDS. Give the switch a moment (`wait 1`).
#
# The game runs in a folder of the runner's own, so the file names a script gives (screenshot,
# drop, dump) are taken from there. QUILLORA_UI_LINKS=DIR puts a link to each entry of DIR in that
# folder too: the screenshot tour gives its scripts docs/screens and build that way.
set -euo pipefail

# Absolute paths: the game runs in the scene's own folder.
server=$(realpath "$1") game=$(realpath "$2") script=$(realpath "$3") proxy=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-ui.XXXXXX")
server_pid=
proxy_pid=

finish() {
  for pid in $proxy_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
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

# The address a process started with PID prints on its LOG as "listening on ADDRESS".
listening() {  # PID LOG WHAT
  local line
  for _ in $(seq 600); do
    line=$(grep -m1 '^listening on ' "$2" || true)
    if [[ -n $line ]]; then
      line=${line#listening on }
      echo "${line%api/v1/}"
      return
    fi
    kill -0 "$1" 2>/dev/null || fail "$3 exited before listening"
    sleep 0.05
  done
  fail "$3 did not start listening within 30 s"
}

# The server, on a port of its own choosing.
mkdir -p "$work/data" "$work/home/data" "$work/home/cache"
if [[ -n ${QUILLORA_UI_LINKS:-} ]]; then
  for entry in "$QUILLORA_UI_LINKS"/*; do ln -s "$(realpath -s "$entry")" "$work/"; done
fi
"$server" --data "$work/data" --host 127.0.0.1 --port 0 "${server_settings[@]}" \
  >"$work/server.log" 2>&1 &
server_pid=$!
root=$(listening "$server_pid" "$work/server.log" quillora-server)

launches=0
launch() {  # NAME FILE [ROOT]
  local name=$1 file=$2 root=${3:-$root}
  launches=$((launches + 1))
  local log="$work/game-$launches-$name.log"
  if ! (cd "$work" && XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
    timeout 90 "$game" --headless --profile "$name" --fb-user "$name" --server "$root" \
    --ca-file "$work/data/cert.pem" --script "$file" </dev/null >"$log" 2>&1); then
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
faults=
while read -r marker verb a b rest; do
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
    faults) faults="$a $b $rest" ;;
    *) fail "unknown set-up line: #@ $verb" ;;
  esac
done <"$script"

staller=
if ((${#stall[@]})); then
  (sleep "${stall[0]}" && kill -STOP "$server_pid" && sleep "${stall[1]}" &&
    kill -CONT "$server_pid") &
  staller=$!
fi
game_root=$root
faulter=
if [[ -n $faults ]]; then
  read -r kinds every <<<"$faults"
  [[ -n $proxy ]] || fail "the faults set-up line needs the fault proxy"
  "$proxy" --upstream "$root" --cert "$work/data/cert.pem" --key "$work/data/key.pem" \
    --fault "$kinds" --every "$every" --max-seconds 300 >"$work/proxy.log" 2>&1 &
  proxy_pid=$!
  game_root=$(listening "$proxy_pid" "$work/proxy.log" fault_proxy)
  # The switch: each file the script writes flips the proxy, once; gone with the script's end.
  (
    for switch in on off; do
      until [[ -e $work/faults-$switch ]]; do
        kill -0 "$proxy_pid" 2>/dev/null || exit 0
        sleep 0.05
      done
      if [[ $switch == on ]]; then kill -USR1 "$proxy_pid"; else kill -USR2 "$proxy_pid"; fi
    done
  ) &
  faulter=$!
fi
launch "$user" "$script" "$game_root"
if [[ -n $faulter ]]; then
  kill "$faulter" 2>/dev/null || true  # a switch the script never wrote
  wait "$faulter" 2>/dev/null || true
  kill "$proxy_pid" 2>/dev/null || true
fi
if [[ -n $staller ]]; then
  wait "$staller" || fail "the server could not be stopped and resumed"
fi
for ((i = 0; i < ${#after[@]}; i += 2)); do launch "${after[i]}" "${after[i + 1]}"; done

# The server stops as it does at a person's Ctrl-C, and must exit cleanly: a sanitized build
# reports its leaks there.
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
((status == 0)) || fail "quillora-server exited with status $status when stopped"
