# The front door: `make run` starts Orvan, `make test` runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test bench build deps asan fuzz format clean

deps:
	@scripts/bootstrap.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The program and its data files only: a newcomer sees Orvan without waiting for the tests.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target orvan -j $(JOBS)
	cd $(BUILD) && ./orvan $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cd $(BUILD) && for b in bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The tests again under address and undefined-behaviour sanitizers.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# A short, bounded libFuzzer run of the image-file reader (clang, sanitizers on).
fuzz: deps
	scripts/fuzz.sh $(FUZZ_BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
