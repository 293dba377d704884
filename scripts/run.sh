#!/usr/bin/env bash
# The main job: builds the tray program and runs it under Wine against a demo POP3 server on
# 127.0.0.1 (on Xvfb when there is no display). Ctrl-C stops it cleanly.
set -euo pipefail
LW_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$LW_ROOT"
"$LW_ROOT/scripts/install-deps.sh"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc 2>/dev/null || echo 2)" --target Larkwhistler lw_driver -- --no-print-directory >/dev/null
echo "Built $LW_ROOT/build/windows/app/Larkwhistler.exe"

# shellcheck source=scripts/wine-env.sh
. "$LW_ROOT/scripts/wine-env.sh"
[ -n "${DISPLAY:-}" ] && export LW_KEEP_DISPLAY=1
trap wine_env_stop EXIT
wine_env_start
/usr/bin/python3 -u "$LW_ROOT/scripts/demo.py" "$LW_ROOT/build/windows/app/Larkwhistler.exe" \
  "$LW_ROOT/build/windows/tests/smoke/lw_driver.exe" "$LW_ROOT/build/demo"
