#!/usr/bin/env bash
# The Debian packages as a user meets them, after make deb:
#  - lintian reports no error and no warning on every .changes and .deb;
#  - a second build of the same commit, a little later, elsewhere, under
#    another umask and time zone, gives the same .deb files byte for byte,
#    and the Octave package's tree is as it was after the build's clean;
#  - the Octave package's build stops when a test fails or none runs;
#  - apt-get installs them (and installs them again over themselves);
#  - a user who is not root uses them: Octave's pkg load, both functions,
#    their help, pkg test; sealsum and man sealsum; a C program built
#    against the library with pkg-config;
#  - a user's own pkg install -local copy stays untouched, and pkg load
#    takes it while it is there;
#  - each source package's autopkgtest passes with the null runner;
#  - apt-get purge, also after a failed pkg test, leaves nothing behind.
# The packages are purged on every exit, so that Octave on this machine
# never keeps them. Runs as root (apt-get); the user is nobody.
# usage: tests/deb/check-deb.sh   (after make deb)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
debs=$repo/dist/deb
version=$(head -n 1 "$repo/VERSION")
name=$("$repo/scripts/package-name.sh")
failed=0
failures=0

fail() {
  echo "FAIL $*"
  failed=1
  failures=$((failures + 1))
}
# A step passed when it added no failure since its mark.
mark() {
  step_mark=$failures
}
passed() {
  [ "$failures" -eq "$step_mark" ]
}

# It installs packages with apt-get: as root, or through sudo where that asks
# no password (as scripts/install-deps.sh uses it).
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
    exec sudo -n "$0" "$@"
  fi
  echo "$0: installs packages with apt-get, so it runs as root or with sudo" >&2
  exit 2
fi

