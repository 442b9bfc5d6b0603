# Thin wrapper over CMake. `make` builds everything and runs the main job;
# `make test` builds and runs every test suite.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE_ARGS ?=

.PHONY: all build test test-native locale clean

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DSPYR_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: test-native

test-native: build locale
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The comma-locale test needs de_DE.UTF-8; generate it where we may.
locale:
	@locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$' || \
	  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || \
	  echo "note: could not generate de_DE.UTF-8; the comma-locale test will be skipped"

clean:
	rm -rf $(BUILD) out
