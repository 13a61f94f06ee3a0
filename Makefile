# SPDX-License-Identifier: GPL-3.0-or-later
# Entry points. Each target installs what it needs first (scripts/install-deps is quick when
# everything is present), so a fresh Debian 12 machine needs nothing but these commands.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

FUZZ_SECONDS ?= 60

SOAK_CYCLES ?= 1000

.PHONY: all deps build run test test-sanitize bench soak fuzz format format-check tidy package package-check clean

# The C++ files of the project (generated files live in the build folders, outside git).
SOURCES = $(shell git ls-files '*.cpp' '*.h')

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The program finds "blood.mdb" and "bl.dat" in its working directory: var/ holds the user's
# files. An edited var/bl.dat is kept.
run: build
	mkdir -p var
	test -e var/bl.dat || cp resources/bl.dat var/bl.dat
	cd var && ../$(BUILD_DIR)/src/talvane

# Printing tests print for real on a cups-pdf printer; it is set up when this user may do so
# (root or sudo), otherwise those tests are skipped.
test: build
	-bash scripts/start-print-system
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The unit and fault tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVANE_SANITIZE=ON
	cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && QT_QPA_PLATFORM=offscreen \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS) -L unit -R 'tst_|fuzz_' && \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R tst_faults

# What the user waits for, on the real program under Xvfb (bench/user_bench.py): start-up, login,
# moves, saves, the grid, memory, at 0 to 10^6 records, against floors measured in the same run.
# Generated databases are kept in $(BUILD_DIR)/bench-data between runs; the table is written to
# $(BUILD_DIR)/bench-results.md (bench/RESULTS.md keeps the last one with its reading).
# TALVANE_BENCH_PARTS="startup sessions" (all parts by default) picks what to measure.
bench: build
	/usr/bin/python3 bench/user_bench.py $(BUILD_DIR)/src/talvane $(BUILD_DIR)/bench/bench_bare_window \
	  $(BUILD_DIR)/bench/talvane_bench $(CURDIR)/$(BUILD_DIR)/bench-data $(BUILD_DIR)/bench-results.md

# The kill test of the store for many more cycles than CI runs: SIGKILL at random moments while
# rows are saved; after each, the file must pass its integrity check with every saved row there.
soak: build
	cd $(BUILD_DIR) && TALVANE_KILL_CYCLES=$(SOAK_CYCLES) tests/tst_faults killedWhileSavingLosesNothing

# libFuzzer on the value-text reading, the colour decision, the item file reader, the text-file
# decoding, the settings reader and the CSV import's reading, for FUZZ_SECONDS each. Inputs that
# crash are written to fuzz/regressions/<target>/ (keep them: make test runs them every time,
# with the seed corpus fuzz/corpus/<target>/).
fuzz:
	bash scripts/install-deps fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS)
	for t in value_text list_input text_file settings_file csv_text; do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  build-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=fuzz/regressions/$$t/ build-fuzz/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# The Debian package $(BUILD_DIR)/talvane_<version>_<arch>.deb, from the same build as the tests.
package: build
	rm -f $(BUILD_DIR)/talvane_*.deb
	cd $(BUILD_DIR) && cpack -G DEB

# The package's checks: the launcher, the AppStream data and lintian; then the package is
# installed, started as the launcher starts it, and removed again (needs root or sudo).
package-check: package
	bash scripts/check-package

# Formatting follows .clang-format; format-check fails on any difference (CI runs it).
format:
	clang-format-14 -i $(SOURCES)

format-check: deps
	clang-format-14 --dry-run --Werror $(SOURCES)

# The static checks of .clang-tidy over the program's sources; any finding fails.
tidy: build
	run-clang-tidy-14 -p $(BUILD_DIR) -quiet -j$(JOBS) '$(CURDIR)/src/.*\.cpp$$'

clean:
	rm -rf $(BUILD_DIR) build-fuzz build-sanitize
