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
#   #@ faults KINDS EVERY   the script's own launch reaches the server through PROXY (the fault
#                           proxy, tests/support/fault_proxy.cpp); while its faults are on, the
#                           first of every EVERY requests to each game-server address gets a fault
#                           of KINDS
#
# The game reads its script a line at a time (--script -): the runner sends each line once the
# one before has run. Some `dump` lines are switches of the scene as well, which hold before the
# next line goes, so no script waits for them:
#   dump faults-on, dump faults-off   the fault proxy's faults on and off (#@ faults)
#   dump stall-on, dump stall-off     the server stopped (SIGSTOP) and going on (SIGCONT): a
#                                     server that hangs, not one that refuses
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
  [[ -z $server_pid ]] || kill -CONT "$server_pid" 2>/dev/null || true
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

# The switches of the scene, flipped once their line has run (see the top).
switches=0
flip() {  # LINE
  case $1 in
    "dump faults-on" | "dump faults-off")
      [[ -n $proxy_pid ]] || fail "$1 needs a #@ faults line"
      if [[ $1 == *-on ]]; then kill -USR1 "$proxy_pid"; else kill -USR2 "$proxy_pid"; fi
      switches=$((switches + 1))
      # The proxy says so once a switch holds.
      for _ in $(seq 1000); do
        (($(grep -c 'fault_proxy: faults o' "$work/proxy.log" || true) >= switches)) && return
        sleep 0.01
      done
      fail "the fault proxy did not take $1"
      ;;
    "dump stall-on")
      kill -STOP "$server_pid"
      # Every thread of it, before the game's next request.
      for _ in $(seq 1000); do
        ! grep -qv '^[0-9]* ([^)]*) [tT] ' /proc/"$server_pid"/task/*/stat && return
        sleep 0.01
      done
      fail "the server did not stop"
      ;;
    "dump stall-off") kill -CONT "$server_pid" ;;
  esac
}

launches=0
launch() {  # NAME FILE [ROOT]
  local name=$1 file=$2 root=${3:-$root}
  launches=$((launches + 1))
  local log="$work/game-$launches-$name.log"
  local to_game="$work/to-game-$launches" from_game="$work/from-game-$launches"
  mkfifo "$to_game" "$from_game"
  (cd "$work" && XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
    exec timeout 90 "$game" --headless --verbose --profile "$name" --fb-user "$name" --server "$root" \
    --ca-file "$work/data/cert.pem" --script - <"$to_game" >"$from_game" 2>>"$log") &
  local pid=$! to from
  exec {to}>"$to_game" {from}<"$from_game"
  # A line at a time: the game answers "script line N: done" once line N has run, or why it
  # failed; what else it writes goes to the log.
  local n=0 line reply
  while IFS= read -r line || [[ -n $line ]]; do
    n=$((n + 1))
    (printf '%s\n' "$line" >&"$to") 2>/dev/null || break  # the game has gone
    reply=
    while IFS= read -r reply <&"$from"; do
      printf '%s\n' "$reply" >>"$log"
      [[ $reply == "script line $n: "* ]] && break
      reply=
    done
    [[ $reply == "script line $n: done" ]] || break
    line=${line%$'\r'}
    flip "${line%"${line##*[![:space:]]}"}"
  done <"$file"
  exec {to}>&-  # the end of the script: the game quits as at `quit`
  cat <&"$from" >>"$log"
  exec {from}<&-
  rm -f "$to_game" "$from_game"
  if ! wait "$pid"; then
    fail "$(basename "$file") as $name did not finish cleanly (launch $launches)"
  fi
  # Art drawn larger than its file looks soft: the game names it (see app/assets/CMakeLists.txt).
  if grep -q "soft at scale" "$log"; then
    fail "$(basename "$file") as $name drew a picture larger than its file: $(grep -m1 "soft at scale" "$log")"
  fi
}

user=alice
after=()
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
    setting) ;;  # the server has them already
    faults) faults="$a $b $rest" ;;
    *) fail "unknown set-up line: #@ $verb" ;;
  esac
done <"$script"

game_root=$root
if [[ -n $faults ]]; then
  read -r kinds every <<<"$faults"
  [[ -n $proxy ]] || fail "the faults set-up line needs the fault proxy"
  "$proxy" --upstream "$root" --cert "$work/data/cert.pem" --key "$work/data/key.pem" \
    --fault "$kinds" --every "$every" --max-seconds 300 >"$work/proxy.log" 2>&1 &
  proxy_pid=$!
  game_root=$(listening "$proxy_pid" "$work/proxy.log" fault_proxy)
fi
launch "$user" "$script" "$game_root"
kill -CONT "$server_pid"  # a script that ended while the server was stopped
if [[ -n $proxy_pid ]]; then
  kill "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=
fi
for ((i = 0; i < ${#after[@]}; i += 2)); do launch "${after[i]}" "${after[i + 1]}"; done

# The server stops as it does at a person's Ctrl-C, and must exit cleanly: a sanitized build
# reports its leaks there.
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
((status == 0)) || fail "quillora-server exited with status $status when stopped"
