#!/usr/bin/env bash
# Installs, on Debian, whatever the build and the tests need and is missing
# (the sanitizer runtimes of the CI's second test build come with g++).
#   --plot      also what tools/plot needs (python3-matplotlib; python3-pil for its
#               GIF movies of runs with time steps)
#   --import    also what tools/ormavel-import needs (python3-meshio, which reads
#               Gmsh files of both formats, and python3-numpy)
#   --paraview  also what tools/check-vtk.sh needs (paraview with pvpython)
#   --fuzz      also what tools/fuzz.sh needs (clang, its runtime libraries with libFuzzer, its OpenMP)
#   --python    also what the Python module and its tests need (pybind11-dev, python3-dev, python3-numpy,
#               python3-pytest)
set -euo pipefail
packages=(g++ cmake ninja-build libgtest-dev liblapack-dev libblas-dev libbenchmark-dev)
for arg in "$@"; do
  case "$arg" in
    --plot) packages+=(python3-matplotlib python3-pil) ;;
    --import) packages+=(python3-meshio python3-numpy) ;;
    --paraview) packages+=(paraview python3-paraview) ;;
    --fuzz) packages+=(clang libclang-rt-dev libomp-dev) ;;
    --python) packages+=(pybind11-dev python3-dev python3-numpy python3-pytest) ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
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
