# Shared by ./run, the system tests and the figures: a private home for the whole system, the
# stand-in of the online services, the processes started (ended by pid on exit) and the step report.
# Sourced, never run. Needs TOP (the project folder), BUILD (the build folder) and RUN_DIR (the
# private home's folder, below the build folder) set.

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
# process whose program lies below this build's program root and that runs in this private home
# (other runs of the same build, such as tests side by side, have homes of their own).
system_program_pids() {
  local pid exe
  for pid in /proc/[0-9]*; do
    exe=$(readlink "$pid/exe" 2>/dev/null) || continue
    case "$exe" in "$BRANNOR_PROGRAM_ROOT"/*) ;; *) continue ;; esac
    tr '\0' '\n' <"$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "${pid#/proc/}"
  done
}

# Pids of one program of the system (a name below the program root, e.g. Hollin).
program_pids() {
  local name=$1 pid
  for pid in $(system_program_pids); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */"$name" ]] && echo "$pid"
  done
  return 0
}

system_cleanup() {
  local pid
  for pid in "${SYSTEM_PIDS[@]}" $(system_program_pids); do
    kill -TERM "$pid" 2>/dev/null || true
  done
  local end=$((SECONDS + 3))
  while ((SECONDS < end)); do
    local alive=0
    for pid in "${SYSTEM_PIDS[@]}" $(system_program_pids); do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || break
    sleep 0.1
  done
  for pid in "${SYSTEM_PIDS[@]}" $(system_program_pids); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  SYSTEM_PIDS=()
  [[ ${SYSTEM_KEEP_RUNTIME:-} == 1 ]] || rm -rf "$XDG_RUNTIME_DIR"
}

# A fresh private home below $RUN_DIR: XDG folders, runtime folder, temporary folder, machine-wide
# folder and the program root of the build; nothing of the user's own data is touched.
system_private_home() {
  [[ -f $RUN_DIR/runtime-folder ]] && rm -rf "$(cat "$RUN_DIR/runtime-folder")"
  rm -rf "$RUN_DIR"
  mkdir -p "$RUN_DIR"/{home,tmp,system,bin,steps,screenshots}
  export HOME="$RUN_DIR/home"
  chmod 0700 "$HOME"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  # Socket paths are limited to 107 bytes: the runtime folder has a short name below /tmp, noted in
  # the private home and removed with it.
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/velk-run.XXXXXX)
  export XDG_RUNTIME_DIR
  echo "$XDG_RUNTIME_DIR" >"$RUN_DIR/runtime-folder"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  export TMPDIR="$RUN_DIR/tmp" BRANNOR_SYSTEM_DATA_DIR="$RUN_DIR/system"
  export BRANNOR_PROGRAM_ROOT="$BUILD/programs"
  # The user's browser is the headless one: it follows the sign-in and hands the redirect over.
  # Its complaints go to browser.log: the service starts it detached, without a console.
  printf '#!/bin/sh\necho "xdg-open $(date +%%T.%%N)" >>"%s/browser.log"\nexec "%s" "$@" 2>>"%s/browser.log"\n' \
    "$RUN_DIR" "$BUILD/tools/headless-browser/velk-headless-browser" "$RUN_DIR" >"$RUN_DIR/bin/xdg-open"
  chmod +x "$RUN_DIR/bin/xdg-open"
  export PATH="$RUN_DIR/bin:$PATH"
  unset SESSION_MANAGER
}

# The stand-in on a free loopback port with the test CA; the programs find it through the
# development overrides.
system_start_standin() {
  [[ -s $BUILD/test-ca/ca.crt ]] || "$TOP/scripts/make-test-ca" "$BUILD/test-ca" >/dev/null
  "$BUILD/tools/standin/velk-standin" --cert "$BUILD/test-ca/server.crt" --key "$BUILD/test-ca/server.key" \
    --port 0 --port-file "$RUN_DIR/standin.port" >"$RUN_DIR/standin.log" 2>&1 &
  remember_pid $!
  wait_for 30 test -s "$RUN_DIR/standin.port" || return 1
  STANDIN_PORT=$(cat "$RUN_DIR/standin.port")
  STANDIN_URL="https://127.0.0.1:$STANDIN_PORT"
  export BRANNOR_VELK_DISCOVERY_TEMPLATE="https://#{env}.localhost:$STANDIN_PORT/rest/"
  export BRANNOR_VELK_PROBE_HOST="127.0.0.1:$STANDIN_PORT"
  export BRANNOR_VELK_EXTRA_CA_FILE="$BUILD/test-ca/ca.crt"
}

standin_get() { curl -sf --cacert "$BUILD/test-ca/ca.crt" "$STANDIN_URL$1"; }
standin_post() { curl -sf --cacert "$BUILD/test-ca/ca.crt" -X POST -H 'Content-Type: application/json' -d "$2" "$STANDIN_URL$1"; }
standin_delete() { curl -sf --cacert "$BUILD/test-ca/ca.crt" -X DELETE "$STANDIN_URL$1"; }
