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

# The engine's benchmark on llvmpipe with a fixed thread count, then the picture import's and
# the layer thumbnails' refresh; each prints its figures with its goals beside them
# ("Goal/<figure>": value, goal, lower_is_better) and writes them as JSON to
# $(BUILD)/bench-engine.json, $(BUILD)/bench-picture-import.json, $(BUILD)/bench-package-save.json
# (a 16-layer package saved, no goal) and $(BUILD)/bench-layers.json;
# the runs together go to $(BUILD)/bench.json, and
# every goal is listed at the end: figure, value, goal, and whether the value meets it.
LP_THREADS ?= 4
bench: build
	LP_NUM_THREADS=$(LP_THREADS) OSTREL_RESOURCES=$(CURDIR)/resources $(BUILD)/bench/engine/engine_bench \
		--benchmark_out=$(BUILD)/bench-engine.json --benchmark_out_format=json $(ARGS)
	$(BUILD)/bench/documents/documents_picture_import_bench \
		--benchmark_out=$(BUILD)/bench-picture-import.json --benchmark_out_format=json
	LP_NUM_THREADS=$(LP_THREADS) OSTREL_RESOURCES=$(CURDIR)/resources $(BUILD)/bench/documents/documents_package_save_bench \
		--benchmark_out=$(BUILD)/bench-package-save.json --benchmark_out_format=json
	LP_NUM_THREADS=$(LP_THREADS) OSTREL_RESOURCES=$(CURDIR)/resources $(BUILD)/bench/layers/layers_thumbnail_bench \
		--benchmark_out=$(BUILD)/bench-layers.json --benchmark_out_format=json
	jq -s '.[0] + {benchmarks: (map(.benchmarks) | add)}' \
		$(BUILD)/bench-engine.json $(BUILD)/bench-picture-import.json $(BUILD)/bench-package-save.json $(BUILD)/bench-layers.json > $(BUILD)/bench.json
	@jq -r -f bench/goals.jq $(BUILD)/bench.json

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
