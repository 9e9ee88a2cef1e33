#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format valgrind
  g++-mingw-w64-x86-64 wine wine64
  qt6-base-dev xvfb xdotool imagemagick x11-apps fonts-ipafont-gothic xdg-utils
  iproute2 busybox tshark libcap2-bin procps psmisc locales dnsmasq-base isc-dhcp-relay
  dpkg-dev fakeroot lintian desktop-file-utils appstream zip unzip file
  # Only read in the install test, which checks the package's firewall files with them: ufw is
  # installed disabled and stays so, and firewalld's library comes without its daemon.
  ufw python3-firewall
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/setup.sh: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
