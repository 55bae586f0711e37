#!/usr/bin/env bash
# 30 product hosts (libCorlin.so) started at the same moment with no service running: how many
# Hollin processes ever run at once, how many remain, how many hosts are connected.
#   scripts/figures/many-hosts.sh [HOSTS]
NAME=many-hosts
source "$(dirname "${BASH_SOURCE[0]}")/figure-common.sh"
hosts=${1:-30}
go="$RUN_DIR/go" release="$RUN_DIR/release"
for i in $(seq 1 "$hosts"); do
  "$CORLIN_HOST" "$CORLIN_LIB" init waitfile "$go" create 0 log "Host$i" 1.0 1 false \
    waitfile "$release" waitfile "$release" release 0 exit >"$RUN_DIR/host-$i.out" 2>&1 &
  remember_pid $!
done
sleep 2
touch "$go"
max=0 samples=0
all_created() { [[ $(cat "$RUN_DIR"/host-*.out | grep -c "create 0 ok") == "$hosts" ]]; }
end=$((SECONDS + 120))
while ((SECONDS < end)); do
  n=$(hollin_count)
  samples=$((samples + 1))
  if ((n > max)); then max=$n; fi
  all_created && [[ $(log_count "Client connected: Host") -ge $hosts ]] && break
  sleep 0.05
done
created=$(cat "$RUN_DIR"/host-*.out | grep -c "create 0 ok" || true)
connected=$(hollin_log | grep -o "Client connected: Host[0-9]*" | sort -u | wc -l)
starts=$(log_count "Hollin 1.")
say "hosts=$hosts created=$created connected=$connected hollin_now=$(hollin_count) hollin_max_seen=$max samples=$samples service_log_starts=$starts"
touch "$release"
[[ $created == "$hosts" && $connected == "$hosts" && $(hollin_count) == 1 && $max == 1 ]]
