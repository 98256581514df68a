#!/usr/bin/env bash
# Builds Sorvo (release) and serves its page on a freshly generated demo
# Linux home; open the printed address in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVO_TESTS=OFF >/dev/null
cmake --build build/release --target sorvo sorvo-demohome-linux
rm -rf build/demo-home
build/release/sorvo-demohome-linux build/demo-home --size medium >/dev/null
exec build/release/sorvo -os linux -home build/demo-home -serve "$@"
