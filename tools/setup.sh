#!/usr/bin/env bash
# Installs the system packages that building and testing Sorvo need.
# On Debian as root it installs what is missing; otherwise it prints the one
# command to run and stops.
set -euo pipefail

debian_packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev
  libmicrohttpd-dev libcpp-httplib-dev nlohmann-json3-dev libre2-dev libexpat1-dev libssl-dev libpng-dev libcurl4-openssl-dev
  clang-19 libclang-rt-19-dev
  chromium fonts-noto-cjk
  fonttools python3-brotli
)
# Node.js may come from Debian or from elsewhere (whose nodejs package already
# carries npm and conflicts with Debian's npm): ask for it only when missing.
command -v node >/dev/null && command -v npm >/dev/null || debian_packages+=(nodejs npm)
brew_packages=(cmake ninja pkg-config googletest libmicrohttpd cpp-httplib nlohmann-json re2 openssl@3 libpng node fonttools)

if [[ "$(uname -s)" == "Darwin" ]]; then
  echo "Install the build tools with Homebrew, then run this again:"
  echo "  brew install ${brew_packages[*]}"
  exit 1
fi

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
fi
