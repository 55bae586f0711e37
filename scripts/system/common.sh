# Shared by ./run and the system tests: a private home for the whole system, the stand-in of the
# online services, the processes started (ended by pid on exit) and the step report.
# Sourced, never run. Needs TOP (the project folder) and BUILD (the build folder) set.

SYSTEM_PIDS=()
SYSTEM_FAILED=0
SYSTEM_STEP=0

say() { printf '%s\n' "$*"; }

# step "what" command...: runs the command, prints one line with the outcome.
step() {
  local what=$1
  shift
  SYSTEM_STEP=$((SYSTEM_STEP + 1))
  local log="$RUN_DIR/steps/$(printf '%02d' "$SYSTEM_STEP").log"
  if "$@" >"$log" 2>&1; then
    say "  ok    $what"
  else
    say "  FAIL  $what (details: ${log#"$TOP"/})"
    sed 's/^/        | /' "$log" | tail -n 15
    SYSTEM_FAILED=1
  fi
}

# Waits until the command succeeds, at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

remember_pid() { SYSTEM_PIDS+=("$1"); }

# Processes of this system that the service or a library started in sessions of their own: every
# process whose program lies below this build's program root.
system_program_pids() {
  local pid exe
  for pid in /proc/[0-9]*; do
    exe=$(readlink "$pid/exe" 2>/dev/null) || continue
    case "$exe" in "$BRANNOR_PROGRAM_ROOT"/*) echo "${pid#/proc/}" ;; esac
  done
}

system_cleanup() {
  local pid
  for pid in "${SYSTEM_PIDS[@]}" $(system_program_pids); do
    kill -TERM "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pid in "${SYSTEM_PIDS[@]}" $(system_program_pids); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# A fresh private home below $RUN_DIR: XDG folders, runtime folder, temporary folder, machine-wide
# folder and the program root of the build; nothing of the user's own data is touched.
system_private_home() {
  rm -rf "$RUN_DIR"
  mkdir -p "$RUN_DIR"/{home,tmp,system,bin,steps,screenshots}
  export HOME="$RUN_DIR/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$RUN_DIR/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
  export TMPDIR="$RUN_DIR/tmp" BRANNOR_SYSTEM_DATA_DIR="$RUN_DIR/system"
  export BRANNOR_PROGRAM_ROOT="$BUILD/programs"
  # The user's browser is the headless one: it follows the sign-in and hands the redirect over.
  ln -sf "$BUILD/tools/headless-browser/velk-headless-browser" "$RUN_DIR/bin/xdg-open"
  export PATH="$RUN_DIR/bin:$PATH"
}

# The stand-in on a free loopback port with the test CA; the programs find it through the
# development overrides.
system_start_standin() {
  "$TOP/scripts/make-test-ca" "$BUILD/test-ca" >/dev/null
  "$BUILD/tools/standin/velk-standin" --cert "$BUILD/test-ca/server.crt" --key "$BUILD/test-ca/server.key" \
    --port 0 --port-file "$RUN_DIR/standin.port" >"$RUN_DIR/standin.log" 2>&1 &
  remember_pid $!
  wait_for 20 test -s "$RUN_DIR/standin.port" || return 1
  STANDIN_PORT=$(cat "$RUN_DIR/standin.port")
  STANDIN_URL="https://127.0.0.1:$STANDIN_PORT"
  export BRANNOR_VELK_DISCOVERY_TEMPLATE="https://#{env}.localhost:$STANDIN_PORT/rest/"
  export BRANNOR_VELK_PROBE_HOST="127.0.0.1:$STANDIN_PORT"
  export BRANNOR_VELK_EXTRA_CA_FILE="$BUILD/test-ca/ca.crt"
}

standin_get() { curl -sf --cacert "$BUILD/test-ca/ca.crt" "$STANDIN_URL$1"; }
standin_post() { curl -sf --cacert "$BUILD/test-ca/ca.crt" -X POST -H 'Content-Type: application/json' -d "$2" "$STANDIN_URL$1"; }
