# Front door over CMake. `make` builds the release tool set, `make test`
# builds and runs every test, `make demo` runs the example pipeline.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all configure test demo test-sanitize fuzz package clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DTARVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Every libFuzzer harness for FUZZ_SECONDS each (skipped without clang++).
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

demo: all
	bash examples/demo.sh $(BUILD)/bin

package: all
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf build build-sanitize build-fuzz
