#!/usr/bin/env bash
# Installs the Debian packages that Tarnwick needs, where they are missing:
#   install_dependencies.sh build   what building the tool needs
#   install_dependencies.sh         all that the tests and benchmarks need too
set -euo pipefail

packages=(cmake g++)
if [ "${1:-all}" != build ]; then
  packages+=(googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
             clang libclang-rt-14-dev ffmpeg mkvtoolnix mediainfo
             gstreamer1.0-tools gstreamer1.0-plugins-good mplayer
             fuse3 python3-fusepy strace bindfs gddrescue man-db groff-base
             g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
             dpkg-dev unzip lintian)
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_options=()

# Installs those of the given packages that are missing. A package installed for two
# architectures (wine32 brings i386 copies of some) is named with the machine's own to be found.
install_missing() {
  local native missing=() package
  native=$(dpkg --print-architecture)
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || dpkg -s "$package:$native" >/dev/null 2>&1 ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  apt_get update -qq
  apt_get install -y -qq "${apt_options[@]}" "${missing[@]}"
}

# Runs apt-get, waiting while another package install holds the package system's lock (the
# system's automatic updates on a freshly booted machine) instead of failing at once; says so
# once, and gives up after half an hour.
apt_get() {
  local output waited=0
  until output=$(DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "$@" 2>&1); do
    if ! grep -q 'Could not get lock\|Unable to acquire the dpkg frontend lock\|Unable to lock' \
           <<<"$output" || [ "$waited" -ge 1800 ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ "$waited" -eq 0 ] &&
      echo "Waiting for another package install to finish (it holds the package lock)..."
    sleep 5
    waited=$((waited + 5))
  done
}

install_missing "${packages[@]}"

# Where the kernel refuses 32-bit x86 programs, the Windows tests run them through qemu-i386,
# with wine's 64-bit server (tests/windows/machine_runs_32bit.cmake says which way they ran).
# Without qemu-user's recommended qemu-user-binfmt, which would hand every 32-bit program on the
# machine to qemu: the tests register it for their own programs only.
if [ "${1:-all}" != build ] &&
   { [ "${TARNWICK_ASSUME_NO_32BIT:-}" = 1 ] || ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; }; then
  apt_options=(--no-install-recommends)
  install_missing qemu-user wine64
fi
