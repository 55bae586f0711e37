#!/usr/bin/env bash
# One system test: the real programs in a private home of their own (own XDG and runtime folders,
# own Secret Service session) against a stand-in of the online services.
#   system-test.sh TOP BUILD CASE
set -euo pipefail
TOP=$1 BUILD=$2 CASE=$3

if [[ ${VELK_SYSTEM_TEST_INSIDE:-} != 1 ]]; then
  export RUN_DIR="$BUILD/system-tests/$CASE"
  source "$TOP/scripts/system/common.sh"
  system_private_home
  export VELK_SYSTEM_TEST_INSIDE=1 RUN_DIR
  exec "$TOP/scripts/with-secret-service" --keep-home "$0" "$@"
fi

source "$TOP/scripts/system/common.sh"
source "$TOP/scripts/system/roads.sh"
trap system_cleanup EXIT

# check "what" command...: like step, and the test fails at once with the step's details.
check() {
  step "$@"
  if ((SYSTEM_FAILED)); then
    say "--- service log (tail)"
    hollin_log | tail -n 40
    exit 1
  fi
}
# refute "what" command...: the command must fail.
refute() {
  local what=$1
  shift
  check "$what" negate "$@"
}
negate() { ! "$@"; }

check "stand-in started" system_start_standin
system_write_settings 2
export QT_QPA_PLATFORM=offscreen

case $CASE in
  sign_in_road)
    check "a product starts the service" road_product_starts_service ProductA
    check "the desktop app connects" road_app_starts
    check "sign-in through the headless browser" road_sign_in
    check "the stand-in redeemed one code" identity_redeemed_code
    check "sign-out" road_sign_out
    check "the product ends" release_product ProductA
    check "the app closes and the service exits when idle" road_idle_exit
    check "no secret of the stand-in in any log" road_no_secrets_in_logs
    ;;
  sign_in_fails_on_token_error)
    check "token endpoint scripted to fail" standin_post /_control/faults '{"path": "/oidc/token", "status": 500, "body": "{\"error\": \"server_error\"}"}'
    check "a product starts the service" road_product_starts_service ProductA
    check "the desktop app connects" road_app_starts
    SIGN_IN_LIMIT=20
    refute "the sign-in road reports the failure" road_sign_in
    check "the service logged the failed exchange" log_has_error
    ;;
  content_road)
    check "a runtime product starts the service and gets content and version results" road_runtime_product ProductB
    check "the content's images are cached" content_images_cached
    check "the service exits when idle" wait_for 90 hollin_gone
    ;;
  shutdown_for_installation)
    check "a product starts the service" road_product_starts_service ProductA
    check "the desktop app connects" road_app_starts
    check "Pellock waits for the product, then the installation may go on" road_shutdown_for_installation ProductA
    ;;
  minimum_version_warning)
    check "a product that needs a newer service asks for the warning" road_minimum_version_product
    check "the service starts the desktop app for the warning" wait_for 60 app_started_with --minversionwarning
    check "the desktop app connects" wait_for 60 app_connected 0
    ;;
  windowless_hand_over)
    check "a product starts the service" road_product_starts_service ProductA
    check "the redirect arrives while the app is closed; the app hands it over without a window" road_sign_in
    check "no desktop app stays running" test -z "$(program_pids Qorvane)"
    ;;
  service_restart_after_kill)
    check "a product starts the service" road_product_starts_service ProductA
    check "the desktop app connects" road_app_starts
    check "the service is killed; the next clients start it again and connect" road_service_killed
    ;;
  *)
    say "unknown case $CASE"
    exit 2
    ;;
esac
say "passed"
