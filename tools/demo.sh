#!/usr/bin/env bash
# Builds Sorvo (release) and serves its page on a freshly generated demo
# home; open the printed address in a browser. `-os windows` serves the
# simulated Windows (add `-admin` to run it as an administrator); the
# default is Linux. Further options go to sorvo.
set -euo pipefail
cd "$(dirname "$0")/.."
os=linux
admin=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    -os) os="$2"; shift 2 ;;
    -admin) admin=(--admin); shift ;;
    *) break ;;
  esac
done
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVO_TESTS=OFF >/dev/null
rm -rf build/demo-home
case "$os" in
  linux)
    cmake --build build/release --target sorvo sorvo-demohome-linux
    build/release/sorvo-demohome-linux build/demo-home --size medium >/dev/null ;;
  windows)
    cmake --build build/release --target sorvo sorvo-demohome-windows
    build/release/sorvo-demohome-windows build/demo-home "${admin[@]}" >/dev/null ;;
  *) echo "demo.sh: -os linux or -os windows" >&2; exit 2 ;;
esac
exec build/release/sorvo -os "$os" -home build/demo-home -serve "$@"
