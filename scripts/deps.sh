#!/usr/bin/env bash
# Installs the Debian packages a make target needs, where any are missing.
#   scripts/deps.sh build   the library, spyr and the native tests
#   scripts/deps.sh test    everything `make test` runs
#   scripts/deps.sh bench   the benchmarks
set -euo pipefail

build=(cmake ninja-build g++ make libgtest-dev googletest)
test=("${build[@]}" g++-multilib qemu-user locales clang libclang-rt-14-dev valgrind)
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${build[@]}" libbenchmark-dev) ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
((${#missing[@]} == 0)) && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "deps: not a Debian system; install the equivalents of: ${missing[*]}" >&2
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "deps: missing ${missing[*]}; install them as root" >&2; exit 1; }
  sudo=(sudo)
fi
echo "deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
