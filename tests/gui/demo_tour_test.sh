#!/usr/bin/env bash
# The guided tour against the stand-in service on an Xvfb display with a tray: it reports
# every step with its screenshot, makes the fault report's archive, and the service saw the
# profile written, the login and the logout; the client ended through its orderly exit.
# Run under run_under_xvfb:
#   demo_tour_test.sh TOUR STUB_SERVICE SEED SHOT_FOLDER
set -euo pipefail
tour=$1 stub=$2 seed=$3 shots=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/trelvio-tour.XXXXXX")
cleanup() {
  [[ -n "${stub_pid:-}" ]] && kill "$stub_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/client_home.sh"
enter_client_home "$work"
rm -rf "$shots"

start_stub_service "$stub" "$seed" "$work/stub.log" || { echo "FAIL: the stand-in service did not start" >&2; exit 1; }

"$tour" "$shots" "$work/reports" | tee "$work/tour.out"

fail() { echo "FAIL: $*" >&2; exit 1; }
for step in 01-main-window 02-connection-list 03-profile-editor 04-profile-saved 05-login 06-connected \
    07-tray-menu-connected 08-disconnected 09-tray-menu 10-fault-report 11-archive-path 12-archive-made 13-exit; do
  grep -q "^$shots/$step.png  ." "$work/tour.out" || fail "no step $step"
  [[ "$(head -c 4 "$shots/$step.png" | od -An -c | tr -d ' ')" == "211PNG" ]] || fail "$step.png is no PNG"
done
archive=$(sed -n 's/^fault report archive: \(.*\) ([0-9]* bytes)$/\1/p' "$work/tour.out")
[[ "$archive" == "$work/reports/"*.zip && -s "$archive" ]] || fail "no archive ($archive)"
# The profile written, the login and the logout, as the service received them.
grep -q "recv request module 9 code 0x5 " "$work/stub.log" || fail "the profile was not written"
grep -q "recv request module 3 code 0x5 " "$work/stub.log" || fail "no login"
grep -q "recv request module 3 code 0x8 " "$work/stub.log" || fail "no logout"
grep -q "UI exit!" "$work/home/AppData/Roaming/Trelvio/log/"*.log || fail "no orderly exit"
