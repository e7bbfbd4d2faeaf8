# Wine for the Windows leg: a private prefix with Mono and Gecko switched off, the wine64
# loader called directly, and a wineserver kept alive across the whole ctest run.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export WINEARCH=win64

wine_start() {
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    "$WINE64" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w
  fi
  "$WINESERVER" -p
  # Wine ends its system services (services.exe, the device hosts) when its last program ends,
  # and the next program that needs them starts them again beneath itself: under a test they
  # hold its output and its folder open after it passed, and ctest waits for the time-out. A
  # console kept waiting on a pipe for the whole run keeps them alive, started here, with
  # no output of a test's.
  local fifo="$BUILD/wine-keeper.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  "$WINE64" cmd <"$fifo" >/dev/null 2>&1 &
  WINE_KEEPER_PID=$!
  exec {WINE_KEEPER_FD}>"$fifo"
  rm -f "$fifo"
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # The network listing starts the device services on first use.
  "$WINE64" ipconfig /all </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  [[ -n "${WINE_KEEPER_FD:-}" ]] && exec {WINE_KEEPER_FD}>&-
  "$WINESERVER" -k 2>/dev/null || true
  [[ -n "${WINE_KEEPER_PID:-}" ]] && { wait "$WINE_KEEPER_PID" 2>/dev/null || true; }
  unset WINE_KEEPER_FD WINE_KEEPER_PID
}
