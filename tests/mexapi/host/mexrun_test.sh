#!/usr/bin/env bash
# mexrun as a person uses it: its output format, exit statuses and options.
# usage: mexrun_test.sh DIST_DIR [RUNNER [UNVERSIONED]]
#   RUNNER: e.g. the Wine wrapper, or '' for none; UNVERSIONED: a Linux
#   plug-in without a mexVersion export (every Windows plug-in is one)
set -uo pipefail
dist=$1
runner=${2:-}
if [ -n "$runner" ]; then
  mexrun=(env "$runner" "$dist/mexrun.exe")
  sealfold=sealfold.mexw32
  rawsingle=rawsingle.dll
  unversioned=${3:-$rawsingle}
else
  mexrun=("$dist/mexrun")
  sealfold=sealfold.mexglx
  rawsingle=rawsingle.mexglx
  unversioned=${3:?a Linux plug-in without mexVersion}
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

same() { # NAME -- ARGS... -- ARGS...: both calls print the same and exit alike
  local name=$1
  shift 2
  local first=() second=()
  while [ "$1" != "--" ]; do
    first+=("$1")
    shift
  done
  shift
  second=("$@")
  local out1 out2 rc1 rc2
  out1=$("${mexrun[@]}" "${first[@]}" 2>&1 | tr -d '\r')
  rc1=${PIPESTATUS[0]}
  out2=$("${mexrun[@]}" "${second[@]}" 2>&1 | tr -d '\r')
  rc2=${PIPESTATUS[0]}
  if [ "$rc1" -eq "$rc2" ] && [ "$out1" = "$out2" ] && [ -n "$out1" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: status %s and %s\n--- got\n%s\n--- want the same as\n%s\n' "$name" "$rc1" "$rc2" "$out1" "$out2"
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
# Literals as MATLAB reads them, through the plug-ins: each call converts
# what its argument evaluates to, innermost first.
expect "inner conversion saturates first" 0 'cp_size 00000004
crc 000000ff
cp 64
cp 63
cp 62
cp 61
plhs[0] = uint32 1x1
  value: 3367260594
  bytes: b2 51 b4 c8' -- "$sealfold" 'uint8([97 98 99 100])' 'uint32(uint8(4294967295))'
same "uint32(uint8(300)) is 255" -- "$sealfold" 'uint8([97 98 99 100])' 'uint32(uint8(300))' \
  -- "$sealfold" 'uint8([97 98 99 100])' 'uint32(255)'
same "uint32(uint8(300)) as data" -- "$sealfold" 'uint32(uint8(300))' 'uint32(0)' \
  -- "$sealfold" 'uint8([255 0 0 0])' 'uint32(0)'
# 0.1 in single precision is 0x3FB99999A0000000 as a double; rawsingle reads
# its first four bytes in memory, 00 00 00 a0.
expect "double of a single keeps the single's value" 0 'plhs[0] = double 1x1
  value: 2.2420775429197073e-43
  bytes: 00 00 00 00 00 00 14 37' -- "$rawsingle" 'double(single(0.1))'
same "logical of a uint8 made from NaN" -- "$rawsingle" 'logical(uint8([NaN 1 1 1]))' \
  -- "$rawsingle" 'uint8([0 1 1 1])'
expect "a minus with spaces on both sides is binary" 0 'cp_size 00000004
crc 00000000
cp 05
cp 04
cp 03
cp 00
plhs[0] = uint32 1x1
  value: 3539207652
  bytes: e4 05 f4 d2' -- "$sealfold" 'uint8([1 - 2 3 4 5])' 'uint32(0)'
same "a minus after a space only starts an element" -- "$sealfold" 'uint8([1 -2 3 4])' 'uint32(0)' \
  -- "$sealfold" 'uint8([1 0 3 4])' 'uint32(0)'
same "chars are UTF-16 code units" -- "$rawsingle" "'éé'" -- "$rawsingle" 'uint8([233 0 233 0])'
same "uint8 of chars" -- "$sealfold" "uint8('éééé')" 'uint32(0)' -- "$sealfold" 'uint8([233 233 233 233])' 'uint32(0)'
same "a character beyond U+FFFF is a surrogate pair" -- "$rawsingle" "'😀'" \
  -- "$rawsingle" 'uint8([61 216 0 222])'
if [ -z "$runner" ]; then
  # Windows programs get their arguments as UTF-16, so only here can the
  # bytes be invalid.
  expect "invalid UTF-8" 2 "mexrun: argument ''"$'\xff'"'': invalid UTF-8 in a string at position 2" -- \
    "$rawsingle" "'"$'\xff'"'"
fi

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

if [ -n "$runner" ]; then
  # LoadLibrary's ERROR_MOD_NOT_FOUND.
  expect "missing plug-in" 2 "mexrun: cannot load nothing-here.mex (error 126)" -- nothing-here.mex
else
  expect "missing plug-in" 2 \
    "mexrun: cannot load nothing-here.mex: cannot open shared object file: No such file or directory" \
    -- nothing-here.mex
fi
expect "no mexVersion export" 2 "mexrun: the plug-in has no mexVersion export" -- --version "$unversioned"
if [ -z "$runner" ]; then
  expect "mexVersion" 0 "MATLAB R14 native" -- --version "$rawsingle"
fi
expect "unknown option" 2 "mexrun: unknown option '--bogus'; see mexrun --help" -- --bogus "$rawsingle"
expect "unknown option alone" 2 "mexrun: unknown option '--nlhs=2'; see mexrun --help" -- --nlhs=2

if [ -z "$runner" ]; then
  # Output that cannot be written: a message and status 1, whatever the call did.
  for args in "$sealfold|uint8([97 98 99 100])|uint32(0)" "--help" "--version|$rawsingle"; do
    IFS='|' read -ra words <<< "$args"
    err=$("${mexrun[@]}" "${words[@]}" 2>&1 >/dev/full)
    rc=$?
    if [ "$rc" -eq 1 ] && [ "$err" = "mexrun: cannot write the output: No space left on device" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      printf 'FAIL output to /dev/full (%s): status %s\n%s\n' "$args" "$rc" "$err"
    fi
  done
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
