#!/usr/bin/env bash
# Notes lost and repeated on an uneven server: tapbox on a netJACK2 slave, alternating with a
# same-cycle pass-through. Two network namespaces of the script's own (addresses 10.77.0.1 and .2,
# inside them only) join a master on the dummy driver and a slave on the net driver; on the slave
# keyshaper_notecount sends notes through each path and counts what comes back, while busy loops
# load the machine. Needs root (ip netns).
# Usage: bench/netjack.sh [build-dir]   (default: build/release)
#   PAIRS=n (default 6)  NOTES=n per run (default 2000)  LOAD=n busy loops (default 1)
#   REALTIME=1 runs both servers realtime
set -euo pipefail
build=${1:-build/release}
pairs=${PAIRS:-6}; notes=${NOTES:-2000}; load=${LOAD:-1}
rt=--no-realtime; [ "${REALTIME:-0}" = 1 ] && rt=--realtime
id=$$; master=ksm$id; slave=kss$id
log=$(mktemp -d); config=$(mktemp -d)
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=keyshaper:midi_in\nmidiOut=keyshaper:midi_out\n[mode]\nvelmode=Synth\nvelfile=linear.vel\n' \
  > "$config/keyshaper/Kshape.ini"
pids=()
cleanup() {
  # Everything the script started, in the namespaces (servers, clients) and beside them (load).
  for ns in "$master" "$slave"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  sleep 1
  for ns in "$master" "$slave"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$log" "$config"
  rm -rf /dev/shm/jack_"m$id"_* /dev/shm/jack_"s$id"_* /dev/shm/jack_sem.*_"m$id"_* /dev/shm/jack_sem.*_"s$id"_*
}
trap cleanup EXIT

ip netns add "$master"; ip netns add "$slave"
ip link add "v$id" type veth peer name "w$id"
ip link set "v$id" netns "$master"; ip link set "w$id" netns "$slave"
ip -n "$master" addr add 10.77.0.1/24 dev "v$id"; ip -n "$slave" addr add 10.77.0.2/24 dev "w$id"
for ns in "$master" "$slave"; do ip -n "$ns" link set lo up; done
ip -n "$master" link set "v$id" up; ip -n "$slave" link set "w$id" up
ip -n "$master" route add 224.0.0.0/4 dev "v$id"; ip -n "$slave" route add 224.0.0.0/4 dev "w$id"

in_master() { ip netns exec "$master" env JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="m$id" "$@"; }
in_slave() { ip netns exec "$slave" env JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="s$id" "$@"; }
# In the background, with the started program's own pid in $last (a function run with & would
# give the pid of a subshell that signals do not pass through).
start_in_slave() {
  ip netns exec "$slave" env JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="s$id" "$@" & last=$!
}
until_up() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

ip netns exec "$master" env JACK_NO_AUDIO_RESERVATION=1 jackd "$rt" -n "m$id" -d dummy -r 48000 -p 256 \
  >"$log/master" 2>&1 & pids+=($!)
until_up in_master jack_lsp
in_master jack_load netmanager -i "-a 225.3.19.154" >/dev/null
start_in_slave jackd "$rt" -n "s$id" -d net -a 225.3.19.154 -C 0 -P 0 -i 1 -o 1 -l 2 >"$log/slave" 2>&1
pids+=($last)
until_up in_slave jack_lsp

for _ in $(seq "$load"); do sh -c 'while :; do :; done' & pids+=($!); done

printf '%-8s %4s %6s %5s %9s %12s %13s\n' path run sent lost repeated late-cycles "not finished"
for run in $(seq "$pairs"); do
  for path in direct tapbox; do
    if [ $path = direct ]; then
      start_in_slave "$build/bin/keyshaper_passthrough" --direct; client=$last; ports=(direct:in direct:out); name=direct
    else
      start_in_slave env -u DISPLAY -u WAYLAND_DISPLAY KEYSHAPER_MIDI=jack XDG_CONFIG_HOME="$config" \
        "$build/bin/tapbox" 2>/dev/null; client=$last; ports=(keyshaper:midi_in keyshaper:midi_out); name=keyshaper
    fi
    pids+=($client)
    until_up in_slave sh -c "jack_lsp | grep -qx '${ports[1]}'"
    before=$(grep -c "client = $name was not finished" "$log/slave" || true)
    start_in_slave "$build/bin/keyshaper_notecount" "$notes" 4 >"$log/count"; counter=$last; pids+=($counter)
    until_up in_slave sh -c "jack_lsp | grep -qx notecount:in"
    in_slave jack_connect notecount:out "${ports[0]}"; in_slave jack_connect "${ports[1]}" notecount:in
    wait $counter
    after=$(grep -c "client = $name was not finished" "$log/slave" || true)
    read -r _ sent _ lost _ repeated _ late <"$log/count"
    printf '%-8s %4s %6s %5s %9s %12s %13s\n' $path "$run" "$sent" "$lost" "$repeated" "$late" $((after - before))
    kill -TERM $client 2>/dev/null || true; wait $client 2>/dev/null || true
  done
done
