#!/usr/bin/env bash
# The main job: builds the tray program Larkwhistler.exe (Windows, cross-built).
set -euo pipefail
LW_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$LW_ROOT"
"$LW_ROOT/scripts/install-deps.sh"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc 2>/dev/null || echo 2)" --target Larkwhistler -- --no-print-directory
echo "Built $LW_ROOT/build/windows/app/Larkwhistler.exe"
