# The roads of the system, walked with the real programs: used by ./run, the system tests and the
# figures. Sourced after common.sh; each road prints what it saw and fails with a non-zero status.

HOLLIN="$BUILD/programs/Brannor/Qorvane/Hollin"
QORVANE="$BUILD/programs/Brannor/Qorvane/Qorvane"
PELLOCK="$BUILD/programs/Brannor/Qorvane/Pellock"
CORLIN_LIB="$BUILD/source/client/libCorlin.so"
CORLIN_HOST="$BUILD/source/client/tests/corlin_test_host"
DERRIN_LIB="$BUILD/apps/runtimeaccess/libDerrin.so"
DERRIN_HOST="$BUILD/apps/runtimeaccess/tests/derrin_test_host"
SCHEME="net-brannor-qorvane"

declare -A PRODUCT_PID=()
APP_PID=""
XVFB_PID=""

app_folder() { echo "$XDG_DATA_HOME/Brannor/Qorvane"; }
# Every start of the service rotates its log: the older files first, the current one last.
hollin_log() {
  local logs="$(app_folder)/Logs"
  ls -1r "$logs"/Hollin.[0-9]*.txt 2>/dev/null | xargs -r cat
  cat "$logs/Hollin.txt" 2>/dev/null || true
}
log_has() { hollin_log | grep -qF -- "$1"; }
log_count() { hollin_log | grep -cF -- "$1" || true; }
hollin_running() { [[ -n $(program_pids Hollin) ]]; }
hollin_count() { program_pids Hollin | wc -l; }
pid_gone() { ! kill -0 "$1" 2>/dev/null; }
file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }

# Service settings in the app folder: short idle exit so a walk ends quickly.
system_write_settings() {
  local keepalive=${1:-3}
  mkdir -p "$(app_folder)"
  cat >"$(app_folder)/settings.json" <<JSON
{"environmentType": "production", "removeUnresponsiveClients": true, "exitPeriodKeepAlive": $keepalive,
 "keepAliveAfterBrowserLoginSeconds": $keepalive, "asyncTokenRefreshThresholdMinutes": 5,
 "networkCheckOperationTimeoutSeconds": 10, "enableDebugLog": false, "tlsRevocationForceSoftFail": true}
JSON
}

# The sign-in data of the user: the token file (the refresh token is in the Secret Service).
token_file() { find "$XDG_DATA_HOME" -name access.txt -size +0 2>/dev/null | head -n 1; }
signed_in() { [[ -n $(token_file) ]]; }
signed_out() { [[ -z $(token_file) ]]; }

# A product host that loads libCorlin.so and stays connected until release_product.
start_product() {
  local name=$1
  local out="$RUN_DIR/product-$name.out"
  rm -f "$RUN_DIR/release-$name"
  local release="$RUN_DIR/release-$name"
  "$CORLIN_HOST" "$CORLIN_LIB" init create 0 log "$name" 1.0 1 false \
    waitfile "$release" waitfile "$release" waitfile "$release" waitfile "$release" release 0 exit >"$out" 2>&1 &
  PRODUCT_PID[$name]=$!
  remember_pid $!
}
product_connected() { file_has "$RUN_DIR/product-$1.out" "create 0 ok" && log_has "Client connected: $1"; }
release_product() {
  local name=$1
  touch "$RUN_DIR/release-$name"
  wait_for 60 pid_gone "${PRODUCT_PID[$name]}" || { say "product $name did not end"; return 1; }
  file_has "$RUN_DIR/product-$name.out" "done" || { cat "$RUN_DIR/product-$name.out"; return 1; }
}

road_product_starts_service() {
  local name=${1:-ProductA}
  [[ -x $CORLIN_HOST && -f $CORLIN_LIB ]] || { say "not built: $CORLIN_HOST or $CORLIN_LIB"; return 1; }
  start_product "$name"
  wait_for 60 product_connected "$name" || { say "product $name not connected"; cat "$RUN_DIR/product-$name.out"; hollin_log | tail -n 20; return 1; }
  say "Hollin processes: $(hollin_count)"
  [[ $(hollin_count) == 1 ]]
}

