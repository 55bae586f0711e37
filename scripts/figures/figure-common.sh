# Shared by the figure scripts: a private home below the build folder, the Secret Service session,
# the stand-in and the roads. Sourced at the top of a figure script with NAME set.
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD="${VELK_RUN_BUILD:-$TOP/build/default}"
if [[ ${VELK_FIGURE_INSIDE:-} != 1 ]]; then
  export RUN_DIR="$BUILD/figures/$NAME"
  source "$TOP/scripts/system/common.sh"
  system_private_home
  export VELK_FIGURE_INSIDE=1 RUN_DIR
  exec "$TOP/scripts/with-secret-service" --keep-home "$0" "$@"
fi
source "$TOP/scripts/system/common.sh"
source "$TOP/scripts/system/roads.sh"
trap system_cleanup EXIT
trap 'exit 130' INT TERM
export QT_QPA_PLATFORM=offscreen
system_start_standin
system_write_settings "${FIGURE_KEEPALIVE:-5}"
socket_folder() { echo "$XDG_RUNTIME_DIR/brannor-velk"; }
