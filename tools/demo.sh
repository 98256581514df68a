#!/usr/bin/env bash
# Builds Sorvo (release) and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVO_TESTS=OFF >/dev/null
cmake --build build/release --target sorvo
exec build/release/sorvo -version "$@"
