#!/usr/bin/env bash
# The Debian packages installed, used and purged, inside the throwaway
# system that tests/deb/testbed.sh makes (never on a machine of its own:
# it installs and purges as root):
#  - a user's own pkg install -local copy, made before the packages;
#  - apt-get installs the packages, then installs them again over themselves;
#  - a user who is not root uses them: Octave's pkg load, which, both
#    functions, their help, pkg test; sealsum, sealsum -c and man sealsum; a
#    C program built against the library with pkg-config; Python's import
#    of the installed module;
#  - pkg load takes the user's own copy while it is there, the system's once
#    it is uninstalled, and the kept copy never changes;
#  - each source package's autopkgtest passes with the null runner (this
#    system is the test bed);
#  - a pkg test that fails, then apt-get purge: nothing left behind.
# The input folder holds packages (the binary packages' names), debs/,
# sources/SOURCE/TREE (each source package's built tree), the Octave
# package NAME-VERSION.tar.gz, crc_program.c, smoke.m and steps.sh.
# usage: in-testbed.sh INPUT NAME VERSION MULTIARCH
set -uo pipefail

input=$1
name=$2
version=$3
multiarch=$4
# shellcheck source=../support/steps.sh
. "$input/steps.sh"
steps_begin testbed

mapfile -t packages < "$input/packages"
files=()
for p in "${packages[@]}"; do
  files+=("$(compgen -G "$input/debs/${p}_${version}-*_*.deb" | head -n 1)")
done

work=$(mktemp -d /tmp/check.XXXXXX)
chmod 755 "$work"
user=nobody
group=$(id -gn "$user")
apt() {
  apt-get -y -q "$@"
}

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

