# Thin wrapper over the CMake presets. `make` builds everything and runs the
# main job; `make check` is the fast loop; `make test` builds and runs every
# test suite.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The suites share build steps and the locale; one target at a time.
.NOTPARALLEL:

.PHONY: all build check deps deps-test deps-web deps-deb deps-macos deps-windows test test-native test-i386 test-sanitize test-tsan \
	test-web test-blender test-install test-package test-macos test-windows fuzz bench bench-blender locale gallery web serve blender install deb \
	clean format format-check lint macos windows golden

# The main job: a coil from the built-in defaults, as a mesh and a picture.
all: build
	mkdir -p out
	./build/spyr --info -o out/coil.obj -o out/coil.stl -o out/coil.svg

# Missing Debian packages are installed first (as root, or through sudo).
deps:
	./scripts/deps.sh build

deps-test:
	./scripts/deps.sh test

deps-web:
	./scripts/deps.sh web

deps-deb:
	./scripts/deps.sh deb

deps-macos:
	./scripts/deps.sh macos

deps-windows:
	./scripts/deps.sh windows

build: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

# The fast loop: the native build and its tests labelled fast (ctest -L
# fast). No package installs, browser, Blender, emulator, fuzzer or slicer;
# the build's tools must be there already (scripts/deps.sh build).
check:
	@test -f build/build.ninja || cmake --preset native
	cmake --build --preset native -j $(JOBS)
	ctest --preset native -L fast -j $(JOBS)

test: deps-test
	$(MAKE) format-check lint test-native test-i386 test-macos test-windows test-sanitize test-tsan test-web test-blender test-install test-package fuzz

test-native: build locale
	ctest --preset native -j $(JOBS)

# 32-bit x86 with SSE2 arithmetic; needs g++-multilib (and qemu-user where
# the kernel cannot run 32-bit programs). The configure step says which.
test-i386: locale
	cmake --preset linux-i386
	cmake --build --preset linux-i386 -j $(JOBS)
	@grep -q '^CMAKE_CROSSCOMPILING_EMULATOR:STRING=.*qemu' build-i386/CMakeCache.txt \
	  && echo "32-bit tests: under qemu-i386 (this kernel does not run 32-bit programs)" \
	  || echo "32-bit tests: native (this kernel runs 32-bit programs)"
	ctest --preset linux-i386 -j $(JOBS)

# The Mac's plug-in, built here without a Mac SDK (macos/build.py says how):
# build-macos/libSpyr.dylib, install name @rpath/libSpyr.dylib.
macos: deps-macos
	python3 macos/build.py build-macos

# The dylib loaded as dyld would load it, in an emulator, its records held
# against the 32-bit Linux build's. Debian's python3, which has unicorn.
test-macos: macos locale
	cmake --preset linux-i386
	cmake --build --preset linux-i386 -j $(JOBS) --target Spyr spyr_record_dump spyr_maths
	/usr/bin/python3 tests/macos/test_dylib.py build-macos build-i386

# libSpyr.dll for 32-bit and 64-bit Windows, built with Debian's mingw-w64
# into build-windows/i686 and build-windows/x86_64, each with the test host
# that loads it under Wine; libSpyrMesh.dll and spyr.exe in build-windows/host
# (64-bit) and build-windows/host-i686 (32-bit);
# the zip for Windows, build-windows/spyr-windows.zip, with the designer page
# when make web has built it.
windows: deps-windows
	cmake --preset windows-i686
	cmake --build --preset windows-i686 -j $(JOBS)
	cmake --preset windows-x86_64
	cmake --build --preset windows-x86_64 -j $(JOBS)
	cmake --preset windows-host
	cmake --build --preset windows-host -j $(JOBS)
	cmake --preset windows-host-i686
	cmake --build --preset windows-host-i686 -j $(JOBS)
	python3 windows/package.py build-windows build-web/spyr-designer.html build-windows/spyr-windows.zip

