#!/usr/bin/env bash
# Installs the Debian packages a make target needs, where any are missing.
#   scripts/deps.sh build   the library, spyr and the native tests
#   scripts/deps.sh test    everything `make test` runs
#   scripts/deps.sh style   make format and make lint
#   scripts/deps.sh web     the coil designer page (make web, make serve)
#   scripts/deps.sh bench   the benchmarks
#   scripts/deps.sh deb     the Debian package (make deb), with the page
#   scripts/deps.sh blender the Blender add-on's zip (make blender)
#   scripts/deps.sh macos   the Mac's libSpyr.dylib (make macos) and its emulator test
#   scripts/deps.sh windows the Windows DLLs (make windows) and their tests under Wine
set -euo pipefail

# nlohmann-json3-dev: the host side's JSON (header-only; the page's
# WebAssembly build compiles it too).
build=(cmake ninja-build g++ make libgtest-dev googletest nlohmann-json3-dev)
# The house style of the C and C++ sources (make format) and their checks
# (make lint, which reads the fuzzers as clang compiles them).
format=(clang-format clang-tidy clang git)
web=(emscripten chromium)
# The package's build with Debian's tools, and lintian.
deb=(build-essential debhelper dpkg-dev lintian git)
# What the tests of the installed files use: man and mandoc's checker, the
# completion, pkg-config, Python (the Python host, the JSON and the links
# read back) and admesh (the STL read back).
package_tests=(man-db mandoc bash-completion pkgconf python3 admesh)
# The Mac's dylib: Debian's clang and LLVM tools, lld-13's i386 Mach-O
# linker (ld64.lld.darwinold-13) and lld's current one for x86_64 and arm64;
# the emulator that loads it.
macos=(clang llvm llvm-14 lld-13 lld-14 python3 python3-unicorn)
# Windows: Debian's mingw-w64 (i686 and x86_64), and Wine to run what it
# builds, 64-bit and 32-bit (wine32 is an i386 package: the i386
# architecture is added first).
windows=(cmake ninja-build mingw-w64 wine wine64 wine32:i386 python3)
# lib3mf-dev: the 3MF writer's packages read back by a reader we did not
# write (linked into the tests only).
test=("${build[@]}" "${format[@]}" "${web[@]}" "${deb[@]}" "${package_tests[@]}" "${macos[@]}" "${windows[@]}" g++-multilib qemu-user
      locales clang libclang-rt-14-dev valgrind python3 blender prusa-slicer admesh lib3mf-dev)
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  style) wanted=("${format[@]}") ;;
  web) wanted=("${build[@]}" "${web[@]}") ;;
  deb) wanted=("${build[@]}" "${web[@]}" "${deb[@]}") ;;
  bench) wanted=("${build[@]}" libbenchmark-dev) ;;
  blender) wanted=("${build[@]}" python3) ;;
  macos) wanted=("${macos[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  *) echo "usage: $0 build|test|style|web|deb|bench|blender|macos|windows" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
# node and npm may come from elsewhere than Debian; Debian's serve where none is.
if [ "${1:-build}" = test ] || [ "${1:-build}" = web ] || [ "${1:-build}" = deb ]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi

if ! command -v apt-get >/dev/null 2>&1; then
  ((${#missing[@]} == 0)) || echo "deps: not a Debian system; install the equivalents of: ${missing[*]}" >&2
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
apt_install() {
  if [ "${#sudo[@]}" -gt 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "deps: missing $*; install them as root" >&2
    exit 1
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "$@"
}
if ((${#missing[@]} > 0)); then
  echo "deps: installing ${missing[*]}"
  # A package of another architecture (wine32:i386) needs it known to dpkg;
  # apt_install's update then fetches its lists.
  for pkg in "${missing[@]}"; do
    case "$pkg" in
      *:i386)
        dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
        ;;
    esac
  done
  apt_install "${missing[@]}"
fi

# Where the kernel runs 32-bit x86 programs itself, the 32-bit tests run
# natively, Valgrind's memcheck among them, and memcheck needs the 32-bit C
# library's symbols to start. (Elsewhere the tests run under qemu-i386 and
# memcheck is not run on them.)
if [ "${1:-build}" = test ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  echo 'int main(void) { return 0; }' > "$probe/probe.c"
  if gcc -m32 "$probe/probe.c" -o "$probe/probe" 2>/dev/null && "$probe/probe" 2>/dev/null; then
    if ! installed libc6-dbg:i386; then
      echo "deps: this kernel runs 32-bit programs; installing libc6-dbg:i386 for the 32-bit memcheck"
      dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
      apt_install libc6-dbg:i386
    fi
  fi
fi
