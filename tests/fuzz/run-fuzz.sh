#!/usr/bin/env bash
# Fuzzes each gateway and the argument literal parser for SECONDS seconds, starting from a scratch copy of its
# seed corpus so the corpus in the repository stays as it is. Exits non-zero
# on any finding; the inputs that caused it are kept in out/fuzz-findings/.
#   tests/fuzz/run-fuzz.sh SECONDS   (fuzzers from out/native-asan, or $FUZZ_BUILD_DIR)
set -euo pipefail

seconds=${1:?usage: run-fuzz.sh SECONDS}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/out/native-asan}
findings=$root/out/fuzz-findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
clean=0
for target in sealfold rawsingle literal; do
  fuzzer=$build/tests/fuzz/${target}_fuzz
  if [[ ! -x $fuzzer ]]; then
    echo "$fuzzer is missing: build the native-asan preset first" >&2
    exit 2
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
    echo "$target: ok, $seconds s, $rate execs/s; $done_line"
    clean=$((clean + 1))
  else
    status=1
    tail -n 40 "$log"
    mkdir -p "$findings/$target"
    cp "$log" "$findings/$target/log"
    cp -r "$artifacts/." "$findings/$target/" 2>/dev/null || true
    echo "$target: FINDING or no end of run; inputs and log in $findings/$target" >&2
  fi
done
if [ "$status" -eq 0 ]; then
  echo "fuzzing: $clean of 3 targets ran $seconds s each to their end without a finding"
fi
exit "$status"
