# The front door: `make run` starts Orvan, `make test` runs every test. Each target first
# installs the Debian packages it needs, and only those (scripts/bootstrap.sh GROUP).
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
ARM64_BUILD ?= build-arm64
WEB_BUILD ?= build-web
WEB_PORT ?= 8027
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local
FRAMES ?= 100000
SEED ?= 1
SOAK_BUILD ?= $(ASAN_BUILD)

.PHONY: run test test-arm64 bench build install asan soak fuzz format clean deps-run deps-test deps-fuzz deps-format \
        web serve-web test-web deps-web deps-browser

deps-run deps-test deps-fuzz deps-format deps-web deps-browser:
	@scripts/bootstrap.sh $(@:deps-%=%)

$(BUILD)/CMakeCache.txt: | deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

# The program and its data files only: a newcomer sees Orvan without waiting for the tests.
run: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target orvan -j $(JOBS)
	cd $(BUILD) && ./orvan $(ARGS)

# Everything, the tests included. Configured again, so that a build folder made by
# `make run` finds the test libraries installed since.
build: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Orvan under PREFIX: bin/orvan, share/orvan/data/, a menu entry and an icon. For one
# user's menu: make install PREFIX=$HOME/.local
install: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(BUILD) --target orvan orvan_icons -j $(JOBS)
	cmake --install $(BUILD)

# The page's tests follow where Debian's Chromium is installed (scripts/bootstrap.sh browser).
test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@if command -v chromium >/dev/null; then $(MAKE) --no-print-directory test-web; \
	else echo "make test: no chromium on the PATH; the page's tests are not run"; fi

# Orvan as a web page in $(WEB_BUILD)/ (orvan.html), built with Debian's emscripten.
web: deps-web
	JOBS=$(JOBS) HOST_BUILD=$(BUILD) scripts/web.sh page $(WEB_BUILD)

# Serves the page on localhost with the headers its threads need, and says where.
serve-web: web
	python3 scripts/serve_web.py $(WEB_BUILD) $(WEB_PORT)

# The rasteriser's tests under node (with and without threads), then the page in Chromium.
test-web: web deps-test deps-browser
	JOBS=$(JOBS) scripts/web.sh tests $(WEB_BUILD)
	JOBS=$(JOBS) HOST_BUILD=$(BUILD) scripts/web.sh browser-tests $(WEB_BUILD)

bench: build
	cd $(BUILD) && for b in bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The tests again under address and undefined-behaviour sanitizers.
asan: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The rasteriser's and the rendering code's tests built for 64-bit Arm and run under
# qemu-user: the portable pixel path gives the same pictures there.
test-arm64: deps-test
	scripts/test-arm64.sh $(ARM64_BUILD)

# A long headless run of seeded random input (keys, clicks, drags; scripts/random_script.py)
# through the program built with the sanitizers; it fails unless the run ends cleanly.
# make soak FRAMES=100000 SEED=1
soak: deps-test
	cmake -S . -B $(SOAK_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVAN_SANITIZE=ON
	cmake --build $(SOAK_BUILD) --target orvan -j $(JOBS)
	python3 scripts/random_script.py $(SEED) $(FRAMES) > $(SOAK_BUILD)/soak-$(SEED).script
	cd $(SOAK_BUILD) && ./orvan --headless --frames $(FRAMES) --script soak-$(SEED).script -res 640x480

# A short, bounded libFuzzer run of each fuzz target (clang, sanitizers on): the image
# reader, texture loading, the script and option parsers; FUZZ_SECONDS per target.
fuzz: deps-fuzz
	scripts/fuzz.sh $(FUZZ_BUILD)

format: deps-format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(ARM64_BUILD) $(WEB_BUILD)
