# Two commands do everything on a fresh Debian 12 machine: `make test` and `make run`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run install clean fuzz sanitize-test

# Outside a desktop session Qt warns at every start (the tests' too) that it has no runtime folder;
# this is the folder Qt would take itself, made private as Qt wants it.
ifeq ($(XDG_RUNTIME_DIR),)
export XDG_RUNTIME_DIR := $(shell d=/tmp/runtime-$$(id -u) && mkdir -p -m 700 $$d && echo $$d)
endif

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) -- --no-print-directory

# Passing tests are not listed one by one: a failing test shows with its output, then the summary.
QUIET_PASSES = grep -Ev "^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$"
test: build
	@cd $(BUILD_DIR) && bash -o pipefail -c 'ctest --output-on-failure -j $(JOBS) | $(QUIET_PASSES)'

# Tindrel in a window on the sample media; without a display, under Xvfb with a screenshot.
run: build
	@scripts/run-tindrel $(BUILD_DIR)

# Each fuzz target for FUZZ_SECONDS on its seed corpus (clang, libFuzzer); a finding fails.
FUZZ_SECONDS ?= 30
fuzz: deps
	@scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

# The whole test suite under AddressSanitizer and UBSan; leaks count, except in libraries not ours
# (tests/lsan.supp). Allocation stacks are unwound in full: system libraries have no frame pointers,
# and a suppression must see our function above theirs.
sanitize-test: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNY_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS) -- --no-print-directory >build-asan/build.log 2>&1 || \
	  { tail -n 60 build-asan/build.log; exit 1; }
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  bash -o pipefail -c 'ctest --output-on-failure -j $(JOBS) | $(QUIET_PASSES)'

# Both programs with their media under /opt, linked into /usr/local/bin; DESTDIR=<folder> for packaging.
install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
