#!/bin/sh
# Fills a throwaway home and temporary folder with the junk Sorvo cleans on a
# real Linux desktop, beside files it must never touch, so that
#   HOME=DIR/home TMPDIR=DIR/tmp sorvo -serve
# has something to offer. Run it as the user who will run Sorvo: what it
# makes is that user's own.
#
#   tools/real_linux_home.sh HOME TMPDIR
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 HOME TMPDIR" >&2
  exit 2
fi
home=$1
tmp=$2
mkdir -p "$home" "$tmp"

# bytes FILE COUNT: a file of COUNT KiB of data.
bytes() {
  mkdir -p "$(dirname "$1")"
  head -c "$(($2 * 1024))" /dev/zero | tr '\0' 'x' >"$1"
}

# Junk: an application cache, thumbnails, and a developer cache.
bytes "$home/.cache/sorvo-demo-app/blob.bin" 64
bytes "$home/.cache/thumbnails/normal/0a1b2c.png" 16
bytes "$home/.cache/pip/http/wheel.bin" 32

# An autostart entry whose program is gone, and one whose program is there.
mkdir -p "$home/.config/autostart"
printf '[Desktop Entry]\nType=Application\nName=Gone Helper\nExec=/opt/sorvo-demo-gone/helper --tray\n' \
  >"$home/.config/autostart/gone-helper.desktop"
printf '[Desktop Entry]\nType=Application\nName=Shell\nExec=/bin/sh -c true\n' \
  >"$home/.config/autostart/shell.desktop"

# A link in ~/.local/bin to a program that was removed, one to a program
# that is there.
mkdir -p "$home/.local/bin"
ln -sf "$home/.local/lib/sorvo-demo-removed/tool" "$home/.local/bin/removed-tool"
ln -sf /bin/sh "$home/.local/bin/my-sh"

# Old temporary files (untouched for ten days) and a fresh one.
bytes "$tmp/sorvo-demo-old.part" 24
mkdir -p "$tmp/sorvo-demo-build"
bytes "$tmp/sorvo-demo-build/obj.o" 40
touch -h -d '10 days ago' "$tmp/sorvo-demo-old.part" "$tmp/sorvo-demo-build/obj.o" "$tmp/sorvo-demo-build"
bytes "$tmp/sorvo-demo-fresh.part" 8

# The user's own: never offered.
bytes "$home/Documents/thesis.odt" 48
bytes "$home/.ssh/id_ed25519" 1
printf 'alias ll="ls -l"\n' >"$home/.bashrc"
mkdir -p "$home/.local/share/keyrings"
bytes "$home/.local/share/keyrings/login.keyring" 4
