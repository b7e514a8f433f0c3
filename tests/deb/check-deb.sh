#!/usr/bin/env bash
# The Debian packages as a user meets them, after make deb, without changing
# what this machine has installed:
#  - lintian reports no error and no warning on every .changes and .deb;
#  - a second build of the same commit, a little later, elsewhere, under
#    another umask and time zone, gives the same .deb files byte for byte,
#    and the Octave package's tree is as it was after the build's clean;
#  - the Octave package's build stops when a test fails or none runs;
#  - in a throwaway Debian 12 system (tests/deb/testbed.sh), never on this
#    machine, tests/deb/in-testbed.sh installs them, reinstalls them, uses
#    them as a user who is not root, runs each source package's
#    autopkgtest, and purges them, checking that nothing is left;
#  - dpkg's state on this machine, and the files of any of the project's
#    packages a user installed here, are the same after the run as before.
# Every binary package of packaging/debian/*/debian/control is checked.
# Runs as root (through sudo where that asks no password): the throwaway
# system's files have owners, and it is entered through chroot.
# usage: tests/deb/check-deb.sh   (after make deb)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
debs=$repo/dist/deb
version=$(head -n 1 "$repo/VERSION")
name=$("$repo/scripts/package-name.sh")
# shellcheck source=../support/steps.sh
. "$repo/tests/support/steps.sh"
steps_begin "Debian packages"

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
    exec sudo -n "$0" "$@"
  fi
  step_fail "$0 makes a throwaway Debian system with its files' owners and enters it with chroot: run it as root or with password-less sudo"
  steps_end
  exit
fi

