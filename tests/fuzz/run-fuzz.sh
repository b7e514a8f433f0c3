#!/usr/bin/env bash
# Fuzzes each target the build lists (each gateway and the argument literal
# parser) for SECONDS seconds, starting from a scratch copy of its seed
# corpus so the corpus in the repository stays as it is. Fails on any
# finding; the inputs that caused it are kept in out/fuzz-findings/.
#   tests/fuzz/run-fuzz.sh SECONDS   (fuzzers from out/native-asan, or $FUZZ_BUILD_DIR)
set -uo pipefail

seconds=${1:?usage: run-fuzz.sh SECONDS}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$root/tests/support/steps.sh"
build=${FUZZ_BUILD_DIR:-$root/out/native-asan}
findings=$root/out/fuzz-findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps_begin "fuzzing"
# The targets tests/fuzz/CMakeLists.txt makes, as that build lists them.
targets=()
if [[ -f $build/tests/fuzz/fuzz_targets.txt ]]; then
  mapfile -t targets < "$build/tests/fuzz/fuzz_targets.txt"
else
  step_fail "no list of fuzz targets in $build/tests/fuzz: build the native-asan preset first"
fi
for target in "${targets[@]}"; do
  fuzzer=$build/tests/fuzz/${target}_fuzz
  if [[ ! -x $fuzzer ]]; then
    step_fail "$fuzzer is missing: build the native-asan preset first"
    continue
  fi
  corpus=$work/$target/corpus
  artifacts=$work/$target/artifacts
  mkdir -p "$corpus" "$artifacts"
  cp "$here/corpus/$target/"* "$corpus/"
  log=$work/$target/log
  dict=()
  if [[ -f $here/$target.dict ]]; then
    dict=(-dict="$here/$target.dict")
  fi
  # A slow input counts as a finding too; RSS stays near 0.5 GB in practice.
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$corpus" > "$log" 2>&1 &&
      done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1); then
    # libFuzzer prints DONE only when the run reached its end.
    rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log")
    step_pass "$target: $seconds s to the end without a finding, $rate execs/s; $done_line"
  else
    tail -n 40 "$log"
    mkdir -p "$findings/$target"
    cp "$log" "$findings/$target/log"
    cp -r "$artifacts/." "$findings/$target/" 2>/dev/null || true
    step_fail "$target: a finding or no end of run; inputs and log in $findings/$target"
  fi
done
steps_end
