# Thin wrapper over the CMake presets (CMakePresets.json).
#
#   make demo    build the orvane tool for Linux and Windows and run it on
#                examples/device.xml with each library (Windows: under Wine)
#   make deps    install the Debian packages the build needs (as root)
#   make test    build and test the linux (with valgrind), linux-asan,
#                linux-tsan and windows presets in turn, and fuzz for a while
#   make fuzz    build the libFuzzer targets (linux-fuzz) and run each for
#                FUZZ_SECONDS on the seed corpus
#   make bench   build linux-release, run the benchmarks and print their report
#                (BENCH_ARGS is passed to bench/report.py, e.g. --quick)
#   make bench-windows  build windows-bench (Release), run Orvane.dll against
#                rapidxml under Wine and print the report
#   make clean   remove build/
#
# One preset at a time: make test-linux, test-linux-asan, test-linux-tsan,
# test-windows.

SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

JOBS ?= $(shell nproc)
BENCH_ARGS ?=
FUZZ_SECONDS ?= 60

# Debian packages, checked with dpkg-query so that a machine that has them
# all never calls apt.
PACKAGES := cmake make g++ pkg-config python3 \
	g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
	googletest libgtest-dev libbenchmark-dev libpugixml-dev libtinyxml2-dev librapidxml-dev \
	clang-14 libclang-rt-14-dev valgrind lld

WINDOWS_BUILD := $(CURDIR)/build/windows
WINDOWS_BENCH_BUILD := $(CURDIR)/build/windows-bench
WINE_RUN := $(CURDIR)/cmake/wine-run.sh

.PHONY: all deps demo test test-linux test-linux-asan test-linux-tsan test-windows fuzz bench bench-windows clean

all: test

deps:
	@installed=$$(dpkg-query -W -f='$${Package} $${db:Status-Status}\n' $(PACKAGES) 2>/dev/null || true); \
	missing=""; \
	for package in $(PACKAGES); do \
		grep -qx "$$package installed" <<<"$$installed" || missing="$$missing $$package"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" -ne 0 ]; then \
		echo "make deps: missing Debian packages:$$missing" >&2; \
		echo "make deps: run it as root, or install them: sudo apt-get install$$missing" >&2; \
		exit 1; \
	fi; \
	echo "make deps: installing$$missing"; \
	export DEBIAN_FRONTEND=noninteractive; \
	apt-get update; \
	apt-get install -y --no-install-recommends $$missing

# Only the tool and the library it loads are built; the test programs are not.
demo: deps
	@echo "=== demo: build the orvane tool for linux and windows"
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS) --target orvane
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target orvane
	@examples/demo.sh "libOrvane.so, native: build/linux/orvane" build/linux/orvane
	@trap '$(WINE_RUN) $(WINDOWS_BUILD) --stop' EXIT; \
	$(WINE_RUN) $(WINDOWS_BUILD) --start; \
	examples/demo.sh "Orvane.dll under Wine: build/windows/orvane.exe" $(WINE_RUN) $(WINDOWS_BUILD) $(WINDOWS_BUILD)/orvane.exe
	@echo "make demo: both targets answered"

test: deps
	@$(MAKE) --no-print-directory test-linux
	@$(MAKE) --no-print-directory test-linux-asan
	@$(MAKE) --no-print-directory test-linux-tsan
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory test-windows
	@echo "make test: linux, linux-asan, linux-tsan, fuzz and windows passed"

test-linux test-linux-asan test-linux-tsan: test-%:
	@echo "=== $*: configure, build, test"
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS) --output-on-failure

# Under Wine: one wineserver serves the whole test run (the first start also
# creates the prefix), and it is ended afterwards whether the tests pass or not.
test-windows:
	@echo "=== windows: configure, build, test under Wine"
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	@trap '$(WINE_RUN) $(WINDOWS_BUILD) --stop' EXIT; \
	$(WINE_RUN) $(WINDOWS_BUILD) --start; \
	ctest --preset windows -j $(JOBS) --output-on-failure

# Both fuzz targets side by side, one core each; an input that breaks the
# library fails the run and is kept under build/linux-fuzz/fuzz-artifacts/.
fuzz:
	@echo "=== fuzz: build, then $(FUZZ_SECONDS) s per target"
	cmake --preset linux-fuzz
	cmake --build --preset linux-fuzz -j $(JOBS)
	fuzz/run-fuzzers.sh build/linux-fuzz $(FUZZ_SECONDS)

bench: deps
	cmake --preset linux-release
	cmake --build --preset linux-release -j $(JOBS)
	python3 bench/report.py --build-dir build/linux-release $(BENCH_ARGS)

# The driver runs in a wineserver of its own prefix, ended afterwards.
bench-windows: deps
	cmake --preset windows-bench
	cmake --build --preset windows-bench -j $(JOBS)
	@trap '$(WINE_RUN) $(WINDOWS_BENCH_BUILD) --stop' EXIT; \
	$(WINE_RUN) $(WINDOWS_BENCH_BUILD) --start; \
	python3 bench/report.py --windows --build-dir $(WINDOWS_BENCH_BUILD) $(BENCH_ARGS)

clean:
	@if [ -d $(WINDOWS_BUILD)/wineprefix ]; then $(WINE_RUN) $(WINDOWS_BUILD) --stop; fi
	@if [ -d $(WINDOWS_BENCH_BUILD)/wineprefix ]; then $(WINE_RUN) $(WINDOWS_BENCH_BUILD) --stop; fi
	rm -rf build