# Every binary package that a debian/control names, and its .deb.
mapfile -t packages < <(sed -n 's/^Package: //p' "$repo"/packaging/debian/*/debian/control | LC_ALL=C sort)
files=()
for p in "${packages[@]}"; do
  f=$(compgen -G "$debs/${p}_${version}-*_*.deb" | head -n 1)
  if [ -z "$f" ]; then
    fail "no .deb for $p in $debs: run make deb"
  else
    files+=("$f")
  fi
done
[ "$failed" -eq 0 ] || exit 1

# The scratch folder is readable by the user; its HOME lies inside. It is in
# /tmp, whatever TMPDIR says: lintian misreads a path outside ASCII.
work=$(mktemp -d /tmp/rawbytes-check-deb.XXXXXX)
chmod 755 "$work"
user=nobody
group=$(id -gn "$user")

apt() {
  flock /tmp/apt.lock env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"
}
purge_all() {
  local present=()
  for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)
    if [ -n "$status" ] && [ "$status" != not-installed ]; then
      present+=("$p")
    fi
  done
  [ ${#present[@]} -eq 0 ] || apt purge "${present[@]}" > "$work/purge.log" 2>&1
}
cleanup() {
  purge_all
  rm -rf "$work"
}
trap cleanup EXIT
# A run that was killed may have left them installed.
purge_all

# Runs a command as the user, with HOME and the current folder in HOME.
as_user() { # HOME COMMAND...
  local home=$1
  shift
  (cd "$home" && setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 TERM=dumb "$@")
}
new_home() { # FOLDER
  mkdir -p "$1"
  chown "$user:$group" "$1"
}

# 1. lintian: no error, no warning, on each .changes and each .deb.
mark
mkdir "$work/lintian"
cp "$debs"/*.changes "$debs"/*.buildinfo "${files[@]}" "$work/lintian/"
for f in "$debs"/*.changes "${files[@]}"; do
  out=$(lintian --fail-on error,warning "$work/lintian/$(basename "$f")" 2>&1)
  status=$?
  out=$(grep -v '^running with root privileges' <<<"$out")
  if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$out"; then
    fail "lintian $(basename "$f"):"$'\n'"$out"
  fi
done
passed && echo "ok lintian: no error or warning on $(cd "$debs" && echo *.changes) and ${#files[@]} .deb"

# 2. The same commit built again: the same bytes. The first build's times
# come from the changelog, so a later build must not show its own clock.
sleep 2
second=$work/build-again
tree=
if ! (umask 027 && TZ=Pacific/Kiritimati "$repo/scripts/build-deb.sh" "$second/work" "$second/out") \
    > "$work/rebuild.log" 2>&1; then
  fail "the second build failed:"$'\n'"$(cat "$work/rebuild.log")"
else
  same=0
  for f in "${files[@]}"; do
    if cmp -s "$f" "$second/out/$(basename "$f")"; then
      same=$((same + 1))
    else
      fail "$(basename "$f") differs between two builds of the same commit"
      if command -v diffoscope > /dev/null; then diffoscope "$f" "$second/out/$(basename "$f")" | head -n 40; fi
    fi
  done
  [ "$same" -eq ${#files[@]} ] && echo "ok reproducible: $same of ${#files[@]} .deb identical in a second build"
  # After the build and its clean, the Octave package's tree is the one
  # unpacked from the Octave package: the build moves or leaves nothing.
  tree=$second/work/octave-rawbytes/octave-rawbytes-$version
  mkdir "$work/pristine"
  tar -C "$work/pristine" -xzf "$repo/dist/$name-$version.tar.gz"
  if ! (cd "$tree" && debian/rules clean) > "$work/clean.log" 2>&1; then
    fail "debian/rules clean in the Octave package failed:"$'\n'"$(cat "$work/clean.log")"
  elif ! changed=$(diff -r -x debian "$work/pristine/$name-$version" "$tree" 2>&1); then
    fail "the Octave package's tree after build and clean differs from the package:"$'\n'"$changed"
  else
    echo "ok the Octave package's tree is unchanged after the build and dh_octave_clean"
  fi
fi

# 2b. The Octave package's build stops, with the tests' output, when a test
# fails, and when no test ran at all (dh_octave_check passes that).
for case in failing untested; do
  case $case in
    failing) what="a test fails" ;;
    untested) what="no test runs" ;;
  esac
  [ -d "$tree" ] || break
  broken=$work/$case/octave-rawbytes-$version
  mkdir -p "$work/$case"
  cp -R "$tree" "$broken"
  case $case in
    failing) printf '%%!assert (1, 2)\n' >> "$broken/inst/sealfold.m" ;;
    untested) sed -i '/^%!/d' "$broken"/inst/*.m ;;
  esac
  if (cd "$broken" && HOME="$work/$case" dpkg-buildpackage -us -uc -b) > "$work/$case.log" 2>&1; then
    fail "the Octave package built although $what"
  elif ! grep -q 'dh_octave_check: not every test ran and passed' "$work/$case.log" \
      || { [ "$case" = failing ] && ! grep -q '^!!!!! test failed' "$work/$case.log"; }; then
    fail "the Octave package's build stopped otherwise when $what:"$'\n'"$(tail -n 30 "$work/$case.log")"
  else
    echo "ok the Octave package's build stops when $what"
  fi
done

# 3. A user's own copy, installed with pkg install -local before the
# packages, in two homes: one kept to the end, one uninstalled on the way.
local_install() { # HOME
  new_home "$1"
  cp "$repo/dist/$name-$version.tar.gz" "$1/"
  chown "$user:$group" "$1/$name-$version.tar.gz"
  if ! out=$(as_user "$1" octave-cli --no-gui --norc --quiet --no-history \
      --eval "pkg install -local $name-$version.tar.gz" 2>&1); then
    fail "pkg install -local as the user:"$'\n'"$out"
  fi
}
own=$work/own-copy
local_install "$own"
handover=$work/own-copy-uninstalled
local_install "$handover"
own_sums() {
  (cd "$own" && find .local .config -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
own_before=$(own_sums)

# 4. Install, and install again over the same version.
# What the system held before, to tell what the packages left behind.
dirs_before=$work/dirs-before
for f in "${files[@]}"; do dpkg-deb -c "$f"; done | awk '{print $6}' | sed 's|^\./|/|; s|/$||' \
  | LC_ALL=C sort -u > "$work/paths"
while IFS= read -r p; do [ -e "$p" ] && echo "$p"; done < "$work/paths" > "$dirs_before"
if ! apt install --no-install-recommends "${files[@]}" > "$work/install.log" 2>&1; then
  fail "apt-get install:"$'\n'"$(cat "$work/install.log")"
  exit 1
fi
if ! apt install --reinstall --no-install-recommends "${files[@]}" > "$work/reinstall.log" 2>&1; then
  fail "apt-get install --reinstall over the same version:"$'\n'"$(cat "$work/reinstall.log")"
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" | grep -qx 'install ok installed' || fail "$p is not installed"
done
echo "ok installed, and installed again over the same version: ${packages[*]}"
grep -q "$name" /usr/share/octave/octave_packages || fail "Octave's package list does not hold $name"

# 5. Octave, as the user, with no copy of its own.
home=$work/home
new_home "$home"
octave_checks='
  pkg load rawbytes;
  ok = true;
  arch = fullfile ("/usr/lib", getenv ("MULTIARCH"), "octave", "packages");
  for fn = {"sealfold", "rawsingle"}
    where = which (fn{1});
    if (! strncmp (where, arch, numel (arch)) || ! strcmp (where(end-3:end), ".mex"))
      printf ("FAIL which %s names %s\n", fn{1}, where);
      ok = false;
    endif
  endfor
  for q = {{"sealfold", "VALUE = SEALFOLD(DATA, INIT)"}, {"rawsingle", "VALUE = RAWSINGLE(X)"}}
    if (isempty (strfind (help (q{1}{1}), q{1}{2})))
      printf ("FAIL help %s does not show %s\n", q{1}{:});
      ok = false;
    endif
  endfor
  trace = evalc ("v = sealfold (uint8 ([97 98 99 100]), uint32 (4294967295));");
  if (! isequal (typecast (v, "uint8"), uint8 ([178 239 146 218]))
      || ! strcmp (trace, "cp_size 00000004\ncrc ffffffff\ncp 64\ncp 63\ncp 62\ncp 61\n"))
    printf ("FAIL sealfold gives %s after\n%s", mat2str (typecast (v, "uint8")), trace);
    ok = false;
  endif
  if (rawsingle (uint8 ([192 73 15 219])) != -3.1415927410125732421875)
    printf ("FAIL rawsingle gives %.17g\n", rawsingle (uint8 ([192 73 15 219])));
    ok = false;
  endif
  report = evalc ("pkg test rawbytes");
  summary = regexp (report, "Summary:\\s+PASS\\s+(\\d+)\\s+FAIL\\s+(\\d+)", "tokens", "once");
  if (isempty (summary) || str2double (summary{1}) == 0 || str2double (summary{2}) != 0)
    printf ("FAIL pkg test rawbytes:\n%s\n", report);
    ok = false;
  else
    printf ("pkg test rawbytes: %s passed, %s failed\n", summary{:});
  endif
  if (ok)
    disp ("octave checks: ok");
  endif'
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
out=$(as_user "$home" env MULTIARCH="$multiarch" octave --no-gui --norc --quiet --no-history \
  --eval "$octave_checks" 2>&1)
if grep -qx 'octave checks: ok' <<<"$out"; then
  echo "ok Octave as $user: pkg load, which, help, both functions, $(grep '^pkg test' <<<"$out")"
else
  fail "Octave as $user:"$'\n'"$out"
fi

# 6. The user's own copy: pkg load takes it while it is there, and the
# system's once it is uninstalled.
which_sealfold() { # HOME [OCTAVE CODE BEFORE]
  as_user "$1" octave-cli --no-gui --norc --quiet --no-history \
    --eval "${2:-} pkg load rawbytes; disp (which ('sealfold'))" 2>&1
}
out=$(which_sealfold "$own")
if [ "${out#"$own"/.local/}" = "$out" ]; then
  fail "with a pkg install -local copy present, pkg load takes:"$'\n'"$out"
else
  echo "ok with a pkg install -local copy present, pkg load takes that copy"
fi
# (pkg uninstall -local also warns that it leaves the global copy alone.)
out=$(which_sealfold "$handover" "pkg uninstall -local rawbytes;")
last=$(tail -n 1 <<<"$out")
left=$(find "$handover/.local" -name sealfold.mex 2>/dev/null)
if [ "${last#/usr/lib/"$multiarch"/octave/packages/}" = "$last" ] || [ -n "$left" ]; then
  fail "after pkg uninstall -local, pkg load takes:"$'\n'"$out"
else
  echo "ok after pkg uninstall -local, pkg load takes the system's copy"
fi

# 7. sealsum and its man page, as the user.
mark
if [[ " ${packages[*]} " = *" sealsum "* ]]; then
  printf 'abcd' > "$home/abcd"
  chown "$user:$group" "$home/abcd"
  out=$(as_user "$home" sealsum abcd 2>&1)
  [ "$out" = "b2ef92da  b2 ef 92 da  abcd" ] || fail "sealsum abcd prints: $out"
  out=$(as_user "$home" sh -c 'sealsum abcd > abcd.sum && sealsum -c abcd.sum' 2>&1)
  [ "$out" = "abcd: OK" ] || fail "sealsum -c prints: $out"
  page=$(as_user "$home" env MANWIDTH=80 man sealsum 2>&1)
  grep -q '^NAME' <<<"$page" && grep -qE '^ +sealsum +- ' <<<"$page" || fail "man sealsum shows:"$'\n'"$page"
  passed && echo "ok sealsum and man sealsum as $user"
fi

# 8. A C program against the library, through pkg-config, as the user.
if [[ " ${packages[*]} " = *" librawbytes-crc-dev "* ]]; then
  cp "$repo/tests/deb/crc_program.c" "$home/"
  chown "$user:$group" "$home/crc_program.c"
  [ "$(as_user "$home" pkg-config --modversion rawbytes-crc)" = "$version" ] \
    || fail "pkg-config --modversion rawbytes-crc is not $version"
  if ! out=$(as_user "$home" env VERSION="$version" sh -c \
      'cc -Wall -Wextra -Werror -o crc_program crc_program.c $(pkg-config --cflags --libs rawbytes-crc) && ./crc_program "$VERSION"' 2>&1); then
    fail "a C program against the library:"$'\n'"$out"
  elif ! grep -qx 'crc_program: ok' <<<"$out"; then
    fail "the C program did not finish:"$'\n'"$out"
  else
    echo "ok a C program built with pkg-config against the library runs as $user"
  fi
fi

# 9. autopkgtest of each source package, with the null runner (as root, as
# autopkgtest runs its tests on a test bed).
for tree in "$second"/work/*/*/debian; do
  tree=$(dirname "$tree")
  source=$(basename "$(dirname "$tree")")
  source_debs=()
  for p in $(sed -n 's/^Package: //p' "$tree/debian/control"); do
    source_debs+=("$(compgen -G "$debs/${p}_${version}-*_*.deb" | head -n 1)")
  done
  # dh_octave_check passes when it found no test at all: the Octave tests
  # count only with a summary of some tests, all passed.
  log=$work/autopkgtest-$source.log
  if flock /tmp/apt.lock autopkgtest "${source_debs[@]}" "$tree" -- null > "$log" 2>&1 \
      && { [ "$source" != octave-rawbytes ] \
           || grep -qE '^Summary: ([1-9][0-9]*) tests, \1 passed, 0 known failures, 0 skipped$' "$log"; }; then
    echo "ok autopkgtest $source:" $(sed -n 's/^\(.*\) *PASS$/\1/p' "$log" | sort -u)
  else
    fail "autopkgtest $source:"$'\n'"$(cat "$log")"
  fi
done

mark
# 10. A failed pkg test (assert shadowed by one that always fails), as root,
# since only root could write into the packages' folders; then purge.
mkdir "$work/shadow"
printf 'function assert (varargin)\n  error ("assert shadowed");\nend\n' > "$work/shadow/assert.m"
out=$(cd "$work" && SHADOW="$work/shadow" octave-cli --no-gui --norc --quiet --no-history \
  --eval 'pkg load rawbytes; addpath (getenv ("SHADOW")); pkg test rawbytes' 2>&1)
grep -qE 'FAIL +[1-9]' <<<"$out" || fail "pkg test with a shadowed assert did not fail:"$'\n'"$out"
if ! apt purge "${packages[@]}" > "$work/purge.log" 2>&1; then
  fail "apt-get purge:"$'\n'"$(cat "$work/purge.log")"
fi
left=()
while IFS= read -r p; do
  if [ -e "$p" ] || [ -L "$p" ]; then
    grep -qxF -- "$p" "$dirs_before" || left+=("$p")
  fi
done < "$work/paths"
if [ ${#left[@]} -ne 0 ]; then
  fail "left behind by apt-get purge:"$'\n'"$(printf '%s\n' "${left[@]}")"
fi
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "$p is $status after purge"
done
if grep -q "$name" /usr/share/octave/octave_packages; then
  fail "Octave's package list still holds $name after purge"
fi
passed && echo "ok purged after a failed pkg test: nothing left behind"

# 11. The user's own copy, after all that.
mark
[ "$(own_sums)" = "$own_before" ] || fail "the user's pkg install -local copy changed"
passed && echo "ok the user's pkg install -local copy is untouched"

[ "$failed" -eq 0 ] && echo "Debian packages: lintian-clean, reproducible, installed, used, tested and purged"
exit "$failed"
