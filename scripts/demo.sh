#!/usr/bin/env bash
# Shows every deliverable in dist/ at work: each plug-in called with the same
# arguments on every platform, each call written as a MATLAB prompt shows it,
# then the files themselves.
#   scripts/demo.sh            the whole demonstration
#   scripts/demo.sh --summary  the whole demonstration when a deliverable
#                              changed since the last one, a short summary
#                              otherwise (what make prints)
# The 32-bit files run through the bundled host mexrun (the Windows pair
# under Wine), the Octave files in octave-cli.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
version=$(head -n 1 VERSION)
name=$(scripts/package-name.sh)
wine=scripts/run-wine

# The one set of calls, shown and made on every platform.
sealfold_args=('uint8([97 98 99 100])' 'uint32(4294967295)')
rawsingle_args=('uint8([192 73 15 219])')

plugins=(dist/windows-x86/sealfold.mexw32 dist/windows-x86/rawsingle.dll
  dist/linux-x86/sealfold.mexglx dist/linux-x86/rawsingle.mexglx
  dist/octave/sealfold.mex dist/octave/rawsingle.mex)
archives=("dist/$name-$version-windows-x86.zip" "dist/$name-$version-linux-x86.tar.gz"
  "dist/$name-$version.tar.gz" "dist/$name-$version-source.zip" dist/SHA256SUMS)
deliverables=("${plugins[@]}" dist/native/sealsum "${archives[@]}")

stamp=out/demo.sums
sums=$(sha256sum -- "${deliverables[@]}")
if [ "${1:-}" = --summary ] && [ -f "$stamp" ] && [ "$sums" = "$(cat "$stamp")" ]; then
  echo "Up to date: nothing changed since the last demonstration (make demo shows it again)."
  for folder in windows-x86 linux-x86 octave native; do
    printf '  dist/%-12s %s\n' "$folder/" "$(cd "dist/$folder" && ls | tr '\n' ' ')"
  done
  printf '  dist/%-12s %s\n' "" "$(cd dist && ls -- *.zip *.tar.gz SHA256SUMS | tr '\n' ' ')"
  exit 0
fi

prompt() { # FUNCTION ARGUMENT...
  local fn=$1
  shift
  local IFS=,
  local joined="$*"
  echo ">> $fn(${joined//,/, })"
}

echo "== 32-bit Windows MATLAB files (dist/windows-x86, under Wine through mexrun.exe)"
prompt sealfold "${sealfold_args[@]}"
(cd dist/windows-x86 && "../../$wine" mexrun.exe sealfold.mexw32 "${sealfold_args[@]}") | tr -d '\r'
prompt rawsingle "${rawsingle_args[@]}"
(cd dist/windows-x86 && "../../$wine" mexrun.exe rawsingle.dll "${rawsingle_args[@]}") | tr -d '\r'

echo "== 32-bit Linux MATLAB files (dist/linux-x86, through mexrun)"
prompt sealfold "${sealfold_args[@]}"
dist/linux-x86/mexrun dist/linux-x86/sealfold.mexglx "${sealfold_args[@]}"
prompt rawsingle "${rawsingle_args[@]}"
dist/linux-x86/mexrun dist/linux-x86/rawsingle.mexglx "${rawsingle_args[@]}"
echo "mexVersion, the build text every Linux plug-in exports: $(dist/linux-x86/mexrun --version dist/linux-x86/rawsingle.mexglx)"

echo "== GNU Octave files (dist/octave, in octave-cli)"
# The calls go in through the environment, one a line.
DEMO_PLUGINS="$repo/dist/octave" \
  DEMO_CALLS="$(prompt sealfold "${sealfold_args[@]}")"$'\n'"$(prompt rawsingle "${rawsingle_args[@]}")" \
  octave-cli --no-gui --norc --quiet --no-history scripts/demo_octave.m

echo "== sealsum, the command-line tool (dist/native): the same four bytes in word order"
echo "\$ printf 'dcba' | sealsum -"
printf 'dcba' | dist/native/sealsum -

echo
echo "Deliverables:"
ls -l -- "${deliverables[@]}"
mkdir -p out
printf '%s\n' "$sums" > "$stamp"
