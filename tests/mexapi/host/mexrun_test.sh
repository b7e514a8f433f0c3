#!/usr/bin/env bash
# mexrun as a person uses it: its output format, exit statuses and options.
# usage: mexrun_test.sh DIST_DIR [RUNNER]   (RUNNER: e.g. the Wine wrapper)
set -uo pipefail
dist=$1
runner=${2:-}
if [ -n "$runner" ]; then
  mexrun=(env "$runner" "$dist/mexrun.exe")
  sealfold=sealfold.mexw32
  rawsingle=rawsingle.dll
else
  mexrun=("$dist/mexrun")
  sealfold=sealfold.mexglx
  rawsingle=rawsingle.mexglx
fi
release=$(head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../../../VERSION")
cd "$dist"
passed=0
failed=0

expect() { # NAME STATUS EXPECTED_OUTPUT -- ARGS...
  local name=$1 status=$2 expected=$3
  shift 4
  local out rc
  out=$("${mexrun[@]}" "$@" 2>&1 | tr -d '\r')
  rc=${PIPESTATUS[0]}
  if [ "$rc" -eq "$status" ] && [ "$out" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: status %s (want %s)\n--- got\n%s\n--- want\n%s\n' "$name" "$rc" "$status" "$out" "$expected"
  fi
}

expect "trace and result" 0 'cp_size 00000004
crc ffffffff
cp 64
cp 63
cp 62
cp 61
plhs[0] = uint32 1x1
  value: 3667062706
  bytes: b2 ef 92 da' -- "$sealfold" 'uint8([97 98 99 100])' 'uint32(4294967295)'

expect "error and audit" 1 'error: Too many output arguments.
created: 0
unplaced: 0' -- --nlhs 2 --audit "$sealfold" 'uint8([97 98 99 100])' 'uint32(0)'

expect "statement call" 0 'plhs[0] = double 1x1
  value: -3.1415927410125732
  bytes: 00 00 00 60 fb 21 09 c0' -- --nlhs 0 "$rawsingle" 'uint8([192 73 15 219])'

expect "signalling NaN delivered quiet" 0 'plhs[0] = double 1x1
  value: NaN
  bytes: 00 00 00 20 00 00 f8 7f' -- "$rawsingle" 'uint8([127 128 0 1])'

expect "requested output left unassigned" 0 'plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f
plhs[1] not assigned' -- --nlhs 2 "$rawsingle" 'uint32(32831)'

expect "refusal" 1 'error: Input argument should hold at least four bytes.' -- "$rawsingle" 'uint8([63 128 0])'

expect "bad literal" 2 "mexrun: argument 'uint8([1 2': unterminated '['" -- "$sealfold" 'uint8([1 2' 'uint32(0)'

expect "sparse argument refused" 1 'error: Input argument should hold at least four bytes.' -- \
  "$rawsingle" 'sparse(logical([1 0; 0 1]))'

expect "sparse argument decoded" 0 'plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f' -- "$rawsingle" 'sparse([0 0; 0 1.00000000000729])'

# Sizes the host cannot address, and strict options: a message and status 2,
# never an abort and never a quietly different argument.
expect "array beyond the address space" 2 \
  "mexrun: argument 'zeros(100000, 100000, 'uint8')': a 100000x100000 uint8 array is more than this host can address" \
  -- "$sealfold" "zeros(100000, 100000, 'uint8')" 'uint32(0)'
expect "size beyond the address space" 2 \
  "mexrun: argument 'zeros(1, 4294967296, 'uint8')': size 4294967296 at position 10 is more than this host can address" \
  -- "$sealfold" "zeros(1, 4294967296, 'uint8')" 'uint32(0)'
expect "array literal that once leaked" 2 \
  "mexrun: argument 'uint8(cell(1, 1))': uint8() takes a full numeric value, not cell 1x1" \
  -- "$rawsingle" 'uint8(cell(1, 1))'
for bad in x -1 1025 2x '' ' 1' 1.0 99999999999999999999; do
  expect "--nlhs '$bad'" 2 "mexrun: --nlhs takes a whole number from 0 to 1024, not '$bad'" -- \
    --nlhs "$bad" "$rawsingle" 'uint8([63 128 0 0])'
done
expect "--nlhs without a value" 2 "mexrun: --nlhs takes a whole number from 0 to 1024" -- --nlhs
expect "--nlhs at its limit" 0 "plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f
$(for ((k = 1; k < 1024; ++k)); do echo "plhs[$k] not assigned"; done)" -- --nlhs 1024 "$rawsingle" 'uint32(32831)'

if [ -z "$runner" ]; then
  # Memory the system will not give: a message, not an abort.
  out=$(ulimit -v 400000; "${mexrun[@]}" "$rawsingle" "zeros(1, 1000000000, 'uint8')" 2>&1)
  rc=$?
  want="mexrun: argument 'zeros(1, 1000000000, 'uint8')': not enough memory for a 1x1000000000 uint8 array"
  if [ "$rc" -eq 2 ] && [ "$out" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL memory refused: status %s\n%s\n' "$rc" "$out"
  fi
fi

out=$("${mexrun[@]}" nothing-here.mex 2>&1)
rc=$?
if [ "$rc" -eq 2 ] && [[ "$out" == "mexrun: cannot load "* ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  printf 'FAIL missing plug-in: status %s\n%s\n' "$rc" "$out"
fi

# --help names the release, from the one file that defines it.
out=$("${mexrun[@]}" --help 2>&1 | tr -d '\r' | head -n 1)
if [ "$out" = "mexrun $release" ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  printf 'FAIL --help names the release: got %s, want mexrun %s\n' "$out" "$release"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
