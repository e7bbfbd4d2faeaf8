#!/usr/bin/env bash
# The guided tour of the client on a display of our own, against a running stand-in
# service, in the demo home the caller exported:
#   run_tour.sh TOUR SCREEN_GRAB SHOT_FOLDER REPORT_FOLDER
# The tour prints each screenshot's path with its caption; once the client has ended
# through its orderly exit, a last screenshot shows the screen without window and tray icon.
set -euo pipefail
tour="$1" grab="$2" shots="$3" reports="$4"
if ! "$tour" "$shots" "$reports"; then
  echo "run: the tour did not see every step through; the screen then: $shots/failed.png" >&2
  exit 1
fi
sleep 0.5  # let the tray let go of the icon
"$grab" "$shots/14-after-exit.png" >/dev/null
echo "$shots/14-after-exit.png  after the orderly exit: no window, no tray icon"