# The DLLs loaded by a Windows host under Wine (prefix in build-windows/wine),
# their records held against the 32-bit Linux build's and the native one's;
# libSpyrMesh.dll's answers against the native libSpyrMesh.so's.
test-windows: windows build locale
	cmake --preset linux-i386
	cmake --build --preset linux-i386 -j $(JOBS) --target Spyr spyr_record_dump
	python3 tests/windows/test_wine.py build-windows build-i386 build

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: locale
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The threaded tests (Threads.*) under ThreadSanitizer, plug-in included.
# Debian 12's ThreadSanitizer stops at start ("unexpected memory mapping")
# on kernels that randomise mmap with more bits than it knows
# (vm.mmap_rnd_bits above 28); without the randomisation it starts on any
# kernel. setarch -R turns it off for the build, whose test discovery runs
# the program, and for the run; where the kernel or a container refuses
# that, both run as they are.
TSAN_NO_ASLR = $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
test-tsan:
	cmake --preset tsan
	$(TSAN_NO_ASLR) cmake --build --preset tsan -j $(JOBS)
	$(TSAN_NO_ASLR) ctest --preset tsan -j $(JOBS)

# The coil designer page in headless Chromium, against the native spyr: the
# test build, with its hooks, and the shipped page, without.
test-web: build web locale
	cd web && SPYR_PROGRAM=$(CURDIR)/build/spyr SPYR_DESIGNER=$(CURDIR)/build-web/spyr-designer-test.html \
	  SPYR_SHIPPED_DESIGNER=$(CURDIR)/build-web/spyr-designer.html node --test tests/

# cmake --install into a staging prefix, moved, then spyr run from there.
test-install: build
	./tests/package/test-install.sh build

# The Debian packages installed, used as a person and a host developer would,
# and removed. Needs root or sudo; skipped without either, except under CI.
test-package: deb
	./tests/package/test-package.sh build-deb

# Installs spyr, the plug-in, libSpyrMesh, the headers, the man page, the
# completion, the CMake and pkg-config files, the README and host.md (and the
# designer page, if make web built it) under PREFIX; DESTDIR is honoured.
PREFIX ?= /usr/local
install: deps
	cmake --preset native -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset native -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build

# The Debian packages, with Debian's own tools, in build-deb/; lintian judges.
deb: deps-deb web
	./scripts/build-deb.sh

# The Blender add-on as a zip to install in Blender (Preferences > Add-ons >
# Install), with the plug-in and libSpyrMesh built here (Linux x86-64), and
# the 64-bit Windows DLLs that the Wine tests load when `make windows` has
# built them (make test builds them first).
WINDOWS_ADDON_LIBS = $(wildcard build-windows/x86_64/libSpyr.dll build-windows/host/capi/libSpyrMesh.dll)
blender: build
	./scripts/deps.sh blender
	python3 blender/package.py build/spyr-blender.zip build/libSpyr.so build/capi/libSpyrMesh.so \
	  $(if $(word 2,$(WINDOWS_ADDON_LIBS)),build-windows/x86_64/libSpyr.dll build-windows/host/capi/libSpyrMesh.dll)

# The add-on's host layer in plain Python, then the add-on in Debian's
# Blender, headless, installed from the zip, against spyr; renders
# build/blender/blender.png.
test-blender: blender locale
	./blender/tests/run.sh build build/spyr-blender.zip build/blender

# The coil designer: one self-contained HTML file, build-web/spyr-designer.html;
# beside it the test build, which hands the tests its state.
web: deps-web web/node_modules/.package-lock.json
	cmake --preset web
	cmake --build --preset web -j $(JOBS)
	node web/build.mjs build-web/web/spyr-module.mjs build-web/spyr-designer.html
	node web/build.mjs build-web/web/spyr-module-test.mjs build-web/spyr-designer-test.html --test-hooks

# The page's scripts from npm, exactly as package-lock.json pins them.
web/node_modules/.package-lock.json: web/package-lock.json
	cd web && npm ci --no-audit --no-fund

