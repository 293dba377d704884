# Sourced by the scripts: a private Wine prefix under build/ with its own Xvfb display
# and a persistent wineserver, so Windows executables run quietly and quickly.
# Provides wine_env_start and wine_env_stop.

LW_ROOT=${LW_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX="$LW_ROOT/build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
LW_XVFB_PID=""

lw_free_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"
      return
    fi
  done
  return 1
}

wine_env_start() {
  # The display must exist before the first Wine process of the prefix starts. It is as large
  # as a common desktop screen, so the windows fit at 144 DPI too.
  if [ -z "${LW_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    local n
    n=$(lw_free_display)
    # Sessions of their own: a Ctrl-C in the terminal must not end the display or the server.
    setsid Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    LW_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
  fi
  wineserver -k >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    # The caption buttons' glyphs come from Marlett, which this Wine does not find by itself.
    [ -f /usr/share/wine/fonts/marlett.ttf ] && cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    lw_wine_registry
  fi
  # A wineserver of our own keeps Wine's helpers from holding CTest's output pipe.
  setsid wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

lw_wine_registry() {
  local reg="$WINEPREFIX/lw-settings.reg"
  # Without a window manager every hide waits 2 s unless Wine manages no windows.
  # Japanese dialog fonts map onto VL Gothic. The file must be UTF-16LE with a BOM.
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"ＭＳ Ｐゴシック"="VL PGothic"\r\n"ＭＳ ゴシック"="VL Gothic"\r\n"MS UI Gothic"="VL PGothic"\r\n'
    printf '"ＭＳ Ｐ明朝"="VL PGothic"\r\n"ＭＳ 明朝"="VL Gothic"\r\n"MS Shell Dlg"="VL PGothic"\r\n"MS Shell Dlg 2"="VL PGothic"\r\n\r\n'
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  wine regedit /S "$reg" </dev/null >/dev/null 2>&1 || true
  wineserver -w
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$LW_XVFB_PID" ]; then
    kill "$LW_XVFB_PID" 2>/dev/null || true
    wait "$LW_XVFB_PID" 2>/dev/null || true
    LW_XVFB_PID=""
  fi
}