# A display for the desktop app: Xvfb of our own (screenshots with ImageMagick), or the app
# offscreen when there is no Xvfb.
start_display() {
  if command -v Xvfb >/dev/null; then
    rm -f "$RUN_DIR/xvfb.display"
    Xvfb -displayfd 5 -screen 0 1100x760x24 -nolisten tcp 5>"$RUN_DIR/xvfb.display" >"$RUN_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    remember_pid $!
    wait_for 30 test -s "$RUN_DIR/xvfb.display" || return 1
    export DISPLAY=":$(head -n 1 "$RUN_DIR/xvfb.display")"
    export QT_QPA_PLATFORM=xcb
    # Xvfb has no GPU: the scene graph draws in software, so screenshots show the window.
    export QT_QUICK_BACKEND=software
  else
    export QT_QPA_PLATFORM=offscreen
  fi
}

screenshot() {
  local name=$1
  if [[ ${QT_QPA_PLATFORM:-} == offscreen ]] || ! command -v import >/dev/null; then
    say "no screenshot (offscreen)"
    return 0
  fi
  import -display "$DISPLAY" -window root "$RUN_DIR/screenshots/$name.png" && say "screenshot $RUN_DIR/screenshots/$name.png"
}

start_app() {
  "$QORVANE" "$@" >>"$RUN_DIR/qorvane.out" 2>&1 &
  APP_PID=$!
  remember_pid $!
}
app_connected() { (($(log_count "GUI connected, sending UI State data") > ${1:-0})); }

road_app_starts() {
  local before
  before=$(log_count "GUI connected, sending UI State data")
  start_app
  wait_for 60 app_connected "$before" || { say "desktop app did not connect"; tail -n 20 "$RUN_DIR/qorvane.out"; return 1; }
  sleep 2
  screenshot 01-app-started
}

# Hands a URI to the running desktop app (or windowless to the service) as the browser would.
hand_over() { "$QORVANE" -r "$1" >>"$RUN_DIR/qorvane-r.out" 2>&1; }

road_sign_in() {
  hand_over "$SCHEME://signin" || { say "hand-over of signin failed"; return 1; }
  wait_for "${SIGN_IN_LIMIT:-90}" signed_in || { say "no token file"; hollin_log | tail -n 20; return 1; }
  say "token file: $(token_file)"
  sleep 2
  screenshot 02-signed-in
}

road_runtime_product() {
  local name=${1:-ProductB}
  [[ -x $DERRIN_HOST && -f $DERRIN_LIB ]] || { say "not built: $DERRIN_HOST or $DERRIN_LIB"; return 1; }
  local out="$RUN_DIR/runtime-$name.out"
  timeout 120 "$DERRIN_HOST" "$DERRIN_LIB" init create both "$name" 1.0 content 1 version 1 wait 2 90000 end release exit \
    >"$out" 2>&1 || { cat "$out"; return 1; }
  cat "$out"
  local content
  content=$(sed -n 's/^content 1 \(.*\) thread=.*/\1/p' "$out" | head -n 1)
  [[ -n $content && -s $content ]] || { say "no content file"; return 1; }
  grep -q '^version ' "$out" || { say "no version result"; return 1; }
}

road_shutdown_for_installation() {
  local product=${1:-ProductA}
  local out="$RUN_DIR/pellock.out"
  "$PELLOCK" --shutdown-module-processes --checkModule "$CORLIN_LIB" --title "Road installation" >"$out" 2>&1 &
  local pellock=$!
  remember_pid $!
  wait_for 60 log_has "requestShutdownForInstallation" || log_has "hutdown" || true
  sleep 3
  screenshot 03-programs-to-close
  kill -0 "$pellock" 2>/dev/null || { say "Pellock ended while the product still runs"; cat "$out"; return 1; }
  release_product "$product" || return 1
  wait_for 90 pid_gone "$pellock" || { say "Pellock still waiting"; return 1; }
  local rc=0
  wait "$pellock" || rc=$?
  say "Pellock exit code: $rc"
  [[ $rc == 0 ]]
}

road_sign_out() {
  signed_in || { say "not signed in"; return 1; }
  hand_over "$SCHEME://signout" || { say "hand-over of signout failed"; return 1; }
  wait_for 60 signed_out || { say "token file still there"; return 1; }
  sleep 2
  screenshot 04-signed-out
}

