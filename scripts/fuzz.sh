#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (ASan + UBSan) and runs each one: first
# over its committed seeds (tests/fuzz/corpus/<name>/), then for SECONDS seconds of fuzzing on a
# scratch copy of them under build/fuzz/, so nothing committed changes.
#
#   scripts/fuzz.sh [SECONDS]    # default 12 s per target; e.g. scripts/fuzz.sh 600
#
# A target is any tests/fuzz/<name>_fuzz.cpp; tests/fuzz/<name>.dict, when present, is its
# dictionary. Non-zero when the build fails or any target crashes, leaks, hangs or fails a check;
# the input that did it is kept in build/fuzz/crashes/<name>/.
set -uo pipefail
LW_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$LW_ROOT"

seconds=${1:-12}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]   (seconds of fuzzing per target, default 12)" >&2
  exit 2
fi

"$LW_ROOT/scripts/install-deps.sh" || { echo "installing the dependencies failed"; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
out="$LW_ROOT/build/fuzz"
mkdir -p "$out/logs"

started=$SECONDS
echo "== fuzz: copy the sources with CP932 literals and prove them against g++"
if ! python3 "$LW_ROOT/tests/fuzz/cp932_literals.py" "$LW_ROOT" "$out/src" --work "$out/literal-check" \
     --gxx g++ --clang clang++-14; then
  echo "fuzz: the literal rewrite is not proven; nothing was built"
  exit 1
fi

echo "== fuzz: configure and build with clang++-14"
if ! cmake -S "$out/src/tests/fuzz" -B "$out/build" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE= \
       >"$out/logs/configure.log" 2>&1 ||
   ! cmake --build "$out/build" -j"$jobs" -- --no-print-directory >"$out/logs/build.log" 2>&1; then
  tail -n 40 "$out/logs/configure.log" "$out/logs/build.log" 2>/dev/null
  echo "fuzz: BUILD FAILED (logs in build/fuzz/logs/)"
  exit 1
fi
echo "   built in $((SECONDS - started)) s"

# The targets write their files under a folder of this run's own, in memory where possible.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base="$out"
export LW_FUZZ_SCRATCH="$scratch_base/lw-fuzz-scratch-$$"
trap 'rm -rf "$LW_FUZZ_SCRATCH"' EXIT
export UBSAN_OPTIONS=print_stacktrace=1

# "cov: 123 ft: 456 corp: 7/89b" of the last status line libFuzzer printed.
coverage() {
  grep -E '^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+cov: ' "$1" | tail -n 1 |
    sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [0-9]+\/[0-9]+[a-zA-Z]*).*/\1/'
}
# The value of one of libFuzzer's final "stat::" lines.
final_stat() { grep -E "^stat::$2:" "$1" | tail -n 1 | awk '{print $2}'; }

status=0
results=()
# The targets of the copy just built (a file added meanwhile waits for the next run).
for source in "$out"/src/tests/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  name=${target%_fuzz}
  exe="$out/build/$target"
  seeds="$LW_ROOT/tests/fuzz/corpus/$name"
  corpus="$out/corpus/$name"
  crashes="$out/crashes/$name"
  rm -rf "$corpus" "$crashes" && mkdir -p "$corpus" "$crashes"
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null
  args=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/")
  [ -f "$LW_ROOT/tests/fuzz/$name.dict" ] && args+=(-dict="$LW_ROOT/tests/fuzz/$name.dict")

  seed_log="$out/logs/$name-seeds.log"
  fuzz_log="$out/logs/$name-fuzz.log"
  # (a) every committed seed once, (b) fuzzing for the time asked, starting from them.
  if ! "$exe" "${args[@]}" -runs=0 "$corpus" >"$seed_log" 2>&1; then
    tail -n 30 "$seed_log"
    results+=("$name: FAILED on its committed seeds (build/fuzz/logs/$name-seeds.log, build/fuzz/crashes/$name/)")
    status=1
    continue
  fi
  seed_line="seeds $(find "$seeds" -type f 2>/dev/null | wc -l): $(coverage "$seed_log")"
  if ! "$exe" "${args[@]}" -max_total_time="$seconds" "$corpus" >"$fuzz_log" 2>&1; then
    tail -n 30 "$fuzz_log"
    results+=("$name: CRASH after $(final_stat "$fuzz_log" number_of_executed_units) runs; $seed_line; input in build/fuzz/crashes/$name/")
    status=1
    continue
  fi
  results+=("$name: $seed_line | ${seconds} s: $(final_stat "$fuzz_log" number_of_executed_units) runs, $(coverage "$fuzz_log"), $(final_stat "$fuzz_log" new_units_added) new inputs")
done

echo
echo "== fuzz: results ($((SECONDS - started)) s in all)"
printf '  %s\n' "${results[@]}"
# The last line is the verdict scripts/test.sh puts in its summary.
if [ $status -eq 0 ]; then
  echo "fuzz: ${#results[@]} targets passed (seeds and ${seconds} s each)"
else
  echo "fuzz: FAILED: $(printf '%s\n' "${results[@]}" | grep -E ': (CRASH|FAILED)' | cut -d: -f1 | paste -sd, -)"
fi
exit $status
