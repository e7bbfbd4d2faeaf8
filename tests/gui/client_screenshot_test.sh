#!/usr/bin/env bash
# The real client against the stand-in service on an Xvfb display with a tray: against a
# grab taken before the start, only the 400 x 270 window centred on the screen and the tray's
# strip at the top differ, and the tray icon was docked. Run under run_under_xvfb:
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
mkdir -p "$work/home" "$work/tmp" "$work/runtime" "$work/locks" "$work/work"
chmod 700 "$work/runtime"
export TRELVIO_PROFILE_ROOT="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" TRELVIO_LOCK_DIR="$work/locks"
cd "$work/work"

# The client's fixed ports: one holder at a time across the build trees.
exec {lock_fd}>/tmp/trelvio-fixed-ports.lock
flock "$lock_fd"

"$stub" --script "$seed" >"$work/stub.log" 2>&1 </dev/null &
stub_pid=$!
for _ in $(seq 1 50); do grep -q "^core-port" "$work/stub.log" && break; sleep 0.1; done

"$grab" "$work/before.png" >/dev/null
"$client" &
client_pid=$!
for _ in $(seq 1 200); do
  xwininfo -name Trelvio 2>/dev/null | grep -q IsViewable && break
  sleep 0.1
done
sleep 1
# The tray icon is a window docked inside trayer's (a child with a non-empty size).
tray=$(xwininfo -root -tree | grep -i "trayer" | head -1 | awk '{print $1}')
[[ -n "$tray" ]] || { echo "no tray window" >&2; exit 1; }
xwininfo -id "$tray" -tree | grep -E "[0-9]+x[0-9]+\+" | grep -vq " 1x1+" || { echo "no docked icon" >&2; exit 1; }
"$grab" "$shot" --compare "$work/before.png" --window 400 270 --skip-top 24
kill -TERM "$client_pid"
wait "$client_pid"
client_pid=
grep -q "UI exit!" "$work/home/AppData/Roaming/Trelvio/log/"*.log