road_idle_exit() {
  if [[ -n $APP_PID ]]; then
    kill -TERM "$APP_PID" 2>/dev/null || true
    wait_for 30 pid_gone "$APP_PID" || { say "desktop app did not close"; return 1; }
  fi
  wait_for 90 hollin_gone || { say "Hollin still running"; hollin_log | tail -n 10; return 1; }
  log_has "Last Client or GUI exited - terminating"
}
hollin_gone() { ! hollin_running; }

# Every token, code and Authorization value the stand-in issued or saw; none may be in a log.
issued_secrets() {
  standin_get /_control/identity |
    jq -r '(.codes[]?.code), ((.accessTokens, .refreshTokens, .idTokens) | .. | strings)' | awk 'length($0) >= 8'
  standin_get /_control/requests |
    jq -r '(.. | objects | select(((.name? // "") | tostring | test("^authorization$"; "i"))) | .value?),
           (.. | objects | to_entries[] | select(.key | test("^authorization$"; "i")) | .value)' 2>/dev/null |
    grep -v '^null$' | sed 's/^Bearer //; s/^Basic //' | awk 'length($0) >= 8'
  return 0
}
road_no_secrets_in_logs() {
  local secrets="$RUN_DIR/issued-secrets.txt"
  issued_secrets >"$secrets"
  say "issued values: $(wc -l <"$secrets")"
  [[ -s $secrets ]] || { say "the stand-in issued nothing"; return 1; }
  local logs
  logs=$(find "$HOME" "$TMPDIR" -type f \( -name '*.txt' -o -name '*.log' \) ! -name 'access.txt' ! -name 'expiryinfo.txt' 2>/dev/null)
  say "log files: $(echo "$logs" | grep -c .)"
  local found=0 file
  for file in $logs; do
    if grep -qFf "$secrets" "$file"; then
      say "secret in $file"
      found=1
    fi
  done
  ((found == 0))
}

identity_redeemed_code() {
  local used
  used=$(standin_get /_control/identity | jq '[.codes[]? | select(.used)] | length')
  say "codes redeemed: $used"
  [[ $used == 1 ]]
}

log_has_error() { hollin_log | grep -F '[error]' | tail -n 5 | grep -q .; }

content_images_cached() {
  local images
  images=$(find "$XDG_DATA_HOME" -path '*images*' -type f 2>/dev/null | wc -l)
  say "cached images: $images"
  ((images >= 1))
}

# A product that needs a newer client API than the library serves: the library asks the service to
# show the minimum-version warning and hands the product no object.
road_minimum_version_product() {
  local out="$RUN_DIR/product-minversion.out"
  timeout 120 "$CORLIN_HOST" "$CORLIN_LIB" init create 0 log OldProduct 1.0 99 false exit >"$out" 2>&1 || true
  cat "$out"
  grep -q "create 0 null" "$out"
}
app_started_with() {
  local pid
  for pid in $(program_pids Qorvane); do
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "$1" && return 0
  done
  return 1
}

# kill -9 of the service; a client starts it again and every client connects to the new one.
road_service_killed() {
  local old
  old=$(program_pids Hollin)
  [[ -n $old ]] || return 1
  local product_before gui_before
  product_before=$(log_count "Client connected: ProductA")
  gui_before=$(log_count "GUI connected, sending UI State data")
  kill -KILL $old
  wait_for 30 pid_gone "$old" || return 1
  say "killed Hollin $old"
  # Nothing restarts a killed service by itself; the next client that needs it starts it.
  start_product ProductC
  wait_for 120 hollin_restarted "$old" || { say "no new Hollin"; return 1; }
  say "new Hollin $(program_pids Hollin)"
  wait_for 240 reconnected "$product_before" "$gui_before" || { say "clients did not reconnect"; return 1; }
  [[ $(hollin_count) == 1 ]]
}
hollin_restarted() { local now; now=$(program_pids Hollin); [[ -n $now && $now != "$1" ]]; }
reconnected() {
  (($(log_count "Client connected: ProductA") > $1)) && (($(log_count "GUI connected, sending UI State data") > $2))
}
