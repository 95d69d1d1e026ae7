# Wraylen of the Murkdelve: the two everyday commands are `make play` and
# `make test`. CMake does the real work in build/ (and build-asan/ for the
# address and undefined-behaviour sanitizer build).

JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local
# Seconds each fuzz target runs under `make fuzz`.
WRAY_FUZZ_SECONDS ?= 20

.PHONY: all build play test test-fast bench fuzz soak deps deps-test deps-deb clean install deb

all: deps build

# The normal build, without looking at the system's packages.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@sh scripts/deps.sh build

deps-test:
	@sh scripts/deps.sh test

# A local game as the sysop in the ready demo directory.
play: all
	cd $(BUILD)/game && ./wray local

# The programs (stripped), the shipped data and the manual pages under
# PREFIX (default /usr/local), staged below DESTDIR when it is given; never
# runs the package manager. A game directory is then made with
# PREFIX/games/wray-setup DIR --owner USER:GROUP.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip --prefix "$(PREFIX)"

# The Debian package, built from debian/ on a copy of this tree, into
# $(BUILD)/ with lintian's report beside it.
deb:
	@sh scripts/deps.sh deb
	sh scripts/build-deb.sh $(BUILD)

# Every test, in the normal build and again under the sanitizers.
test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DWRAY_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The normal build's tests only (quicker while working).
test-fast: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(BUILD) --target run-benchmarks

# Many real nodes at once with random keys, hang-ups and kill -9s for
# SOAK_SECONDS, then every table checked and the players counted.
SOAK_SECONDS ?= 600
SOAK_NODES   ?= 64
soak: all deps-test
	python3 scripts/soak.py --game $(BUILD)/game --wraydbf $(BUILD)/wraydbf \
	  --seconds $(SOAK_SECONDS) --nodes $(SOAK_NODES)

fuzz:
	@sh scripts/deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAY_FUZZ=ON -DWRAY_FUZZ_SECONDS=$(WRAY_FUZZ_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(FUZZ) -j $(JOBS)
	cmake --build $(FUZZ) --target run-fuzzers

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
