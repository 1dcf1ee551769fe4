#!/usr/bin/env bash
# Installs what is missing, builds the run build and starts the engine on the shipped project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF
cmake --build "$root/build/run" --target OrmelisPlayer
cd "$root/project/engine/projects/default"
exec "$root/build/run/bin/OrmelisPlayer"
