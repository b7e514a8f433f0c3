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
release=$(head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../../VERSION")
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
