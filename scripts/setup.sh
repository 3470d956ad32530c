#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks, the fuzzers and the
# Debian packaging need (dpkg-buildflags of dpkg-dev gives the hardening flags; CPack reads the
# type of the installed files through `file`; lintian checks the packages, Doxygen and Graphviz
# make the API reference and the architecture's pictures, scdoc the man pages; CLI11 is for the
# command-line program), and a locale with a decimal comma for the tests that check text does not
# follow the process locale.
# Safe to run again: only what is missing is installed. Works as root or via sudo.
set -euo pipefail

PACKAGES=(
  build-essential dpkg-dev cmake ninja-build pkg-config git python3 ca-certificates tzdata
  clang libclang-rt-14-dev
  libxml2-dev libcurl4-openssl-dev zlib1g-dev libssl-dev uuid-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libpugixml-dev
  qt6-base-dev fonts-dejavu-core
  openssl zip unzip libcli11-dev
  file locales
  lintian doxygen graphviz scdoc
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
else
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
