# Thin wrapper over the CMake presets (CMakePresets.json).
#   make         install what is missing, build every deliverable into dist/, show them
#                working (after that, while nothing changes, a short summary)
#   make demo    show every deliverable working, always
#   make check   the same set-up, then every test; quiet when all pass, the
#                whole output of what failed otherwise
#   make check-windows-x86 | check-linux-x86 | check-native | check-native-asan
#                one preset's build and tests
#   make check-octave | check-memcheck | check-fuzz | check-release | check-docs | check-path
#                | check-tree
#   make check-consumers | check-texts
#                the other test steps
#   make check-aarch64 | check-s390x
#                the fast library and sealsum built for 64-bit ARM and IBM Z,
#                their tests run under QEMU (tests/cross/run-cross-tests.sh)
#   make bench   the CRC and sealsum benchmarks against zlib and ISA-L: a short run,
#                one line per case, one ratio table, the plots (docs/building.md: how long)
#   make bench-full  the CRC benchmark's every path in 21 interleaved rounds, every table
#   make fuzz    the fuzz targets, FUZZ_SECONDS each (default 600)
#   make release the release archives, the Octave package, the source archive and
#                dist/SHA256SUMS (make does this too)
#   make deb     the Debian packages, into dist/deb
#   make python  the Python module's wheel, into dist/ (make does this too)
#   make check-python
#                the Python tests: the wheel in a virtual environment, pytest
#   make check-deb  the Debian packages checked by lintian and built twice, then
#                installed, used as a user who is not root, autopkgtest'ed and purged
#                in a throwaway Debian 12 system cached in out/testbed (root only)

SHELL := bash
.SHELLFLAGS := -euo pipefail -c
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
CHECK_FUZZ_SECONDS ?= 60
PRESETS := windows-x86 linux-x86 native
LOG = out/$(1).log
VERSION := $(shell head -n 1 VERSION)
PACKAGE := $(shell scripts/package-name.sh)

# Runs a step with its output in a log, shown only when the step fails.
quietly = mkdir -p out && { $(2); } > $(call LOG,$(1)) 2>&1 || { cat $(call LOG,$(1)); exit 1; }
# Runs a test step with its whole output in a log. Every step speaks the
# protocol of tests/support/steps.sh: it passes only when it ended with
# status 0 and its last line is the closing line of suite $(3),
#   <suite>: <p> passed, <s> skipped, 0 failed
# which a suite prints once everything ran. On success the skips and the
# closing line are shown; on failure the whole log, with every failed test's
# own output, and the step fails.
tested = mkdir -p out && if { $(2); } > $(call LOG,$(1)) 2>&1 && tail -n 1 $(call LOG,$(1)) \
    | grep -qxE -- '$(3): [0-9]+ passed, [0-9]+ skipped, 0 failed'; \
  then grep -E '^(SKIP|note:) ' $(call LOG,$(1)) || true; tail -n 1 $(call LOG,$(1)); \
  else cat $(call LOG,$(1)); echo "== $(1): FAILED (whole log: $(call LOG,$(1)))" >&2; exit 1; fi

CHECK_PRESETS := $(addprefix check-,$(PRESETS) native-asan)
CROSS_PRESETS := linux-aarch64 linux-s390x
CHECKS := $(CHECK_PRESETS) check-octave check-memcheck check-fuzz check-release check-docs \
  check-consumers check-python check-aarch64 check-s390x check-deb check-texts check-path check-tree

.PHONY: host-state-record check-host-state
.PHONY: all deps build check demo summary bench bench-full fuzz format clean $(PRESETS) native-asan \
  octave release deb python $(CROSS_PRESETS) $(CHECKS)

all: build release summary

deps:
	@scripts/install-deps.sh

build: $(PRESETS) octave python

# Each preset builds in out/<preset> alone; installing copies its deliverables
# into dist/ (the native-asan build has none).
$(PRESETS): deps
	@$(call quietly,$@,cmake --preset $@ && cmake --build out/$@ -j $(JOBS) && cmake --install out/$@ --prefix dist --component dist)

