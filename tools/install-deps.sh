#!/usr/bin/env bash
# Installs, on Debian, whatever the build and the tests need and is missing
# (the sanitizer runtimes come with g++). `install-deps.sh fuzz` adds clang
# and its runtime libraries with libFuzzer, for tools/fuzz.sh.
set -euo pipefail
packages=(g++ cmake ninja-build libgtest-dev liblapack-dev libblas-dev)
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
