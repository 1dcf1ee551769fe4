#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them side by side, each for a bounded time (seconds,
# default 60).
# Without clang or its fuzzer runtime the step is skipped, not failed. Leaks are looked for per
# input, for the whole run: a run in which libFuzzer gave up those checks fails. What the started
# machine still holds when the run ends is not a leak. Each target starts from the seeds in
# tests/fuzz/seeds/<name>, when there are any, and from the corpus of earlier runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "Fuzz step skipped: clang is not installed."
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' > "$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "Fuzz step skipped: clang has no libFuzzer runtime."
  exit 0
fi
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$(nproc)"
# The targets run side by side, as many at once as there are cores, each for its own time, so that the step takes
# about as long as one target while there are no more targets than cores. Each writes its output to its log; the
# step fails when any target fails, and shows that target's output.
jobs="$(nproc)"
targets=()
for fuzzer in "$build"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] && targets+=("$fuzzer")
done
run_target() {
  local fuzzer="$1" name corpus seeds log dirs
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  seeds="$root/tests/fuzz/seeds/${name#fuzz_}"
  log="$build/$name.log"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local rc=0
  # Corpus paths are absolute: a target may change its working directory. An input counts as hung
  # after 30 s: an image list may open its bound of 4096 files, which takes several seconds under
  # the sanitisers on a machine that runs the other targets beside it.
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 "$fuzzer" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 "${dirs[@]}" > "$log" 2>&1) || rc=$?
  echo "$rc" > "$log.rc"
}
echo "Running ${#targets[@]} fuzz targets for $seconds s each, $jobs at once"
for fuzzer in "${targets[@]}"; do
  rm -f "$build/$(basename "$fuzzer").log.rc"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$fuzzer" &
done
wait
failed=0
for fuzzer in "${targets[@]}"; do
  name="$(basename "$fuzzer")"
  log="$build/$name.log"
  rc="$(cat "$log.rc" 2>/dev/null || echo 1)"
  if [ "$rc" != 0 ]; then
    echo "---- $name failed (exit code $rc):"
    cat "$log"
    failed=1
  elif grep -q "disabled leak detection" "$log"; then
    echo "---- $name: libFuzzer stopped its per-input leak checks; the target keeps state across inputs:"
    cat "$log"
    failed=1
  else
    echo "$name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done)"
  fi
done
exit "$failed"
