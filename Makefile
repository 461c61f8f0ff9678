# Thin wrapper over the CMake presets (CMakePresets.json).
#
#   make         configure and build the linux preset
#   make demo    build the orvane tool for Linux and Windows and run it on
#                examples/device.xml with each library (Windows: under Wine);
#                quiet: one line per step, the build's output in build/demo.log
#   make deps    install the Debian packages the build needs (as root)
#   make test    build and test the linux (with valgrind), linux-asan,
#                linux-tsan and windows presets in turn, fuzz for a while,
#                make and check the packages (make package) and build them
#                again twice to compare (make repro-check)
#   make fuzz    build the libFuzzer targets (linux-fuzz) and run each for
#                FUZZ_SECONDS on the seed corpus
#   make bench   build linux-release, run the benchmarks and print their report
#                (BENCH_ARGS is passed to bench/report.py, e.g. --quick)
#   make package build linux-release and windows-release, make their archives
#                and the .deb in build/packages (debug information in
#                build/packages/debug), then the bindings' wheels and
#                .nupkg, and check them all
#   make repro-check  build one commit twice in two fresh clones and compare
#                every release artefact byte for byte
#   make wheels  the Python binding's wheels, linux_x86_64 and win_amd64, in
#                build/packages (offline), each checked after it is built
#   make nupkg   the .NET binding's NuGet package in build/packages, checked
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
	clang-14 libclang-rt-14-dev valgrind lld strace \
	dpkg-dev zip unzip git \
	python3-pytest python3-setuptools python3-wheel python3-pip python3-venv mono-mcs mono-runtime

WINDOWS_BUILD := $(CURDIR)/build/windows
WINDOWS_BENCH_BUILD := $(CURDIR)/build/windows-bench
VERSION := ${shell sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt}
# Debian's interpreter, which has setuptools and wheel.
DEBIAN_PYTHON := /usr/bin/python3
# Archive times come from SOURCE_DATE_EPOCH (below), so a rebuild gives the same bytes.
BINDING_PACKAGES := $(DEBIAN_PYTHON) bindings/packages.py
WINE_RUN := $(CURDIR)/cmake/wine-run.sh
DEMO_LOG := $(CURDIR)/build/demo.log
PACKAGES_DIR := $(CURDIR)/build/packages

# Release artefacts take their times from the commit they are built from.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH

.PHONY: all build deps demo test test-linux test-linux-asan test-linux-tsan test-windows fuzz bench \
	bench-windows package repro-check binding-libraries wheels nupkg clean

all: build

build:
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)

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

# Only the tool and the library it loads are built; the test programs are
# not. Each step prints one line; its output goes to build/demo.log, whose
# end is shown when the step fails. The answers are shown once, from
# libOrvane.so (without the blank line after each); Orvane.dll's must be the
# same bytes.
demo_step = echo "make demo: $(1)"; \
	{ $(2); } >>$(DEMO_LOG) 2>&1 || { \
		tail -n 20 $(DEMO_LOG) >&2; \
		echo "make demo: '$(1)' failed; the whole output is in $(DEMO_LOG)" >&2; exit 1; }

demo:
	@mkdir -p build && : >$(DEMO_LOG)
	@$(call demo_step,install missing Debian packages,$(MAKE) --no-print-directory deps)
	@$(call demo_step,build the tool for linux (build/linux),cmake --preset linux && cmake --build --preset linux -j $(JOBS) --target orvane)
	@$(call demo_step,build the tool for windows (build/windows),cmake --preset windows && cmake --build --preset windows -j $(JOBS) --target orvane)
	@examples/demo.sh "libOrvane.so, native: build/linux/orvane" build/linux/orvane >build/demo-linux.txt
	@awk 'NF == 0 { blank++; next } /^\$$ / { blank = 0 } { for (; blank > 0; blank--) print ""; print }' build/demo-linux.txt
	@trap '$(WINE_RUN) $(WINDOWS_BUILD) --stop' EXIT; \
	$(call demo_step,start Wine (build/windows/wineprefix),$(WINE_RUN) $(WINDOWS_BUILD) --start); \
	$(call demo_step,the same queries with Orvane.dll under Wine (build/windows/orvane.exe),\
		examples/demo.sh "Orvane.dll under Wine: build/windows/orvane.exe" $(WINE_RUN) $(WINDOWS_BUILD) \
			$(WINDOWS_BUILD)/orvane.exe >build/demo-windows.txt && \
		diff <(tail -n +2 build/demo-linux.txt) <(tail -n +2 build/demo-windows.txt))
	@echo "make demo: both targets gave the same answers"