# The scratch folder is in /tmp, whatever TMPDIR says: lintian misreads a
# path outside ASCII. The second build's trees lie in /tmp too, linked
# from its work folder.
work=$(mktemp -d /tmp/rawbytes-check-deb.XXXXXX)
chmod 755 "$work"
second=$work/build-again
cleanup() {
  local link
  for link in "$second"/work/*; do
    if [ -L "$link" ]; then
      rm -rf "$(readlink "$link")"
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Counts the steps of another suite's log as this suite's. The suite must
# have ended with status 0 and its closing line, or that too fails.
replay() { # LOG STATUS SUITE WHAT
  step_replay "$1"
  if [ "$2" -ne 0 ] || ! tail -n 1 "$1" | grep -qE "^$3: [0-9]+ passed, [0-9]+ skipped, 0 failed\$"; then
    step_fail "$4 did not all run and pass (status $2)"
  fi
}
"$repo/tests/deb/host-state.sh" record "$work/host-before"

mapfile -t packages < <("$repo/tests/deb/packages.sh")
files=()
for p in "${packages[@]}"; do
  f=$(compgen -G "$debs/${p}_${version}-*_*.deb" | head -n 1)
  if [ -z "$f" ]; then
    step_fail "no .deb for $p in $debs: run make deb"
  else
    files+=("$f")
  fi
done
if [ ${#files[@]} -ne ${#packages[@]} ]; then
  steps_end
  exit
fi

# 1. lintian: no error, no warning, on each .changes and each .deb.
mkdir "$work/lintian"
cp "$debs"/*.changes "$debs"/*.buildinfo "${files[@]}" "$work/lintian/"
for f in "$debs"/*.changes "${files[@]}"; do
  out=$(lintian --fail-on error,warning "$work/lintian/$(basename "$f")" 2>&1)
  status=$?
  out=$(grep -v '^running with root privileges' <<<"$out")
  if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$out"; then
    step_fail "lintian $(basename "$f"):"$'\n'"$out"
  else
    step_pass "lintian: no error or warning on $(basename "$f")"
  fi
done

# 1b. Every file of every .deb has the release's time (dpkg-deb lowers later
# times to it, but keeps earlier ones: a build before that time would carry
# its own clock, and a second build would differ).
stamp=$(TZ=UTC "$repo/scripts/release-date.sh" '+%Y-%m-%d %H:%M:%S')
for f in "${files[@]}"; do
  times=$( { dpkg-deb --ctrl-tarfile "$f" | TZ=UTC tar -tv --full-time
             dpkg-deb --fsys-tarfile "$f" | TZ=UTC tar -tv --full-time; } 2>&1 \
    | awk '{ print $4 " " $5 }' | LC_ALL=C sort | uniq -c)
  step_check "every file of $(basename "$f") has the release's time, $stamp${times:+ (it has: $times)}" \
    [ "$(awk '{ $1 = ""; print substr($0, 2) }' <<<"$times")" = "$stamp" ]
done

# 2. The same commit built again: the same bytes. The first build's times
# come from the changelog, so a later build must not show its own clock.
sleep 2
tree=
if ! (umask 027 && TZ=Pacific/Kiritimati "$repo/scripts/build-deb.sh" "$second/work" "$second/out") \
    > "$work/rebuild.log" 2>&1; then
  step_fail "the second build failed:"$'\n'"$(cat "$work/rebuild.log")"
else
  for f in "${files[@]}"; do
    if cmp -s "$f" "$second/out/$(basename "$f")"; then
      step_pass "reproducible: $(basename "$f") identical in a second build"
    else
      step_fail "$(basename "$f") differs between two builds of the same commit"
      if command -v diffoscope > /dev/null; then diffoscope "$f" "$second/out/$(basename "$f")" | head -n 40; fi
    fi
  done
  # After the build and its clean, the Octave package's tree is the one
  # unpacked from the Octave package: the build moves or leaves nothing.
  tree=$second/work/octave-rawbytes/octave-rawbytes-$version
  mkdir "$work/pristine"
  tar -C "$work/pristine" -xzf "$repo/dist/$name-$version.tar.gz"
  if ! (cd "$tree" && debian/rules clean) > "$work/clean.log" 2>&1; then
    step_fail "debian/rules clean in the Octave package failed:"$'\n'"$(cat "$work/clean.log")"
  elif ! changed=$(diff -r -x debian "$work/pristine/$name-$version" "$tree" 2>&1); then
    step_fail "the Octave package's tree after build and clean differs from the package:"$'\n'"$changed"
  else
    step_pass "the Octave package's tree is unchanged after the build and dh_octave_clean"
  fi
fi

# 2b. The Octave package's build stops, with the tests' output, when a test
# fails, and when no test ran at all (dh_octave_check passes that).
for case in failing untested; do
  case $case in
    failing) what="a test fails" ;;
    untested) what="no test runs" ;;
  esac
  if [ ! -d "$tree" ]; then
    step_fail "the Octave package's build when $what: no tree to build (the second build failed)"
    continue
  fi
  broken=$work/$case/octave-rawbytes-$version
  mkdir -p "$work/$case"
  cp -R "$tree" "$broken"
  case $case in
    failing) printf '%%!assert (1, 2)\n' >> "$broken/inst/sealfold.m" ;;
    untested) sed -i '/^%!/d' "$broken"/inst/*.m ;;
  esac
  if (cd "$broken" && HOME="$work/$case" dpkg-buildpackage -us -uc -b) > "$work/$case.log" 2>&1; then
    step_fail "the Octave package built although $what"
  elif ! grep -q 'dh_octave_check: not every test ran and passed' "$work/$case.log" \
      || { [ "$case" = failing ] && ! grep -q '^!!!!! test failed' "$work/$case.log"; }; then
    step_fail "the Octave package's build stopped otherwise when $what:"$'\n'"$(tail -n 30 "$work/$case.log")"
  else
    step_pass "the Octave package's build stops when $what"
  fi
done

# 3. Installed, used, autopkgtest'ed and purged in a throwaway Debian 12
# system, whose steps count as this suite's. Its input: the packages, the
# built source trees (for autopkgtest), the Octave package and the C program.
input=$work/testbed-input
mkdir -p "$input/debs" "$input/sources"
printf '%s\n' "${packages[@]}" > "$input/packages"
cp "${files[@]}" "$input/debs/"
for source_tree in "$second"/work/*/*/debian; do
  source_tree=$(dirname "$source_tree")
  source=$(basename "$(dirname "$source_tree")")
  mkdir -p "$input/sources/$source"
  cp -R "$source_tree" "$input/sources/$source/"
done
cp "$repo/dist/$name-$version.tar.gz" "$repo/tests/deb/crc_program.c" "$repo/tests/deb/in-testbed.sh" \
  "$repo/tests/support/steps.sh" "$repo/tests/octave/smoke.m" "$input/"
"$repo/tests/deb/testbed.sh" "$repo/out/testbed" "$input" /srv/input/in-testbed.sh /srv/input \
  "$name" "$version" "$(dpkg-architecture -qDEB_HOST_MULTIARCH)" > "$work/testbed.log" 2>&1
status=$?
replay "$work/testbed.log" "$status" testbed "the throwaway Debian system's checks"

# 4. This machine's packages, as they were.
"$repo/tests/deb/host-state.sh" compare "$work/host-before" > "$work/host-state.log" 2>&1
replay "$work/host-state.log" $? "host packages" "the check of this machine's packages"

steps_end