native-asan: deps
	@$(call quietly,$@,cmake --preset $@ && cmake --build out/$@ -j $(JOBS))

# The builds for other architectures install nothing: they exist for their tests.
$(CROSS_PRESETS): deps
	@$(call quietly,$@,cmake --preset $@ && cmake --build out/$@ -j $(JOBS))

# The Octave files are built into out/octave, and rebuilt only when something
# they are made of changed; installing copies them into dist/octave.
# PLUGINS names each plug-in as FOLDER/NAME, beside its NAME.sources and NAME.m.
PLUGIN_UNITS := $(shell cat PLUGINS)
OCTAVE_FILES := $(foreach unit,$(PLUGIN_UNITS),out/octave/$(notdir $(unit)).mex)
OCTAVE_INPUTS := build_plugins.m scripts/build-octave.sh PLUGINS \
  $(foreach unit,$(PLUGIN_UNITS),$(unit).sources $(unit).m \
    $(addprefix $(dir $(unit)),$(shell cat $(unit).sources)))

octave: $(OCTAVE_FILES)
	@install -D -m 755 -t dist/octave $(OCTAVE_FILES) && install -m 644 -t dist/octave out/octave/*.m

$(OCTAVE_FILES) &: $(OCTAVE_INPUTS) | deps
	@$(call quietly,octave,scripts/build-octave.sh out/octave)

# The wheel, with the native build's static library linked in.
PYTHON := /usr/bin/python3
WHEEL_GLOB := dist/rawbytes-*.whl
python: native
	@$(call quietly,python,scripts/build-wheel.sh)

# The wheel goes into a fresh virtual environment offline; pytest runs there.
# The environment sees Debian's pytest, numpy and Dask, and rawbytes only
# from the wheel; test_wheel.py installs it once more where nothing else is.
check-python: python
	@echo '== Python: the wheel installed offline in a virtual environment, pytest'
	@$(call tested,python-tests,rm -rf out/python/venv && $(PYTHON) -m venv --system-site-packages out/python/venv \
	  && out/python/venv/bin/python -m pip install -q --no-index --disable-pip-version-check $(WHEEL_GLOB) \
	  && (cd out/python && RAWBYTES_WHEEL="$$(ls "$(CURDIR)"/$(WHEEL_GLOB))" RAWBYTES_SEALSUM="$(CURDIR)/dist/native/sealsum" \
	    PYTHONDONTWRITEBYTECODE=1 "$(CURDIR)/tests/support/run-pytest.sh" Python venv/bin/python -m pytest -ra "$(CURDIR)/tests/python"),Python)

release: build
	@$(call quietly,release,scripts/release.sh)

check-release: release
	@echo '== release archives: unpacked, checked and run'
	@$(call tested,release-tests,tests/release/check-archives.sh,release archives)
	@echo '== release packed twice: the same bytes'
	@$(call tested,release-reproducible,tests/release/check-reproducible.sh,reproducible release)
	@echo '== Octave package: pkg install, pkg test, calls, pkg uninstall'
	@$(call tested,package-test,tests/octave/run-package-tests.sh dist/$(PACKAGE)-$(VERSION).tar.gz,Octave package)

# Built from the Octave package that make release packs, and from the repository.
deb: release
	@$(call quietly,deb,scripts/build-deb.sh)
	@echo "Debian packages in dist/deb: $$(cd dist/deb && echo *.deb)"

check-deb: deb
	@echo '== the throwaway Debian 12 system: what it installs stays inside, no mount or process outlives it, it fails when it cannot be made'
	@$(call tested,testbed-tests,tests/deb/check-testbed.sh out/testbed,testbed)
	@echo '== Debian packages: lintian, built twice; in a throwaway Debian 12 system: installed, used as a user, autopkgtest, purged'
	@$(call tested,deb-tests,tests/deb/check-deb.sh,Debian packages)

# What this machine has installed, recorded once the dependencies are in and
# compared when every check has run: make check changes none of it.
host-state-record: deps
	@mkdir -p out && tests/deb/host-state.sh record out/host-state.before

check-host-state: host-state-record $(CHECKS)
	@echo "== this machine: dpkg and the project's installed packages as before make check"
	@$(call tested,host-state,tests/deb/host-state.sh compare out/host-state.before,host packages)

check-texts: build release deb
	@echo '== texts: what the README, NEWS and the packages say of the release, against what was built'
	@$(call tested,texts,tests/release/check-texts.sh,texts)

demo: build release
	@scripts/demo.sh

summary: build release
	@scripts/demo.sh --summary

# Everything is built first, then each test step runs in turn; the first
# failing step stops the run (make -k check runs the others too).
check: host-state-record build native-asan $(CROSS_PRESETS) release $(CHECKS) check-host-state

$(CHECK_PRESETS): check-%: %
	@echo "== tests: $*"
	@$(call tested,$*-tests,tests/support/run-ctest.sh "$* tests" out/$* -j $(JOBS),$* tests)

check-aarch64 check-s390x: check-%: linux-%
	@echo "== tests: linux-$* under QEMU"
	@$(call tested,linux-$*-tests,JOBS=$(JOBS) tests/cross/run-cross-tests.sh linux-$*,linux-$* under QEMU)

check-octave: octave
	@echo '== Octave tests: prebuilt plug-ins'
	@$(call tested,octave-tests,tests/octave/run-octave-tests.sh dist/octave,Octave tests)
	@echo '== Octave tests: plug-ins built by build_plugins.m'
	@$(call tested,octave-source-build-tests,tests/octave/run-source-build.sh,build_plugins)
	@echo '== Octave: the gateways refuse the interleaved-complex API (-R2018a)'
	@$(call tested,interleaved-guard,tests/octave/run-interleaved-guard.sh,interleaved-complex guard)

check-memcheck: linux-x86
	@echo '== valgrind memcheck: 32-bit Linux end-to-end tests'
	@$(call tested,memcheck,tests/memcheck/run-memcheck.sh,memcheck)

check-docs:
	@echo '== docs: every relative link in README.md and docs/ resolves'
	@$(call tested,docs-links,tests/docs/run-link-check.sh,link check)
	@echo '== docs: the map of the tree against the tree'
	@$(call tested,docs-layout,/usr/bin/python3 tests/docs/check_layout.py .,layout)

check-consumers: native
	@echo '== the installed library in projects of its own: find_package, pkg-config, dlopen, add_subdirectory, FetchContent'
	@$(call tested,consumers,tests/consumers/run-consumers.sh out/native out/consumers,consumers)

check-path: deps
	@echo "== a copy under a path holding a space, ', é and 日本: Windows tests, mexrun.exe, build_plugins"
	@$(call tested,path,tests/tree/check-unusual-path.sh,unusual path)

# Last: every step above wrote only into out/ and dist/.
check-tree: deps
	@echo '== shell scripts: shellcheck -S warning over every tracked one'
	@$(call tested,shellcheck,tests/tree/check-shell.sh,shellcheck)
	@echo '== source tree: nothing written beside the sources'
	@$(call tested,tree,tests/tree/check-clean.sh,source tree)

check-fuzz: native-asan
	@echo '== fuzzing, $(CHECK_FUZZ_SECONDS) s per target'
	@$(call tested,fuzz,tests/fuzz/run-fuzz.sh $(CHECK_FUZZ_SECONDS),fuzzing)

# The benchmarks' own lines only: make's notes on targets already built left out.
BENCH_QUIET := grep --line-buffered -v -E '^\[ *[0-9]+%\] (Built target|Generating)|^Scanning|^Consolidate'

bench: native
	@cmake --build out/native --target bench_ratios -- --no-print-directory | $(BENCH_QUIET)

bench-full: native
	@cmake --build out/native --target bench_ratios_full -- --no-print-directory | $(BENCH_QUIET)

fuzz: native-asan
	@tests/fuzz/run-fuzz.sh $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf out dist
