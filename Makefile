# The two commands a new machine needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench screenshots clean

all: build

deps:
	@bash scripts/setup-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd programs && ../$(BUILD)/devodid_title TITLES && ../$(BUILD)/devodid

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark program, one after the other (the folders beside them are CMake's); fails if any
# of them fails.
bench: build
	@status=0; for b in $(BUILD)/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; \
	done; exit $$status

screenshots: build
	@bash scripts/setup-deps.sh --screenshots
	bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
