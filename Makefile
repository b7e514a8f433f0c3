# Thin wrapper over the CMake presets (CMakePresets.json).
#   make         install what is missing, build every deliverable into dist/, show them
#   make check   the same set-up, then every test
#   make bench   the CRC throughput benchmark against zlib
#   make fuzz    the fuzz targets, FUZZ_SECONDS each (default 600)
#   make release the release archives and the Octave package in dist/ (make does this too)
#   make check-release  unpack the archives and run them, install and test the package

SHELL := bash
.SHELLFLAGS := -euo pipefail -c
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
CHECK_FUZZ_SECONDS ?= 60
PRESETS := windows-x86 linux-x86 native
WINE := tests/run-wine
LOG = out/$(1).log
VERSION := $(shell head -n 1 VERSION)
PACKAGE := $(shell sed -n 's/^Name: //p' cmake/release/octave/DESCRIPTION.in)

# Runs a step with its output in a log, shown only when the step fails.
quietly = mkdir -p out && { $(2); } > $(call LOG,$(1)) 2>&1 || { cat $(call LOG,$(1)); exit 1; }

.PHONY: all deps build check demo bench fuzz format clean $(PRESETS) native-asan octave \
  release check-release

all: build release demo

deps:
	@cmake/install-deps.sh

build: $(PRESETS) octave

$(PRESETS) native-asan: deps
	@$(call quietly,$@,cmake --preset $@ && cmake --build out/$@ -j $(JOBS))

octave: deps
	@$(call quietly,octave,tests/octave/build-octave.sh dist/octave)

release: build
	@$(call quietly,release,cmake/release/release.sh)

check-release: release
	@echo '== release archives: unpacked, checked and run'; tests/release/check-archives.sh
	@echo '== Octave package: pkg install, pkg test, calls, pkg uninstall'
	@$(call quietly,package-test,tests/octave/run-package-tests.sh dist/$(PACKAGE)-$(VERSION).tar.gz) \
	  && tail -n 1 $(call LOG,package-test)

demo: build release
	@echo '== sealfold.mexw32 (32-bit Windows, under Wine)'
	@cd dist/windows-x86 && ../../$(WINE) mexrun.exe sealfold.mexw32 'uint8([97 98 99 100])' 'uint32(4294967295)'
	@echo '== rawsingle.dll (32-bit Windows, under Wine)'
	@cd dist/windows-x86 && ../../$(WINE) mexrun.exe rawsingle.dll 'uint8([192 73 15 219])'
	@echo '== rawsingle.mexglx (32-bit Linux)'
	@dist/linux-x86/mexrun dist/linux-x86/rawsingle.mexglx 'uint8([192 73 15 219])'
	@dist/linux-x86/mexrun --version dist/linux-x86/rawsingle.mexglx
	@echo '== sealfold.mexglx (32-bit Linux)'
	@dist/linux-x86/mexrun dist/linux-x86/sealfold.mexglx 'uint32(1633837924)' 'uint32(4294967295)'
	@echo '== Octave'
	@octave-cli --norc --quiet --eval "addpath('dist/octave'); \
	  v = sealfold(uint8([97 98 99 100]), uint32(4294967295)); \
	  printf('bytes: %s\n', sprintf('%02x ', typecast(v, 'uint8'))); \
	  printf('rawsingle: %.25g\n', rawsingle(uint8([192 73 15 219])))"
	@echo '== sealsum (native command-line tool)'
	@printf 'dcba' | dist/native/sealsum -
	@echo; echo 'Deliverables:'; ls -l dist/windows-x86/sealfold.mexw32 dist/windows-x86/rawsingle.dll \
	  dist/linux-x86/rawsingle.mexglx dist/linux-x86/sealfold.mexglx dist/octave/*.mex dist/native/sealsum \
	  dist/$(PACKAGE)-$(VERSION)-windows-x86.zip dist/$(PACKAGE)-$(VERSION)-linux-x86.tar.gz \
	  dist/$(PACKAGE)-$(VERSION).tar.gz

check: build native-asan release
	@for p in $(PRESETS) native-asan; do \
	  echo "== tests: $$p"; ctest --test-dir out/$$p --output-on-failure -j $(JOBS) | tail -n 3; done
	@echo '== Octave tests: prebuilt plug-ins'; tests/octave/run-octave-tests.sh dist/octave
	@echo '== Octave tests: plug-ins built by build_plugins.m'; tests/octave/run-source-build.sh
	@echo '== valgrind memcheck: 32-bit Linux end-to-end tests'; tests/memcheck/run-memcheck.sh
	@echo '== fuzzing, $(CHECK_FUZZ_SECONDS) s per target'; tests/fuzz/run-fuzz.sh $(CHECK_FUZZ_SECONDS)
	@$(MAKE) --no-print-directory check-release

bench: native
	@cmake --build out/native --target bench_ratios

fuzz: native-asan
	@tests/fuzz/run-fuzz.sh $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf out dist
