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
wine=scripts/run-wine

# The one set of calls, shown and made on every platform.
sealfold_args=('uint8([97 98 99 100])' 'uint32(4294967295)')
rawsingle_args=('uint8([192 73 15 219])')

# Every file make installed, the one list both the demonstration and the
# summary show.
mapfile -t deliverables < <(find dist -type f | LC_ALL=C sort)

stamp=out/demo.sums
sums=$(sha256sum -- "${deliverables[@]}")
if [ "${1:-}" = --summary ] && [ -f "$stamp" ] && [ "$sums" = "$(cat "$stamp")" ]; then
  echo "Up to date: nothing changed since the last demonstration (make demo shows it again)."
  # The same files, folder by folder.
  printf '%s\n' "${deliverables[@]}" | awk -F/ '{
      dir = ""; for (i = 1; i < NF; i++) dir = dir $i "/"
      if (!(dir in files)) order[++n] = dir
      files[dir] = files[dir] $NF " " }
    END { for (i = 1; i <= n; i++) printf "  %-17s %s\n", order[i], files[order[i]] }'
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

echo "== sealsum, the command-line tool (dist/native): sealfold's four bytes, sealfold's checksum"
echo "\$ printf 'abcd' | sealsum -"
printf 'abcd' | dist/native/sealsum -

echo
echo "Deliverables:"
ls -l -- "${deliverables[@]}"
mkdir -p out
printf '%s\n' "$sums" > "$stamp"
