#!/usr/bin/env bash
# Another user (uid 65534 through setpriv) can neither reach an endpoint of the service nor read its
# sign-in files.   scripts/figures/other-user.sh
NAME=other-user
source "$(dirname "${BASH_SOURCE[0]}")/figure-common.sh"
start_product ProductA
wait_for 60 product_connected ProductA
hand_over "$SCHEME://signin" || true
wait_for 60 signed_in || say "(not signed in: the sign-in files are checked as far as they exist)"
as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
reached=0 read_files=0
for endpoint in "$(socket_folder)"/*; do
  if as_other /usr/bin/python3 - "$endpoint" 1 1500 <"$TOP/scripts/figures/nnping.py" >"$RUN_DIR/other.out" 2>&1; then
    say "REACHED $endpoint"
    reached=$((reached + 1))
  else
    say "refused $(basename "$endpoint"): $(head -c 120 "$RUN_DIR/other.out")"
  fi
done
say "other user lists the socket folder: $(as_other ls "$(socket_folder)" 2>&1 | head -c 150)"
# The owner itself gets an answer on the request socket: the check works.
say "owner ping: $(python3 "$TOP/scripts/figures/nnping.py" "$(socket_folder)/velk.service" 1)"
files=$(find "$XDG_DATA_HOME" -type f \( -name access.txt -o -name expiryinfo.txt \) 2>/dev/null)
for file in $files; do
  if as_other cat "$file" >/dev/null 2>&1; then
    say "READ $file"
    read_files=$((read_files + 1))
  else
    say "unreadable $(basename "$file") (mode $(stat -c %a "$file"), folder $(stat -c %a "$(dirname "$file")"))"
  fi
done
say "endpoints=$(ls "$(socket_folder)" | wc -l) reached_by_other_user=$reached files=$(echo "$files" | grep -c .) read_by_other_user=$read_files"
[[ $reached == 0 && $read_files == 0 ]]
