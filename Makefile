# The two commands a new machine needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps deps-run deps-remove configure configure-all build build-all run test bench package screenshots clean

all: build

# What building and running the calculator needs, and what the tests, sanitizers, fuzzers and
# benchmarks need besides.
deps:
	@bash scripts/setup-deps.sh run test

deps-run:
	@bash scripts/setup-deps.sh run

# Removes again what the set-up installed here (listed in .deps-installed), and what those
# packages pulled in that nothing else needs.
deps-remove:
	@bash scripts/setup-deps.sh remove

configure: deps-run
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE)

# A build folder configured while the test or benchmark packages were missing left those parts
# out: once the packages are there, it is configured again.
configure-all: deps
	@if [ ! -f $(BUILD)/build.ninja ] || \
	    grep -q '^DEVODID_MISSING:INTERNAL=.' $(BUILD)/CMakeCache.txt; then $(CONFIGURE); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-all: configure-all
	cmake --build $(BUILD) -j $(JOBS)

# The build tree's program library is my-programs/, made on the first start from the examples of
# programs/ and their titles.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target devodid
	$(BUILD)/devodid

# The Debian package, in $(BUILD)/: the calculator, its help library, launcher, icons, metainfo,
# manual page and example programs.
package: configure
	@bash scripts/setup-deps.sh package
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

test: build-all
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Every benchmark program, one after the other (the folders beside them are CMake's); fails if any
# of them fails.
bench: build-all
	@status=0; for b in $(BUILD)/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; exit $$status

screenshots: build
	@bash scripts/setup-deps.sh screenshots
	bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
