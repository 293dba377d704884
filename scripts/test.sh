#!/usr/bin/env bash
# Runs every test: the native build (AddressSanitizer, UBSan) and the Windows build under Wine.
set -uo pipefail
LW_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$LW_ROOT"

"$LW_ROOT/scripts/install-deps.sh" || { echo "installing the dependencies failed"; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
status=0
summary=()

run_preset() {
  local preset=$1 log="$LW_ROOT/build/ctest-$1.log"
  echo "== $preset: configure and build"
  if ! cmake --preset "$preset" -DLW_WERROR=ON >/dev/null ||
     ! cmake --build --preset "$preset" -j"$jobs" -- --no-print-directory >"$LW_ROOT/build/build-$preset.log" 2>&1; then
    tail -n 40 "$LW_ROOT/build/build-$preset.log" 2>/dev/null
    summary+=("$preset: BUILD FAILED")
    status=1
    return
  fi
  echo "== $preset: tests"
  ctest --preset "$preset" -j"$jobs" --timeout 900 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  [ "$rc" -eq 0 ] || status=1
}

mkdir -p build
run_preset native

# The fuzz targets (clang, ASan + UBSan): their seeds, then a short run of each.
echo "== fuzz"
"$LW_ROOT/scripts/fuzz.sh" 12 2>&1 | tee "$LW_ROOT/build/fuzz.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fuzz_verdict=$(grep -E '^fuzz: ' "$LW_ROOT/build/fuzz.log" | tail -n 1)
summary+=("${fuzz_verdict:-fuzz: FAILED before any result}")

# shellcheck source=scripts/wine-env.sh
. "$LW_ROOT/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start
run_preset windows

# The GUI tests save BMP screenshots; add PNGs beside them for viewing.
for bmp in "$LW_ROOT"/build/screenshots/*.bmp; do
  [ -e "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" 2>/dev/null
done

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
exit $status
