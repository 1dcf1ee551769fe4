#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitisers on) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Test
cmake --build "$root/build/test"
cd "$root/build/test"
ctest --output-on-failure -j "$(nproc)"
# Fuzz step: every fuzz target runs for a bounded time (ENGINE_FUZZ_SECONDS, default 60; 0 skips
# the step). Without clang and its libFuzzer runtime the step is skipped, never failed.
fuzz_seconds="${ENGINE_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" != 0 ]; then
  bash "$root/tests/fuzz/run.sh" "$fuzz_seconds"
fi
