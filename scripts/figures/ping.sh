#!/usr/bin/env bash
# 100 connected product clients; "ping" -> "pingRsp" round trips on the service's request socket
# (median and worst), the service's CPU time and memory.
#   scripts/figures/ping.sh [CLIENTS] [PINGS]
NAME=ping
FIGURE_KEEPALIVE=30
source "$(dirname "${BASH_SOURCE[0]}")/figure-common.sh"
clients=${1:-100} pings=${2:-2000}
release="$RUN_DIR/release"
for i in $(seq 1 "$clients"); do
  "$CORLIN_HOST" "$CORLIN_LIB" init create 0 log "Client$i" 1.0 1 false \
    waitfile "$release" waitfile "$release" waitfile "$release" release 0 exit >"$RUN_DIR/client-$i.out" 2>&1 &
  remember_pid $!
  ((i % 10)) || sleep 0.5
done
all_connected() { [[ $(hollin_log | grep -o "Client connected: Client[0-9]*" | sort -u | wc -l) -ge $clients ]]; }
wait_for 180 all_connected || { say "only $(hollin_log | grep -c 'Client connected: Client') connected"; exit 1; }
pid=$(program_pids Hollin)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep 10
t1=$(ticks); s1=$(date +%s.%N)
idle=$(echo "scale=2; ($t1 - $t0) * 100 / $hz / ($s1 - $s0)" | bc)
result=$(python3 "$TOP/scripts/figures/nnping.py" "$(socket_folder)/velk.service" "$pings")
t2=$(ticks); s2=$(date +%s.%N)
busy=$(echo "scale=2; ($t2 - $t1) * 100 / $hz / ($s2 - $s1)" | bc)
rss=$(awk '/VmRSS/ {print $2 " " $3}' "/proc/$pid/status")
hwm=$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status")
threads=$(awk '/Threads/ {print $2}' "/proc/$pid/status")
say "clients=$clients pings: $result (count median_ms worst_ms)"
say "service cpu: ${idle}% of one core idle with $clients clients, ${busy}% while pinging; rss=$rss peak=$hwm threads=$threads"
touch "$release"
[[ $result == ok* ]]
