#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitisers on) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Test
cmake --build "$root/build/test"
cd "$root/build/test"
# ENGINE_TEST_BUSY=N (never set by CI) runs the tests beside N busy processes, as a small or
# shared machine would; the tests must pass all the same.
busy_pids=()
if [ "${ENGINE_TEST_BUSY:-0}" -gt 0 ]; then
  for _ in $(seq "$ENGINE_TEST_BUSY"); do
    (while :; do :; done) &
    busy_pids+=("$!")
  done
  trap 'kill "${busy_pids[@]}" 2>/dev/null || true' EXIT
  echo "Running the tests beside $ENGINE_TEST_BUSY busy processes (load $(cut -d" " -f1-3 /proc/loadavg))"
fi
ctest --output-on-failure -j "$(nproc)"
if [ "${#busy_pids[@]}" -gt 0 ]; then
  echo "Load at the end of the tests: $(cut -d" " -f1-3 /proc/loadavg)"
  kill "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
fi
# Fuzz step: every fuzz target runs for a bounded time (ENGINE_FUZZ_SECONDS, default 60; 0 skips
# the step). Without clang and its libFuzzer runtime the step is skipped, never failed.
fuzz_seconds="${ENGINE_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" != 0 ]; then
  bash "$root/tests/fuzz/run.sh" "$fuzz_seconds"
fi
