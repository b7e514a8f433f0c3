#!/usr/bin/env bash
# The tests of a build for another architecture, under QEMU's user mode, once
# per emulated CPU, each run with the kernel the dispatcher must choose there
# (CRC_EXPECT_KERNEL) and the kernels' ctest entries that must run or must be
# skipped on that CPU:
#   linux-aarch64  max: PMULL and SHA3, so every kernel runs and pmull_eor3 is
#                  the choice; cortex-a72: PMULL without SHA3, so pmull;
#                  cortex-a72 with PMULL hidden from getauxval by a preloaded
#                  library (QEMU 7.2 has no aarch64 model without PMULL, and
#                  no property that takes it away): the portable fallback.
#   linux-s390x    big-endian, the default CPU: the portable kernel.
# Usage: run-cross-tests.sh PRESET (from the top of the source tree).
set -uo pipefail
# shellcheck source=tests/support/steps.sh
. tests/support/steps.sh
preset=$1
build=out/$preset
jobs=${JOBS:-$(nproc)}

# The status of each named entry in a ctest log must be the given one.
expect() {
  local log=$1 status=$2 name
  shift 2
  for name in "$@"; do
    if grep -Eq "Test +#[0-9]+: $name \.+ *(\*\*\*)?$status " "$log"; then
      step_pass "$name: $status on this CPU"
    else
      step_fail "$name: expected $status on this CPU, got:"$'\n'"$(grep -E "Test +#[0-9]+: $name " "$log")"
    fi
  done
}

# run NAME EXPECTED-KERNEL [VAR=VALUE...]: the whole suite on one CPU.
run() {
  local name=$1 kernel=$2
  shift 2
  local log=$build/cross-$name.log
  echo "== $preset on $name: the dispatcher must choose $kernel"
  env "$@" CRC_EXPECT_KERNEL="$kernel" \
    tests/support/run-ctest.sh "$preset on $name" "$build" -j "$jobs" >"$log" 2>&1
  if tail -n 1 "$log" | grep -qE "^$preset on $name: [0-9]+ passed, [0-9]+ skipped, 0 failed$"; then
    grep -E '^SKIP |^note: ' "$log" || true
    step_pass "$(tail -n 1 "$log")"
  else
    cat "$log"
    step_fail "the tests of $preset on $name"
  fi
  expect "$log" Passed crc_fast_choice_for_this_cpu
  last_log=$log
}

steps_begin "$preset under QEMU"
case $preset in
  linux-aarch64)
    pmull=(crc_fast_pmull crc_combine_pmull crc_standard_pmull crc_skeleton_tests)
    eor3=(crc_fast_pmull_eor3 crc_combine_pmull_eor3 crc_standard_pmull_eor3)
    run max pmull_eor3 QEMU_CPU=max
    expect "$last_log" Passed "${pmull[@]}" "${eor3[@]}"
    run cortex-a72 pmull QEMU_CPU=cortex-a72
    expect "$last_log" Passed "${pmull[@]}"
    expect "$last_log" Skipped "${eor3[@]}"
    # The loader cuts its --preload list at spaces and colons, which the
    # clone's path may hold: the library goes over from a folder of /tmp.
    preload_dir=$(mktemp -d /tmp/rawbytes-preload.XXXXXX)
    trap 'rm -rf "$preload_dir"' EXIT
    cp "$build/no_pmull_preload.so" "$preload_dir/"
    run cortex-a72-without-pmull portable QEMU_CPU=cortex-a72 \
      RUN_QEMU_PRELOAD="$preload_dir/no_pmull_preload.so"
    expect "$last_log" Skipped "${pmull[@]}" "${eor3[@]}"
    ;;
  linux-s390x)
    run default-cpu portable
    ;;
  *)
    step_fail "no emulated runs for preset $preset"
    ;;
esac
steps_end
