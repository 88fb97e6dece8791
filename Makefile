# Front door over CMake. `make` builds the programs and their manual pages,
# `make demo` builds them and runs the example pipeline, `make test` builds
# everything (the tests and, where Google Benchmark is installed, the
# benchmarks too) and runs every test. `make install` installs the programs,
# their manual pages and the documentation under PREFIX (staged below DESTDIR
# when given), `make uninstall` with the same PREFIX and DESTDIR removes them.
# `make demo` and `make test` first install what they need (scripts/deps.sh).
# The configure preset of CMakePresets.json (release, sanitize, develop) and
# its folder.
PRESET ?= release
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
DESTDIR ?=
# The package groups of scripts/deps.sh the build needs, and whether the
# tests are configured: `make test` adds the tests' packages and turns them
# on; the other targets build the programs alone, whatever is configured.
DEPS = programs
TESTING =

.PHONY: all configure test demo test-sanitize test-develop test-threads fuzz package install uninstall clean

all: configure
	cmake --build $(BUILD) -j $(JOBS) --target tarvex_programs

configure:
	@bash scripts/deps.sh $(DEPS)
	cmake --preset $(PRESET) -B $(BUILD) $(TESTING) $(CMAKE_FLAGS) > /dev/null

test: DEPS = programs tests
test: TESTING = -DBUILD_TESTING=ON
test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test PRESET=sanitize BUILD=build-sanitize

# Everyday work: warnings as errors, AddressSanitizer and UBSan, every test.
test-develop:
	$(MAKE) test PRESET=develop BUILD=build-develop

# The tests of Orvid's threads under ThreadSanitizer: its unit tests and its
# cases (every thread count the tests try); skipped, saying why, where
# programs built with it cannot run.
test-threads: DEPS = programs tests
test-threads: PRESET = threads
test-threads: BUILD = build-threads
test-threads: configure
	@if bash scripts/check_tsan.sh "$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD)/CMakeCache.txt)"; then \
	  cmake --build $(BUILD) -j $(JOBS) --target fractal_unit Orvid && \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -R '^(unit|cli)/fractal/'; \
	fi

# Every libFuzzer harness for FUZZ_SECONDS each (skipped without clang++).
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

demo: all
	bash examples/demo.sh $(BUILD)/bin

package: all
	cd $(BUILD) && cpack -G DEB

# Stripped programs, compressed pages and the documentation, as the package
# holds them; scripts/install.sh notes the folders it creates, which
# uninstall removes again once they are empty.
install: all
	bash scripts/install.sh install "$(BUILD)" "$(DESTDIR)" "$(PREFIX)"

uninstall: configure
	bash scripts/install.sh uninstall "$(BUILD)" "$(DESTDIR)" "$(PREFIX)"

clean:
	rm -rf build build-sanitize build-develop build-threads build-fuzz
