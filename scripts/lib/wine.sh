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
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  "$WINESERVER" -k 2>/dev/null || true
}
