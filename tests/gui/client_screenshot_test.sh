#!/usr/bin/env bash
# The real client against the stand-in service on an Xvfb display with a tray: against a
# grab taken before the start, only the 400 x 270 window centred on the screen and the tray's
# strip at the top differ, and the tray icon docked. Run under run_under_xvfb:
#   client_screenshot_test.sh CLIENT STUB_SERVICE GRAB SEED OUT_PNG
set -euo pipefail
client=$1 stub=$2 grab=$3 seed=$4 shot=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/trelvio-shot.XXXXXX")
cleanup() {
  [[ -n "${client_pid:-}" ]] && kill "$client_pid" 2>/dev/null || true
  [[ -n "${stub_pid:-}" ]] && kill "$stub_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/client_home.sh"
enter_client_home "$work"

start_stub_service "$stub" "$seed" "$work/stub.log" || { echo "FAIL: the stand-in service did not start" >&2; exit 1; }

"$grab" "$work/before.png" >/dev/null
"$client" &
client_pid=$!
for _ in $(seq 1 200); do
  xwininfo -name Trelvio 2>/dev/null | grep -q IsViewable && break
  sleep 0.1
done
sleep 1
# The tray icon docked: trayer's panel, 2 pixels wide while empty, grew by its width.
panel=$(xwininfo -root -tree | grep '("panel" "trayer")' | grep -oE '[0-9]+x[0-9]+\+' | head -1)
width=${panel%%x*}
[[ -n "$width" && "$width" -gt 2 ]] || { echo "no tray icon docked (panel $panel)" >&2; exit 1; }
echo "tray panel ${panel%+}"
"$grab" "$shot" --compare "$work/before.png" --window 400 270 --skip-top 24
kill -TERM "$client_pid"
wait "$client_pid"
client_pid=
grep -q "UI exit!" "$work/home/AppData/Roaming/Trelvio/log/"*.log
