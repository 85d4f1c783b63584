# Two commands do everything on a fresh Debian 12 machine: `make test` and `make run`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) -- --no-print-directory

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Tindrel in a window on the sample media; without a display, under Xvfb with a screenshot.
run: build
	@scripts/run-tindrel $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
