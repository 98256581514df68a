#!/usr/bin/env bash
# Builds Sorvo (release) and serves its page on a demo home; open the printed
# address in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVO_TESTS=OFF >/dev/null
cmake --build build/release --target sorvo
# FIXME: the demo home gains realistic junk with the Linux rule set's generator.
mkdir -p build/demo-home
exec build/release/sorvo -os linux -home build/demo-home -serve "$@"
