#!/usr/bin/env bash
# Runs the client of a built tree against a running stand-in service, in the demo home the
# caller exported. With HEADLESS=1 (on a display of our own) it waits for the main window,
# saves a screenshot to SHOT, prints its path and ends the client through its orderly exit;
# otherwise the client runs until the user quits it.
set -euo pipefail
client="$1"
if [[ "${HEADLESS:-0}" != 1 ]]; then
  exec "$client"
fi
"$client" &
client_pid=$!
for _ in $(seq 1 200); do
  if xwininfo -name Trelvio 2>/dev/null | grep -q "IsViewable"; then break; fi
  kill -0 "$client_pid" 2>/dev/null || { echo "run: the client ended before its window showed" >&2; exit 1; }
  sleep 0.1
done
xwininfo -name Trelvio 2>/dev/null | grep -q "IsViewable" || { echo "run: no window within 20 s" >&2; kill -TERM "$client_pid"; exit 1; }
sleep 1  # let the window and the tray icon paint
"$GRAB" "$SHOT"
kill -TERM "$client_pid"
wait "$client_pid"
