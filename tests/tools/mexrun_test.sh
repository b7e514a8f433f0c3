#!/usr/bin/env bash
# mexrun as a person uses it: its output format, exit statuses, options and
# messages, and each argument literal as the bytes a plug-in receives.
# usage: mexrun_test.sh DIST_DIR ECHO_PLUGIN RUNNER UNVERSIONED
#   ECHO_PLUGIN: a plug-in that prints what it was given; RUNNER: e.g. the
#   Wine wrapper, or '' for none; UNVERSIONED: a Linux plug-in without a
#   mexVersion export ('' on Windows, where every plug-in is one)
# It reports through tests/support/steps.sh: its last line is the closing
# line "mexrun: P passed, S skipped, F failed".
set -uo pipefail
# shellcheck source=tests/support/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
steps_begin mexrun
dist=$1
echo_plugin=$(realpath --relative-to="$dist" "$2")
runner=${3:-}
if [ -n "$runner" ]; then
  mexrun=(env "$runner" "$dist/mexrun.exe")
  sealfold=sealfold.mexw32
  rawsingle=rawsingle.dll
  unversioned=${4:-$rawsingle}
else
  mexrun=("$dist/mexrun")
  sealfold=sealfold.mexglx
  rawsingle=rawsingle.mexglx
  unversioned=${4:?a Linux plug-in without mexVersion}
