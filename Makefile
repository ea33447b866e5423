# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: run test bench deps configure build clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/ostrel $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The engine's benchmark on llvmpipe with a fixed thread count; prints its figures and writes
# them as JSON to $(BUILD)/bench-engine.json.
LP_THREADS ?= 4
bench: build
	LP_NUM_THREADS=$(LP_THREADS) OSTREL_RESOURCES=$(CURDIR)/resources $(BUILD)/bench/engine/engine_bench \
		--benchmark_out=$(BUILD)/bench-engine.json --benchmark_out_format=json $(ARGS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
