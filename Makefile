# Entry points: deps, all (default), test, example, bench, fuzz, clean.
BUILD      := build
BUILD64    := $(BUILD)/x86_64
BUILD32    := $(BUILD)/i386
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

DEB_PACKAGES := build-essential cmake g++-multilib googletest libbenchmark-dev \
                liblapack-dev libblas-dev liblapack-dev:i386 libblas-dev:i386 \
                qemu-user grace clang libclang-rt-14-dev

# Seconds each fuzz harness runs for (`make fuzz FUZZ_SECONDS=600`).
FUZZ_SECONDS ?= 300

.PHONY: all deps test example bench fuzz clean build64 build32

all: build64 build32

$(BUILD64)/Makefile:
	cmake -S . -B $(BUILD64) $(CMAKE_FLAGS)

$(BUILD32)/Makefile:
	cmake -S . -B $(BUILD32) $(CMAKE_FLAGS) -DKIVAR_I386=ON

build64: $(BUILD64)/Makefile
	cmake --build $(BUILD64) -j $(JOBS)

build32: $(BUILD32)/Makefile
	cmake --build $(BUILD32) -j $(JOBS)

deps:
	dpkg --add-architecture i386
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $(DEB_PACKAGES)

test: all
	cd $(BUILD64) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD32) && ctest --output-on-failure -j $(JOBS)

example: build64
	$(MAKE) -C examples run KIVAR=$(CURDIR)/$(BUILD)/bin/kivar

bench: build64
	$(BUILD64)/bench/kivar_bench
	$(BUILD64)/bench/peakint_bench $(BUILD64)/bench/peakint-data

# libFuzzer harnesses under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang); not part of `make test`.
fuzz:
	cmake -S tests/fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	sh tests/fuzz/run_fuzz.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