# 1. A user's own copy, installed with pkg install -local before the
# packages, in two homes: one kept to the end, one uninstalled on the way.
local_install() { # HOME
  new_home "$1"
  cp "$input/$name-$version.tar.gz" "$1/"
  chown "$user:$group" "$1/$name-$version.tar.gz"
  if out=$(as_user "$1" octave-cli --no-gui --norc --quiet --no-history \
      --eval "pkg install -local $name-$version.tar.gz" 2>&1); then
    step_pass "pkg install -local as $user in $(basename "$1")"
  else
    step_fail "pkg install -local as $user in $(basename "$1"):"$'\n'"$out"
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

# 2. Install, and install again over the same version. What the system
# held before tells what the packages left behind.
dirs_before=$work/dirs-before
for f in "${files[@]}"; do dpkg-deb -c "$f"; done | awk '{print $6}' | sed 's|^\./|/|; s|/$||' \
  | LC_ALL=C sort -u > "$work/paths"
while IFS= read -r p; do [ -e "$p" ] && echo "$p"; done < "$work/paths" > "$dirs_before"
if ! apt install --no-install-recommends "${files[@]}" > "$work/install.log" 2>&1; then
  step_fail "apt-get install:"$'\n'"$(cat "$work/install.log")"
  steps_end
  exit
fi
step_pass "apt-get install ${packages[*]}"
if apt install --reinstall --no-install-recommends "${files[@]}" > "$work/reinstall.log" 2>&1; then
  step_pass "apt-get install --reinstall over the same version"
else
  step_fail "apt-get install --reinstall over the same version:"$'\n'"$(cat "$work/reinstall.log")"
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" | grep -qx 'install ok installed' || missing+=("$p")
done
step_check "dpkg has every package installed${missing[*]:+; not: ${missing[*]}}" [ ${#missing[@]} -eq 0 ]
step_check "Octave's package list holds $name" grep -q "$name" /usr/share/octave/octave_packages

# 3. Octave, as the user, with no copy of its own: pkg load, then
# tests/octave/smoke.m.
home=$work/home
new_home "$home"
# which, help, both functions and pkg test: the one smoke check, whose
# steps count as this suite's; it must reach its own last line.
as_user "$home" env SMOKE_PACKAGE="$name" SMOKE_ARCH_DIR="/usr/lib/$multiarch/octave/packages" \
  SMOKE_SCRIPT="$input/smoke.m" octave --no-gui --norc --quiet --no-history \
  --eval 'pkg load rawbytes; source (getenv ("SMOKE_SCRIPT"));' > "$work/smoke.log" 2>&1
status=$?
step_replay "$work/smoke.log"
if [ "$status" -ne 0 ] || ! grep -qE '^octave smoke: [1-9][0-9]* passed, 0 failed$' "$work/smoke.log"; then
  step_fail "Octave as $user: the smoke check did not reach its end with every check passed (status $status)"
fi

# 4. The user's own copy: pkg load takes it while it is there, and the
# system's once it is uninstalled.
which_sealfold() { # HOME [OCTAVE CODE BEFORE]
  as_user "$1" octave-cli --no-gui --norc --quiet --no-history \
    --eval "${2:-} pkg load rawbytes; disp (which ('sealfold'))" 2>&1
}
out=$(which_sealfold "$own")
if [ "${out#"$own"/.local/}" = "$out" ]; then
  step_fail "with a pkg install -local copy present, pkg load takes:"$'\n'"$out"
else
  step_pass "with a pkg install -local copy present, pkg load takes that copy"
fi
# (pkg uninstall -local also warns that it leaves the global copy alone.)
out=$(which_sealfold "$handover" "pkg uninstall -local rawbytes;")
last=$(tail -n 1 <<<"$out")
left=$(find "$handover/.local" -name sealfold.mex 2>/dev/null)
if [ "${last#/usr/lib/"$multiarch"/octave/packages/}" = "$last" ] || [ -n "$left" ]; then
  step_fail "after pkg uninstall -local, pkg load takes:"$'\n'"$out"
else
  step_pass "after pkg uninstall -local, pkg load takes the system's copy"
fi

# 5. sealsum and its man page, as the user.
if [[ " ${packages[*]} " = *" sealsum "* ]]; then
  printf 'abcd' > "$home/abcd"
  chown "$user:$group" "$home/abcd"
  out=$(as_user "$home" sealsum abcd 2>&1)
  step_check "sealsum abcd as $user prints its sum${out:+: $out}" [ "$out" = "b2ef92da  b2 ef 92 da  abcd" ]
  out=$(as_user "$home" sh -c 'sealsum abcd > abcd.sum && sealsum -c abcd.sum' 2>&1)
  step_check "sealsum -c of its own list as $user${out:+: $out}" [ "$out" = "abcd: OK" ]
  page=$(as_user "$home" env MANWIDTH=80 man sealsum 2>&1)
  if grep -q '^NAME' <<<"$page" && grep -qE '^ +sealsum +- ' <<<"$page"; then
    step_pass "man sealsum as $user"
  else
    step_fail "man sealsum shows:"$'\n'"$page"
  fi
else
  step_skip "sealsum as $user" "no sealsum package"
fi

# 6. A C program against the library, through pkg-config, as the user.
if [[ " ${packages[*]} " = *" librawbytes-crc-dev "* ]]; then
  cp "$input/crc_program.c" "$home/"
  chown "$user:$group" "$home/crc_program.c"
  modversion=$(as_user "$home" pkg-config --modversion rawbytes-crc 2>&1)
  step_check "pkg-config --modversion rawbytes-crc is $version${modversion:+ (it says $modversion)}" \
    [ "$modversion" = "$version" ]
  if ! out=$(as_user "$home" env VERSION="$version" sh -c \
      'cc -Wall -Wextra -Werror -o crc_program crc_program.c $(pkg-config --cflags --libs rawbytes-crc) && ./crc_program "$VERSION"' 2>&1); then
    step_fail "a C program against the library:"$'\n'"$out"
  elif ! grep -qx 'crc_program: ok' <<<"$out"; then
    step_fail "the C program did not finish:"$'\n'"$out"
  else
    step_pass "a C program built with pkg-config against the library runs as $user"
  fi
else
  step_skip "a C program against the library" "no librawbytes-crc-dev package"
fi

# 6b. The Python module, as the user: the installed one, against zlib.
if [[ " ${packages[*]} " = *" python3-rawbytes "* ]]; then
  out=$(as_user "$home" python3 -I -c '
import os, rawbytes, zlib
assert rawbytes.__file__.startswith("/usr/lib/python3/dist-packages/"), rawbytes.__file__
data = os.urandom(100003)
for n in (0, 1, 3, 4, 5, 4096, len(data)):
    assert rawbytes.crc32(data[:n]) == zlib.crc32(data[:n]), n
assert "%08x" % (rawbytes.fold(b"abcd") ^ 0xFFFFFFFF) == "b2ef92da"
print("python3-rawbytes: ok")' 2>&1)
  if grep -qx 'python3-rawbytes: ok' <<<"$out"; then
    step_pass "python3 as $user imports the installed rawbytes: crc32 as zlib's, sealfold's sum of abcd"
  else
    step_fail "the Python module as $user:"$'\n'"$out"
  fi
else
  step_skip "the Python module as $user" "no python3-rawbytes package"
fi

# 7. autopkgtest of each source package, with the null runner: this system
# is the test bed, as root.
for tree in "$input"/sources/*/*/debian; do
  tree=$(dirname "$tree")
  source=$(basename "$(dirname "$tree")")
  source_debs=()
  for p in $(sed -n 's/^Package: //p' "$tree/debian/control"); do
    source_debs+=("$(compgen -G "$input/debs/${p}_${version}-*_*.deb" | head -n 1)")
  done
  # dh_octave_check passes when it found no test at all: the Octave tests
  # count only with a summary of some tests, all passed.
  log=$work/autopkgtest-$source.log
  if autopkgtest "${source_debs[@]}" "$tree" -- null > "$log" 2>&1 \
      && { [ "$source" != octave-rawbytes ] \
           || grep -qE '^Summary: ([1-9][0-9]*) tests, \1 passed, 0 known failures, 0 skipped$' "$log"; }; then
    step_pass "autopkgtest $source: $(sed -n 's/^\(.*\) *PASS$/\1/p' "$log" | sort -u | tr -s ' \n' ' ')"
  else
    step_fail "autopkgtest $source:"$'\n'"$(cat "$log")"
  fi
done

# 8. A failed pkg test (assert shadowed by one that always fails), as root,
# since only root could write into the packages' folders; then purge.
mkdir "$work/shadow"
printf 'function assert (varargin)\n  error ("assert shadowed");\nend\n' > "$work/shadow/assert.m"
out=$(cd "$work" && SHADOW="$work/shadow" octave-cli --no-gui --norc --quiet --no-history \
  --eval 'pkg load rawbytes; addpath (getenv ("SHADOW")); pkg test rawbytes' 2>&1)
if grep -qE 'FAIL +[1-9]' <<<"$out"; then
  step_pass "pkg test with a shadowed assert fails"
else
  step_fail "pkg test with a shadowed assert did not fail:"$'\n'"$out"
fi
if apt purge "${packages[@]}" > "$work/purge.log" 2>&1; then
  step_pass "apt-get purge after a failed pkg test"
else
  step_fail "apt-get purge:"$'\n'"$(cat "$work/purge.log")"
fi
left=()
while IFS= read -r p; do
  if [ -e "$p" ] || [ -L "$p" ]; then
    grep -qxF -- "$p" "$dirs_before" || left+=("$p")
  fi
done < "$work/paths"
if [ ${#left[@]} -eq 0 ]; then
  step_pass "nothing the packages installed is left after purge"
else
  step_fail "left behind by apt-get purge:"$'\n'"$(printf '%s\n' "${left[@]}")"
fi
known=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)
  [ -z "$status" ] || [ "$status" = not-installed ] || known+=("$p ($status)")
done
step_check "dpkg knows none of the packages after purge${known[*]:+; it knows: ${known[*]}}" [ ${#known[@]} -eq 0 ]
if grep -q "$name" /usr/share/octave/octave_packages 2>/dev/null; then
  step_fail "Octave's package list still holds $name after purge"
else
  step_pass "Octave's package list no longer holds $name"
fi

# 9. The user's own copy, after all that.
if [ "$(own_sums)" = "$own_before" ]; then
  step_pass "the user's pkg install -local copy is untouched"
else
  step_fail "the user's pkg install -local copy changed"
fi

steps_end
