#!/usr/bin/env bash
# kill -9 of the service at random moments while it stores tokens (sign-in) or caches content:
# afterwards every sign-in and content file is whole (old or new, never torn) and the next start
# works.   scripts/figures/kill-during-writes.sh [RUNS]
NAME=kill-during-writes
source "$(dirname "${BASH_SOURCE[0]}")/figure-common.sh"
runs=${1:-100}
torn=0 restart_failures=0 token_runs=0 content_runs=0 signed_runs=0

whole_json() { jq empty "$1" >/dev/null 2>&1; }
check_files() {
  local file bad=0
  while IFS= read -r file; do
    [[ -s $file ]] && whole_json "$file" && continue
    say "torn: $file"
    bad=1
  done < <(find "$XDG_DATA_HOME" -type f \( -name 'access.txt' -o -name 'expiryinfo.txt' -o -path '*Runtime*.json' -o -name 'cache.json' \) ! -name '*_tmp.json' 2>/dev/null)
  return $bad
}
random_delay() { printf '0.%03d' $((RANDOM % 1000)); }
kill_hollin() { local p; p=$(program_pids Hollin); [[ -n $p ]] && kill -KILL $p 2>/dev/null; wait_for 20 hollin_gone; }

for run in $(seq 1 "$runs"); do
  if ((run % 2)); then
    token_runs=$((token_runs + 1))
    start_product "P$run"
    wait_for 60 product_connected "P$run" || { restart_failures=$((restart_failures + 1)); say "run $run: no start"; }
    signed_in && hand_over "$SCHEME://signout" && wait_for 30 signed_out
    hand_over "$SCHEME://signin" || true
    # The exchange and the storing of the tokens follow within about a second.
    sleep "$(random_delay)"
    kill_hollin
    signed_in && signed_runs=$((signed_runs + 1))
    touch "$RUN_DIR/release-P$run"
  else
    content_runs=$((content_runs + 1))
    timeout 60 "$DERRIN_HOST" "$DERRIN_LIB" init create both "C$((run % 3))" 1.0 content 1 wait 1 30000 release exit \
      >"$RUN_DIR/content-$run.out" 2>&1 &
    remember_pid $!
    sleep "$(random_delay)"
    sleep "$(random_delay)"
    kill_hollin
  fi
  check_files || torn=$((torn + 1))
done
# The next start works: content and sign-in once more.
system_cleanup_products() { for p in "${SYSTEM_PIDS[@]}"; do [[ $p == "${SYSTEM_PIDS[0]}" ]] || kill -KILL "$p" 2>/dev/null || true; done; }
system_cleanup_products
final_ok=1
road_runtime_product Final >/dev/null || final_ok=0
start_product Last
wait_for 60 product_connected Last || final_ok=0
signed_in && { hand_over "$SCHEME://signout"; wait_for 30 signed_out; }
hand_over "$SCHEME://signin" && wait_for 60 signed_in || final_ok=0
check_files || torn=$((torn + 1))
say "runs=$runs token_runs=$token_runs (signed in when killed: $signed_runs) content_runs=$content_runs torn=$torn restart_failures=$restart_failures final_start_ok=$final_ok"
[[ $torn == 0 && $restart_failures == 0 && $final_ok == 1 ]]
