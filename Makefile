# OXA QUOR — the two commands: `make demo` and `make test`. Both install what is missing first.

SHELL        := /bin/bash
JOBS         ?= 2
CMAKE_ARGS   ?=
RELEASE_DIR  := build/release
TEST_DIR     := build/test
ASAN_DIR     := build/asan
TSAN_DIR     := build/tsan
FUZZ_SECONDS ?= 60
ARTEFACTS    := $(RELEASE_DIR)/OxaQuor_artefacts/Release
RENDER       := $(RELEASE_DIR)/quor-render
CMAKE_QUIET  := --log-level=WARNING

.PHONY: all deps release-configure build demo test test-release test-asan test-tsan fuzz bench bench-python snapshot install uninstall package format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

# Release: the plug-in formats, the tools and the benchmarks — what users get. (The same tree
# builds the tests for make test-release.)
RELEASE_TARGETS := OxaQuor_All quor-render quor-snapshot quor-bench quor-man-pages quor_python_package

release-configure: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_BUILD_TESTS=ON $(CMAKE_QUIET) $(CMAKE_ARGS)

build: release-configure
	@cmake --build $(RELEASE_DIR) -j$(JOBS) --target $(RELEASE_TARGETS)

demo: build
	@bash scripts/demo.sh $(RENDER) out

# Debug build with JUCE's assertions and leak detector on; every assertion fails the test that hit it.
# (The benchmark is compiled too, so that it keeps building.)
test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_QUIET) $(CMAKE_ARGS)
	@cmake --build $(TEST_DIR) -j$(JOBS)
	@cd $(TEST_DIR) && ctest -j$(JOBS) --output-on-failure

# What ships, tested: the whole suite on the Release build (-O3) — the golden renders and the
# differential tests on every render path, the host and DAW tests on the bundles users get — and
# the package test (Debian's lintian, the desktop and AppStream checkers) on the package built
# from it.
test-release: release-configure
	@cmake --build $(RELEASE_DIR) -j$(JOBS)
	@cd $(RELEASE_DIR) && ctest -j$(JOBS) --output-on-failure

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer (clang), and under
# ThreadSanitizer. These builds make the fuzz targets / leave out the plug-in bundles.
SANITIZER_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                   -DQUOR_BUILD_BENCHMARKS=OFF $(CMAKE_QUIET) $(CMAKE_ARGS)

$(ASAN_DIR)/build.ninja: deps
	@cmake -S . -B $(ASAN_DIR) $(SANITIZER_CMAKE) -DQUOR_SANITIZE=address,undefined -DQUOR_BUILD_FUZZERS=ON

test-asan: $(ASAN_DIR)/build.ninja
	@cmake --build $(ASAN_DIR) -j$(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j$(JOBS) --output-on-failure

# The tests that run quor-render or quor-snapshot as a child process are left out of the TSan run:
# those tools render on their one thread, where a race cannot be (test-asan runs them).
TSAN_EXCLUDE := ^(RenderCli|SnapshotCli)\.|^DecimalCommaLocale\.TheRenderer|^MidiFileReading\.TheRenderer

test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(SANITIZER_CMAKE) -DQUOR_SANITIZE=thread
	@cmake --build $(TSAN_DIR) -j$(JOBS)
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp \
	    ctest -j$(JOBS) --output-on-failure -E '$(TSAN_EXCLUDE)'

# Each fuzz target for FUZZ_SECONDS (default 60) over its seed corpus in fuzz/corpus; what it
# finds goes to out/fuzz.
fuzz: $(ASAN_DIR)/build.ninja
	@cmake --build $(ASAN_DIR) -j$(JOBS) --target fuzz-state fuzz-midi-stream fuzz-midi-file
	@bash scripts/fuzz.sh $(ASAN_DIR)/fuzz $(FUZZ_SECONDS)

bench: build
	@$(RELEASE_DIR)/benchmarks/quor-bench --benchmark_counters_tabular=true --benchmark_min_time=0.2 \
	    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true $(BENCH_ARGS)

# Sounds per hour per core through the Python module on each render path, a Dask run's
# efficiency (BENCH_ARGS: --sounds N --stored N --workers N, or --quick), and the aliasing table
# of each oversampling factor.
bench-python: build
	@PYTHONPATH=$(RELEASE_DIR)/python /usr/bin/python3 benchmarks/dataset_bench.py $(BENCH_ARGS)
	@PYTHONPATH=$(RELEASE_DIR)/python /usr/bin/python3 benchmarks/alias_table.py

# The editor as docs/editor.png, painted without a window (no display needed).
snapshot: build
	@mkdir -p docs
	@$(RELEASE_DIR)/quor-snapshot --out docs/editor.png --program 0 --notes 60,64,67,71

# Into the user's folders: the plug-in bundles where hosts look, the Standalone app as
# ~/.local/bin/oxa-quor with a desktop entry; the Python module and quor-dataset for
# /usr/bin/python3 (into /usr/local as root, the user's site-packages and ~/.local/bin otherwise).
USER_APPS := $(HOME)/.local/share/applications

install: build
	@mkdir -p ~/.vst3 ~/.lv2 ~/.local/bin $(USER_APPS)
	@rm -rf ~/.vst3/"OXA QUOR.vst3" ~/.lv2/"OXA QUOR.lv2"
	@cp -r "$(ARTEFACTS)/VST3/OXA QUOR.vst3" ~/.vst3/
	@cp -r "$(ARTEFACTS)/LV2/OXA QUOR.lv2" ~/.lv2/
	@install -m 755 "$(ARTEFACTS)/Standalone/OXA QUOR" ~/.local/bin/oxa-quor
	@sed "s|^Exec=oxa-quor$$|Exec=$(HOME)/.local/bin/oxa-quor|" packaging/oxa-quor.desktop > $(USER_APPS)/oxa-quor.desktop
	@echo "installed ~/.vst3/OXA QUOR.vst3, ~/.lv2/OXA QUOR.lv2, ~/.local/bin/oxa-quor and its desktop entry"
	@bash scripts/install-python.sh $(RELEASE_DIR)/python

uninstall:
	@rm -rf ~/.vst3/"OXA QUOR.vst3" ~/.lv2/"OXA QUOR.lv2" ~/.local/bin/oxa-quor $(USER_APPS)/oxa-quor.desktop
	@echo "removed OXA QUOR from ~/.vst3, ~/.lv2, ~/.local/bin and the desktop entries"
	@bash scripts/install-python.sh --remove

# The Debian package of the Release build: out/oxa-quor_<version>_<arch>.deb.
package: build
	@rm -rf $(RELEASE_DIR)/package
	@cpack --config $(RELEASE_DIR)/CPackConfig.cmake -G DEB -B $(RELEASE_DIR)/package >/dev/null
	@mkdir -p out
	@cp $(RELEASE_DIR)/package/oxa-quor_*.deb out/
	@echo "out/$$(basename $(RELEASE_DIR)/package/oxa-quor_*.deb) (install with: apt-get install ./out/<file>)"

FORMATTED := $(shell git ls-files '*.h' '*.cpp' 2>/dev/null)

format:
	@clang-format -i $(FORMATTED)

format-check:
	@clang-format --dry-run --Werror $(FORMATTED)

clean:
	@rm -rf build out