# Serves it on 127.0.0.1 (PORT, default 8080) and prints the address.
serve: web
	node web/serve.mjs build-web/spyr-designer.html $(or $(PORT),8080)

# Every fuzzer for FUZZ_SECONDS each (default 60), after replaying the
# committed corpus and regression inputs.
fuzz:
	JOBS=$(JOBS) ./fuzz/run.sh

# Benchmarks with their floors and the ratio table (needs libbenchmark-dev).
bench:
	./scripts/deps.sh bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./build-bench/bench/spyr_bench

# What an animated coil costs a frame in Blender, at each resolution.
bench-blender: blender
	./blender/bench/run.sh build/spyr-blender.zip

# The comma-locale tests need de_DE.UTF-8, the locale-proof ones ps_AF.UTF-8
# too (a two-byte decimal mark); generate them where we may.
locale:
	@locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$' || \
	  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || \
	  echo "note: could not generate de_DE.UTF-8; the comma-locale test will be skipped"
	@locale -a 2>/dev/null | grep -qi '^ps_AF\.utf-\?8$$' || \
	  localedef -i ps_AF -f UTF-8 ps_AF.UTF-8 2>/dev/null || \
	  echo "note: could not generate ps_AF.UTF-8; the locale-proof tests run without it"

# The plug-in's grids to the bit, for GoldenGrids.*: written anew from this
# tree's builds (the 64-bit and the 32-bit, each its own), after a change to
# the grid has been reviewed; commit tests/golden with the change.
golden: build locale
	SPYR_RENEW_GOLDEN=1 ctest --preset native -R '^GoldenGrids\.' --output-on-failure
	cmake --preset linux-i386
	cmake --build --preset linux-i386 -j $(JOBS) --target Spyr spyr_plugin_tests
	SPYR_RENEW_GOLDEN=1 ctest --preset linux-i386 -R '^GoldenGrids\.' --output-on-failure

# The pictures in docs/gallery, made by spyr itself.
gallery: build
	./build/spyr -o docs/gallery/circle.svg
	./build/spyr --set ShapeNum=1 --set ShapeRotated=1 --set CoilAR=4 --set TotalCoils=30 -o docs/gallery/triangle.svg
	./build/spyr --set ShapeNum=2 --set ShapeCrystallized=1 --set CoilAR=1 -o docs/gallery/crystallized-square.svg
	./build/spyr --set WidthTop=60 --set WidthBtm=8 --set DemtTop=170 --set DemtBtm=40 --set TotalCoils=50 \
	  --set CoilAR=4 -o docs/gallery/conical.svg
	./build/spyr --set isCylinder=1 --set TotalCoils=25 --set WidthTop=40 --set WidthBtm=40 --set CoilAR=4 \
	  -o docs/gallery/cylinder.svg
	@test ! -f build-web/screenshots/designer.png || cp build-web/screenshots/designer.png docs/designer.png
	@test ! -f build/blender/blender.png || cp build/blender/blender.png docs/blender.png

# The C and C++ sources in the house style (.clang-format, Debian's
# clang-format 14); format-check fails on any file that is not.
FORMAT_FILES = $(shell git ls-files '*.c' '*.cpp' '*.h')
format:
	clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES)

# The checks in .clang-tidy (Debian's clang-tidy 14) over every source the
# native build compiles, and the fuzzers (clang's build, configured only),
# warnings as errors.
LINT_ROOMS = platform|settings|geometry|plugin|mesh|capi|host|tests
lint: build
	./scripts/deps.sh style
	run-clang-tidy -p build -j $(JOBS) -quiet '$(CURDIR)/($(LINT_ROOMS))/'
	cmake --preset fuzz > /dev/null
	run-clang-tidy -p build-fuzz -j $(JOBS) -quiet '$(CURDIR)/fuzz/'

clean:
	rm -rf build build-i386 build-sanitize build-tsan build-fuzz build-bench build-bench-i386 build-web build-deb build-macos build-windows out