test: deps
	@$(MAKE) --no-print-directory test-linux
	@$(MAKE) --no-print-directory test-linux-asan
	@$(MAKE) --no-print-directory test-linux-tsan
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory test-windows
	@$(MAKE) --no-print-directory package
	@$(MAKE) --no-print-directory repro-check
	@echo "make test: linux, linux-asan, linux-tsan, fuzz, windows, the packages and their reproducibility passed"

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

# The shipped binaries only (target orvane_shipped), stripped at the link;
# their .debug files are kept beside the packages, not in them. The bindings'
# packages follow, from the same release builds.
package: deps
	@rm -rf $(PACKAGES_DIR)
	@for preset in linux-release windows-release; do \
		echo "=== $$preset: configure, build, package"; \
		cmake --preset $$preset; \
		cmake --build --preset $$preset -j $(JOBS) --target orvane_shipped; \
		cmake/make-packages.sh build/$$preset $(PACKAGES_DIR); \
		cmake/check-packages.sh build/$$preset $(PACKAGES_DIR) --stripped; \
		mkdir -p $(PACKAGES_DIR)/debug; \
		cp build/$$preset/*.debug $(PACKAGES_DIR)/debug/; \
	done
	@$(MAKE) --no-print-directory wheels nupkg

repro-check: deps
	tests/release/repro-check.sh $(JOBS)

# The bindings' packages carry the release builds' stripped libOrvane.so and
# Orvane.dll.
binding-libraries: deps
	cmake --preset linux-release
	cmake --build --preset linux-release -j $(JOBS) --target orvane_shipped orvane_dotnet
	cmake --preset windows-release
	cmake --build --preset windows-release -j $(JOBS) --target orvane_shipped

wheels: binding-libraries
	$(BINDING_PACKAGES) wheel --library build/linux-release/libOrvane.so --platform linux_x86_64 \
		--version $(VERSION) --out $(PACKAGES_DIR)
	$(BINDING_PACKAGES) wheel --library build/windows-release/Orvane.dll --platform win_amd64 \
		--version $(VERSION) --out $(PACKAGES_DIR)

nupkg: binding-libraries
	$(BINDING_PACKAGES) nupkg --assembly build/linux-release/bindings/dotnet/Orvane.Net.dll \
		--windows-library build/windows-release/Orvane.dll --linux-library build/linux-release/libOrvane.so \
		--version $(VERSION) --out $(PACKAGES_DIR)

# The driver runs in a wineserver of its own prefix, ended afterwards. Both
# run on one CPU, BENCH_WINDOWS_CPU (by default the last one this shell may
# use): under Wine every file call is a round trip to the server, which on
# one CPU is a switch in place (on Windows a system call stays on the
# caller's CPU) instead of a wake-up on another CPU, whose delay depends on
# what else the machine runs. A server left running would not be pinned, so
# any is ended first.
BENCH_WINDOWS_CPU ?= $(shell python3 -c 'import os; print(max(os.sched_getaffinity(0)))')

bench-windows: deps
	cmake --preset windows-bench
	cmake --build --preset windows-bench -j $(JOBS)
	@trap '$(WINE_RUN) $(WINDOWS_BENCH_BUILD) --stop' EXIT; \
	$(WINE_RUN) $(WINDOWS_BENCH_BUILD) --stop; \
	taskset -c $(BENCH_WINDOWS_CPU) $(WINE_RUN) $(WINDOWS_BENCH_BUILD) --start; \
	taskset -c $(BENCH_WINDOWS_CPU) python3 bench/report.py --windows --build-dir $(WINDOWS_BENCH_BUILD) $(BENCH_ARGS)

clean:
	@if [ -d $(WINDOWS_BUILD)/wineprefix ]; then $(WINE_RUN) $(WINDOWS_BUILD) --stop; fi
	@if [ -d $(WINDOWS_BENCH_BUILD)/wineprefix ]; then $(WINE_RUN) $(WINDOWS_BENCH_BUILD) --stop; fi
	rm -rf build
