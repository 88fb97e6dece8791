# Front door over CMake. `make` builds the release tool set, `make test`
# builds and runs every test, `make demo` runs the example pipeline,
# `make install` installs the programs, their manual pages and the
# documentation under PREFIX (staged below DESTDIR when given).
# `make demo` and `make test` first install what they need (scripts/deps.sh).
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
DESTDIR ?=
# The package groups of scripts/deps.sh the build needs, and whether the
# tests are built: `make test` adds the tests' packages and turns them on;
# otherwise they are built when GoogleTest is there.
DEPS = programs
TESTING =

.PHONY: all configure test demo test-sanitize fuzz package install clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@bash scripts/deps.sh $(DEPS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(TESTING) $(CMAKE_FLAGS) > /dev/null

test: DEPS = programs tests
test: TESTING = -DBUILD_TESTING=ON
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

# Stripped programs, compressed pages and the documentation, as the package
# holds them.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

clean:
	rm -rf build build-sanitize build-fuzz