fi
release=$(head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../../VERSION")
if ! cd "$dist"; then
  step_fail "cannot enter $dist"
  steps_end
  exit
fi

# A step's name on one line, its line breaks written as \n and \r.
one_line() {
  local text=${1//$'\n'/\\n}
  printf '%s' "${text//$'\r'/\\r}"
}

expect() { # NAME STATUS EXPECTED_OUTPUT -- ARGS...
  local name
  name=$(one_line "$1")
  local status=$2 expected=$3
  shift 4
  local out rc
  out=$("${mexrun[@]}" "$@" 2>&1)
  rc=$?
  out=${out//$'\r'/}
  if [ "$rc" -eq "$status" ] && [ "$out" = "$expected" ]; then
    step_pass "$name"
  else
    step_fail "$name: status $rc (want $status)"
    printf -- '--- got\n%s\n--- want\n%s\n' "$out" "$expected"
  fi
}

same() { # NAME -- ARGS... -- ARGS...: both calls print the same and exit alike
  local name
  name=$(one_line "$1")
  shift 2
  local first=() second=()
  while [ "$1" != "--" ]; do
    first+=("$1")
    shift
  done
  shift
  second=("$@")
  local out1 out2 rc1 rc2
  out1=$("${mexrun[@]}" "${first[@]}" 2>&1)
  rc1=$?
  out2=$("${mexrun[@]}" "${second[@]}" 2>&1)
  rc2=$?
  out1=${out1//$'\r'/}
  out2=${out2//$'\r'/}
  if [ "$rc1" -eq "$rc2" ] && [ "$out1" = "$out2" ] && [ -n "$out1" ]; then
    step_pass "$name"
  else
    step_fail "$name: status $rc1 and $rc2"
    printf -- '--- got\n%s\n--- want the same as\n%s\n' "$out1" "$out2"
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
expect "audit of a call that returned" 0 'plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f
created: 1
unplaced: 0' -- --audit --nlhs=1 "$rawsingle" 'uint8([63 128 0 0])'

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
# Each literal as MATLAB (R2019b and later) builds it, as the bytes a
# plug-in receives: class number, size, real and imaginary data.
one='00 00 00 00 00 00 f0 3f' two='00 00 00 00 00 00 00 40' three='00 00 00 00 00 00 08 40'
four='00 00 00 00 00 00 10 40' zero='00 00 00 00 00 00 00 00'
received() { # NAME LITERAL EXPECTED: what echo_plugin prints for the one argument
  expect "$1" 0 "$3" -- --nlhs=0 "$echo_plugin" "$2"
}
refused() { # LITERAL MESSAGE: mexrun's refusal of the literal, with status 2
  expect "refused: $1" 2 "mexrun: argument '$1': $2" -- --nlhs=0 "$echo_plugin" "$1"
}
received "0xFF is uint8" '0xFF' 'prhs[0] class 9 1x1
  real: ff'
received "0x100 is uint16" '0x100' 'prhs[0] class 11 1x1
  real: 00 01'
received "0x61626364 is uint32" '0x61626364' 'prhs[0] class 13 1x1
  real: 64 63 62 61'
received "0x100000000 is uint64" '0x100000000' 'prhs[0] class 15 1x1
  real: 00 00 00 00 01 00 00 00'
received "0b101 is uint8" '0b101' 'prhs[0] class 9 1x1
  real: 05'
received "0xFFs8 is int8 -1" '0xFFs8' 'prhs[0] class 8 1x1
  real: ff'
received "0x1u16" '0x1u16' 'prhs[0] class 11 1x1
  real: 01 00'
received "int8(-0x10) is 0" 'int8(-0x10)' 'prhs[0] class 8 1x1
  real: 00'
received "a bracket is built as double first" 'uint64([9007199254740993])' 'prhs[0] class 15 1x1
  real: 00 00 00 00 00 00 20 00'
received "a bare literal to uint64 stays exact" 'uint64(9007199254740993)' 'prhs[0] class 15 1x1
  real: 01 00 00 00 00 00 20 00'
received "'' is 0x0" "''" 'prhs[0] class 4 0x0
  real:'
received "1+2i" '1+2i' "prhs[0] class 6 1x1 complex
  real: $one
  imag: $two"
received "[1+2i 3]" '[1+2i 3]' "prhs[0] class 6 1x2 complex
  real: $one $three
  imag: $two $zero"
received "2i" '2i' "prhs[0] class 6 1x1 complex
  real: $zero
  imag: $two"
received "1j" '1j' "prhs[0] class 6 1x1 complex
  real: $zero
  imag: $one"
received "pi" 'pi' 'prhs[0] class 6 1x1
  real: 18 2d 44 54 fb 21 09 40'
received "Inf, -Inf and NaN" '[Inf -Inf NaN]' 'prhs[0] class 6 1x3
  real: 00 00 00 00 00 00 f0 7f 00 00 00 00 00 00 f0 ff 00 00 00 00 00 00 f8 7f'
received "an integer class wins over double" '[uint8(200) 300]' 'prhs[0] class 9 1x2
  real: c8 ff'
received "char with double gives char" "['a' 66]" 'prhs[0] class 4 1x2
  real: 61 00 42 00'
received "logical with double gives double" '[true 2]' "prhs[0] class 6 1x2
  real: $one $two"
received "of two integer classes the leftmost" '[uint8(1) int8(-1)]' 'prhs[0] class 9 1x2
  real: 01 00'
received "[1 []]" '[1 []]' "prhs[0] class 6 1x1
  real: $one"
received "[[1 2] 3]" '[[1 2] 3]' "prhs[0] class 6 1x3
  real: $one $two $three"
received "rows of nested brackets" '[[1 2]; 3 4]' "prhs[0] class 6 2x2
  real: $one $three $two $four"
refused "logical(1+2i)" "Complex values cannot be converted to logicals."
refused "[1 2; 3]" "Dimensions of arrays being concatenated are not consistent."
refused "[[1 2]; 3]" "Dimensions of arrays being concatenated are not consistent."
refused "['a' true]" "Conversion to char from logical is not possible."
refused "0x100s8" "0x100s8 at position 1 does not fit int8"
refused "0xFF + 1" "only decimal numbers, Inf, NaN and pi can be added or subtracted, at position 6"
# A line break in brackets starts a row, outside quotes, and rows take
# their class before they are joined one above the other.
received "a line break in brackets starts a row" $'[1 2\n3 4]' "prhs[0] class 6 2x2
  real: $one $three $two $four"
received "CR LF in brackets starts a row" $'uint8([1 2\r\n3 4])' 'prhs[0] class 9 2x2
  real: 01 03 02 04'
received "text rows on lines of their own" $'[\'ab\'\n\'cd\']' 'prhs[0] class 4 2x2
  real: 61 00 63 00 62 00 64 00'
received "a single row rounds before it becomes int32" '[single(1) 16777217; int32(1) 2]' \
  'prhs[0] class 12 2x2
  real: 01 00 00 00 01 00 00 00 00 00 00 01 02 00 00 00'
received "a logical and double row joins a char row" "[true 1; 'a' 'b']" 'prhs[0] class 4 2x2
  real: 01 00 61 00 01 00 62 00'
received "an int8 row over a double row" '[int8(1) uint8(200); 3 4]' 'prhs[0] class 8 2x2
  real: 01 03 7f 04'
received "Inf and a number apart" '[Inf 1]' "prhs[0] class 6 1x2
  real: 00 00 00 00 00 00 f0 7f $one"
received "a space before a parenthesis outside brackets" 'uint8 (5)' 'prhs[0] class 9 1x1
  real: 05'
space_split="inside brackets it splits the call, as in MATLAB"
refused $'\'ab\ncd\'' 'unterminated string: a line break at position 4'
refused $'uint8(\n1)' 'unexpected line break at position 7'
refused "[Inf1]" "unknown function 'Inf1'"
refused "[NaN1]" "unknown function 'NaN1'"
refused "[2pi]" "unexpected text at position 3"
refused "char(true)" "Conversion to char from logical is not possible."
refused "char([true false])" "Conversion to char from logical is not possible."
refused "[complex (1, 2)]" "space before '(' at position 10: $space_split"
refused "[zeros (1, 2)]" "space before '(' at position 8: $space_split"
refused "[int8(1) uint8(200); uint8(3) int8(-4)]" \
  "rows of int8 and uint8 one above the other at position 1: mexrun does not guess MATLAB's class for them"
# Two rows are a matrix, which sealfold refuses as MATLAB's would be.
expect "rows on two lines reach sealfold as a matrix" 1 \
  'error: Input data should be a scalar or vector.' -- \
  "$sealfold" $'uint8([97 98 99 100\n 97 98 99 100])' 'uint32(4294967295)'
# The plug-ins take them as MATLAB would pass them.
expect "a hex init reaches sealfold as uint32" 0 'cp_size 00000004
crc 61626364
cp 64
cp 63
cp 62
cp 61
plhs[0] = uint32 1x1
  value: 4294967295
  bytes: ff ff ff ff' -- "$sealfold" 'uint8([97 98 99 100])' 0x61626364
same "hex data" -- "$sealfold" '[0x61 0x62 0x63 0x64]' 0xFFFFFFFF \
  -- "$sealfold" 'uint8([97 98 99 100])' 'uint32(4294967295)'
expect "uint8('') is 0x0 and gets the shape message" 1 \
  'error: Input data should be a scalar or vector.' -- "$sealfold" "uint8('')" 'uint32(0)'

if [ -z "$runner" ]; then
  # Windows programs get their arguments as UTF-16, so only here can the
  # bytes be invalid.
  expect "invalid UTF-8" 2 "mexrun: argument ''"$'\xff'"'': invalid UTF-8 in a string at position 2" -- \
    "$rawsingle" "'"$'\xff'"'"
else
  step_skip "invalid UTF-8" "a Windows program gets its arguments as UTF-16"
fi

try="Try 'mexrun --help' for more information."
for bad in x -1 1025 2x '' ' 1' 1.0 99999999999999999999; do
  expect "--nlhs '$bad'" 2 "mexrun: invalid --nlhs value '$bad': needs a whole number from 0 to 1024
$try" -- --nlhs "$bad" "$rawsingle" 'uint8([63 128 0 0])'
  expect "--nlhs='$bad'" 2 "mexrun: invalid --nlhs value '$bad': needs a whole number from 0 to 1024
$try" -- "--nlhs=$bad" "$rawsingle" 'uint8([63 128 0 0])'
done
expect "--nlhs without a value" 2 "mexrun: option '--nlhs' requires an argument
$try" -- --nlhs
expect "--nlhs at its limit" 0 "plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f
$(for ((k = 1; k < 1024; ++k)); do echo "plhs[$k] not assigned"; done)" -- --nlhs=1024 "$rawsingle" 'uint32(32831)'
same "--nlhs=N and --nlhs N and an abbreviation" -- --nlhs=2 "$rawsingle" 'uint32(32831)' \
  -- --nl 2 "$rawsingle" 'uint32(32831)'
expect "unknown option" 2 "mexrun: unrecognized option '--bogus'
$try" -- --bogus "$rawsingle"
expect "unknown short option" 2 "mexrun: invalid option -- 'x'
$try" -- -x "$rawsingle"
expect "a value for an option that takes none" 2 "mexrun: option '--audit' takes no value
$try" -- --audit=1 "$rawsingle"
expect "no plug-in" 2 "mexrun: missing PLUGIN operand
$try" -- --audit
expect "nothing at all" 2 "mexrun: missing PLUGIN operand
$try" --
# Options end at the plug-in: what follows is a literal, even -5 or --audit.
expect "a literal that looks like an option" 0 "prhs[0] class 6 1x1
  real: 00 00 00 00 00 00 14 c0" -- --nlhs=0 "$echo_plugin" -5
expect "an option after the plug-in is a literal" 2 \
  "mexrun: argument '--audit': unknown function 'audit'" -- "$rawsingle" 'uint32(32831)' --audit
expect "-- before the plug-in" 0 "plhs[0] = double 1x1
  value: 1
  bytes: 00 00 00 00 00 00 f0 3f" -- -- "$rawsingle" 'uint32(32831)'

if [ -z "$runner" ]; then
  # Memory the system will not give: a message, not an abort.
  out=$(ulimit -v 400000; "${mexrun[@]}" "$rawsingle" "zeros(1, 1000000000, 'uint8')" 2>&1)
  rc=$?
  want="mexrun: argument 'zeros(1, 1000000000, 'uint8')': not enough memory for a 1x1000000000 uint8 array"
  if [ "$rc" -eq 2 ] && [ "$out" = "$want" ]; then
    step_pass "memory refused"
  else
    step_fail "memory refused: status $rc"
    printf '%s\n' "$out"
  fi
else
  step_skip "memory refused" "checked on Linux only: the address-space limit would bind Wine itself"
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
else
  step_skip "mexVersion" "no Windows plug-in exports it"
fi

if [ -z "$runner" ]; then
  # Output that cannot be written: a message and status 1, whatever the call did.
  for args in "$sealfold|uint8([97 98 99 100])|uint32(0)" "--help" "--version|$rawsingle"; do
    IFS='|' read -ra words <<< "$args"
    err=$("${mexrun[@]}" "${words[@]}" 2>&1 >/dev/full)
    rc=$?
    if [ "$rc" -eq 1 ] && [ "$err" = "mexrun: cannot write the output: No space left on device" ]; then
      step_pass "output to /dev/full ($args)"
    else
      step_fail "output to /dev/full ($args): status $rc"
      printf '%s\n' "$err"
    fi
  done
else
  step_skip "output to /dev/full" "checked on Linux only: /dev/full is no Windows device"
fi

# --help names the release, from the one file that defines it, and starts
# as a usage text does.
help=$("${mexrun[@]}" --help 2>&1 | tr -d '\r')
if [ "$(head -n 1 <<< "$help")" = "Usage: mexrun [OPTION]... PLUGIN [ARGUMENT]..." ] &&
  [ "$(tail -n 1 <<< "$help")" = "mexrun $release" ]; then
  step_pass "--help: first and last lines"
else
  step_fail "--help: first and last lines"
  printf '%s\n' "$help"
fi
# Every word --audit prints is explained in --help.
mapfile -t audit_words < <("${mexrun[@]}" --audit "$rawsingle" 'uint32(32831)' 2>&1 | tr -d '\r' |
  sed -n 's/^\([a-z]*\): [0-9]*$/\1/p')
for word in "${audit_words[@]}"; do
  if grep -qE "^ $word: N +[a-z]" <<< "$help"; then
    step_pass "--help explains --audit's word $word"
  else
    step_fail "--help explains --audit's word $word"
  fi
done
if [ "${#audit_words[@]}" -eq 2 ]; then
  step_pass "--audit prints two counts"
else
  step_fail "--audit printed ${audit_words[*]}"
fi

steps_end
