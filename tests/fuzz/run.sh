#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time (seconds, default 60).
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
for fuzzer in "$build"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  seeds="$root/tests/fuzz/seeds/${name#fuzz_}"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  log="$build/$name.log"
  echo "Running $name for $seconds s"
  # Corpus paths are absolute: a target may change its working directory.
  if ! (cd "$build" && ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 "$fuzzer" -max_total_time="$seconds" \
          -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "${dirs[@]}" 2>&1 | tee "$log"; exit "${PIPESTATUS[0]}"); then
    exit 1
  fi
  if grep -q "disabled leak detection" "$log"; then
    echo "$name: libFuzzer stopped its per-input leak checks; the target keeps state across inputs."
    exit 1
  fi
done
