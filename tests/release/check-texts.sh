#!/usr/bin/env bash
# What the README, NEWS and the packages say about the release, against what
# make, make release and make deb built:
#   - every archive the README names is in dist/, and it names every one;
#   - the Debian packages it names are in dist/deb/, under the path its
#     install line gives;
#   - NEWS's count of archives, in its newest entry that gives one;
#   - one release date (NEWS's) in the Octave package's DESCRIPTION, each
#     Contents.m and each Debian package's changelog;
#   - help rawbytes lists both functions in a folder named rawbytes, as the
#     README says;
#   - the demonstration's sealsum line gives sealfold's checksum.
# usage: tests/release/check-texts.sh   (after make, make release, make deb)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"
cd "$repo" || exit 1
dist=$repo/dist
version=$(head -n 1 VERSION)
name=$(scripts/package-name.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
steps_begin texts

# Archives: dist/SHA256SUMS lists what make release packed.
mapfile -t packed < <(awk '{print $2}' "$dist/SHA256SUMS" | LC_ALL=C sort)
mapfile -t named < <(grep -oE "\`${name}-${version}[^\`]*\.(zip|tar\.gz)\`" README.md | tr -d '`' | LC_ALL=C sort -u)
step_check "the README names every archive in dist/SHA256SUMS, and no other (${#packed[@]})" \
  test "$(printf '%s\n' "${packed[@]}")" = "$(printf '%s\n' "${named[@]}")"

numbers=(zero one two three four five six seven eight nine ten)
said=$(grep -m 1 -oiE '^ \*\* [a-z]+ archives' NEWS | awk '{print tolower($2)}')
count=-1
for i in "${!numbers[@]}"; do [ "${numbers[$i]}" = "$said" ] && count=$i; done
step_check "NEWS's \"$said archives\" is the number packed" test "$count" -eq "${#packed[@]}"

# Debian packages: each one the README names, where its install line says.
mapfile -t debs < <(grep -oE "[a-z0-9.+-]+_${version}-[0-9]+_[a-z0-9]+\.deb" README.md | LC_ALL=C sort -u)
for deb in "${debs[@]}"; do
  step_check "README's $deb is in dist/deb" test -f "$dist/deb/$deb"
done
path=$(grep -oE 'apt install \./[^ `]+\.deb' README.md | head -n 1 | sed 's/^apt install //')
step_check "the README's apt line ($path) names a file from the clone's top" test -f "$repo/$path"

# One date. NEWS's heading gives it; each file that carries it must agree.
date=$(scripts/release-date.sh)
mkdir -p "$work/pkg" "$work/win"
tar -xzf "$dist/$name-$version.tar.gz" -C "$work/pkg"
step_check "the Octave package's DESCRIPTION: Date: $date" \
  grep -qx "Date: $date" "$work/pkg/$name-$version/DESCRIPTION"
day=$(scripts/release-date.sh +%d-%b-%Y)
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$dist/$name-$version-windows-x86.zip" "$work/win"
for contents in "$work"/win/*/Contents.m; do
  step_check "the Windows archive's Contents.m: Version $version $day" \
    grep -q "^% Version $version $day" "$contents"
done
stamp=$(scripts/release-date.sh -R)
for deb in "$dist"/deb/*.deb; do
  pkg=$(dpkg-deb -f "$deb" Package)
  mkdir -p "$work/deb/$pkg"
  dpkg-deb -x "$deb" "$work/deb/$pkg"
  log=$(find "$work/deb/$pkg/usr/share/doc" -name changelog.Debian.gz | head -n 1)
  if [ -z "$log" ]; then
    step_fail "$pkg: no changelog.Debian.gz"
    continue
  fi
  first=$(zcat "$log" | grep -m 1 '^ -- ')
  step_check "$pkg's changelog: its newest entry is $version-1, of $stamp" \
    test "$(zcat "$log" | head -n 1 | grep -oE '\([^)]+\)')" = "($version-1)" -a "${first##*>  }" = "$stamp"
done

# help rawbytes, from a folder named rawbytes holding the Linux archive's files.
mkdir -p "$work/lin" "$work/here/rawbytes"
tar -xzf "$dist/$name-$version-linux-x86.tar.gz" -C "$work/lin"
cp "$work"/lin/*/* "$work/here/rawbytes/"
help=$(cd / && HELP_FOLDER="$work/here/rawbytes" octave-cli --no-gui --norc --quiet --no-history \
  --eval 'addpath (getenv ("HELP_FOLDER")); printf ("%s", evalc ("help rawbytes"));' 2>&1)
for fn in sealfold rawsingle; do
  step_check "help rawbytes, in a folder named rawbytes, lists $fn" grep -qE "^ *$fn +- " <<<"$help"
done

# The demonstration: sealsum on sealfold's four bytes prints sealfold's checksum.
demo=$(scripts/demo.sh 2>&1)
bytes=$(grep -m 1 -oE '^  bytes: [0-9a-f ]+$' <<<"$demo" | sed 's/^  bytes: //')
line=$(grep -A 1 "printf 'abcd' | sealsum -" <<<"$demo" | tail -n 1)
step_check "the demonstration's sealsum line ($line) holds sealfold's bytes ($bytes)" \
  test "${line#*  }" = "$bytes  -"

steps_end
