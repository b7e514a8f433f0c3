#!/usr/bin/env bash
# The throwaway Debian system of tests/deb/testbed.sh keeps to itself:
#  - a package that dpkg installs inside is unknown to this machine's dpkg,
#    and a file written inside is not on the machine; the record of the
#    machine's state tells a change of it;
#  - the run sees its own PID 1, and no mount of it is left on the machine;
#  - a run killed with every one of its processes leaves no mount, and the
#    next run removes its copy;
#  - with the base system cached, a run never calls mmdebstrap;
#  - when the system cannot be made (mmdebstrap fails) or entered (not
#    root), the run fails with the reason and the command never runs.
# Uses the base system cached in STATE (made there if missing).
# usage: tests/deb/check-testbed.sh STATE   (as root)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../support/steps.sh
. "$here/../support/steps.sh"
steps_begin testbed
testbed=$here/testbed.sh

if [ "$#" -ne 1 ]; then
  echo "usage: $0 STATE" >&2
  exit 2
fi
mkdir -p "$1"
state=$(cd "$1" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# Mounts of the machine's own mount table under FOLDER.
mounts_under() { # FOLDER
  awk -v top="$1" 'index($5, top) == 1 { print $5 }' /proc/self/mountinfo
}

# 1. A package and a file made inside stay inside.
probe=rawbytes-testbed-probe
input=$work/input
mkdir -p "$input/$probe/DEBIAN" "$input/$probe/usr/share/$probe"
printf 'Package: %s\nVersion: 1\nArchitecture: all\nMaintainer: nobody <nobody@invalid>\nDescription: probe\n probe\n' \
  "$probe" > "$input/$probe/DEBIAN/control"
echo probe > "$input/$probe/usr/share/$probe/probe"
dpkg-deb --root-owner-group -b "$input/$probe" "$input/$probe.deb" > /dev/null
marker=/etc/rawbytes-testbed-marker-$$
"$here/host-state.sh" record "$work/before"
out=$("$testbed" "$state" "$input" /bin/sh -c "
  dpkg -i /srv/input/$probe.deb > /dev/null &&
  dpkg-query -W -f='\${Status}\n' $probe &&
  touch $marker && echo pid1=\$(cat /proc/1/comm) &&
  grep -c . /proc/mounts" 2>&1)
status=$?
if [ "$status" -eq 0 ] && grep -qx 'install ok installed' <<<"$out"; then
  step_pass "dpkg installs a package inside the system"
else
  step_fail "dpkg inside the system (status $status):"$'\n'"$out"
fi
if dpkg-query -W "$probe" > /dev/null 2>&1 || [ -e "$marker" ]; then
  step_fail "the package or the file made inside is on this machine"
  rm -f "$marker"
else
  step_pass "this machine knows neither the package nor the file made inside"
fi
if "$here/host-state.sh" compare "$work/before" > "$work/compare.log" 2>&1; then
  step_pass "this machine's dpkg state is as before the run"
else
  step_fail "this machine's dpkg state changed:"$'\n'"$(cat "$work/compare.log")"
fi
# The comparison itself tells a change: a package at another version, one
# more, one fewer (each played by an edited copy of the record).
edits=(
  "a package at another version|s/^\(dpkg [^ ]*\) /\1~changed /"
  "one package more|\$a rawbytes-gone 1 ii"
  "one package fewer|/^dpkg /d"
)
for e in "${edits[@]}"; do
  sed -e "${e#*|}" "$work/before" > "$work/edited"
  if "$here/host-state.sh" compare "$work/edited" > "$work/edited.log" 2>&1 \
      || ! grep -q '^FAIL this machine.s packages changed' "$work/edited.log"; then
    step_fail "host-state.sh compare misses ${e%%|*}:"$'\n'"$(cat "$work/edited.log")"
  else
    step_pass "host-state.sh compare tells ${e%%|*}"
  fi
done
# Its PID 1 is the command's shell, which ran the others.
step_check "the run has a PID namespace of its own (PID 1: $(sed -n 's/^pid1=//p' <<<"$out"))" \
  grep -qx 'pid1=sh' <<<"$out"
left=$(mounts_under "$state")
step_check "no mount of the run is left on this machine${left:+: $left}" [ -z "$left" ]
step_check "the run's copy is removed" [ -z "$(ls -A "$state/runs")" ]

# 2. A run killed with all its processes (as Ctrl-C or a killed make would):
# no mount is left, and the next run removes the copy.
setsid "$testbed" "$state" "$input" /bin/sh -c 'echo started; exec sleep 600' > "$work/killed.log" 2>&1 &
leader=$!
for _ in $(seq 1 600); do
  grep -qx started "$work/killed.log" && break
  sleep 0.1
done
# The run's mounts, as its own processes see them, and as this machine does.
sleeper=$(ps -o pid=,comm= --sid "$leader" | awk '$2 == "sleep" { print $1 }')
inside=$([ -n "$sleeper" ] && grep -c ' testbed-' "/proc/$sleeper/mountinfo")
outside=$(mounts_under "$state"; grep ' testbed-' /proc/self/mountinfo)
kill -KILL -- "-$leader"
wait "$leader" 2> /dev/null
for _ in $(seq 1 100); do
  [ -z "$(ps -o pid= --sid "$leader")" ] && break
  sleep 0.1
done
seen=no
[ "${inside:-0}" -gt 0 ] && [ -z "$outside" ] && seen=yes
step_check "a running system has its mounts (${inside:-no process found}), and this machine's mount table shows none${outside:+: $outside}" \
  [ "$seen" = yes ]
step_check "a killed run leaves no process" [ -z "$(ps -o pid= --sid "$leader")" ]
left=$(mounts_under "$state")
step_check "a killed run leaves no mount on this machine${left:+: $left}" [ -z "$left" ]
stale=$(ls -A "$state/runs")
if [ -z "$stale" ]; then
  step_fail "the killed run left no copy to remove (did it start?):"$'\n'"$(cat "$work/killed.log")"
else
  "$testbed" "$state" "$input" /bin/true > "$work/next.log" 2>&1
  step_check "the next run removes the killed run's copy" [ -z "$(ls -A "$state/runs")" ]
fi

# 3. With the base cached, mmdebstrap is never called: one that fails
# stands first on PATH.
mkdir "$work/bin"
printf '#!/bin/sh\necho "mmdebstrap called" >&2\nexit 1\n' > "$work/bin/mmdebstrap"
chmod 755 "$work/bin/mmdebstrap"
if out=$(PATH=$work/bin:$PATH "$testbed" "$state" "$input" /bin/echo inside 2>&1) && [ "$out" = inside ]; then
  step_pass "with the base system cached, a run fetches nothing"
else
  step_fail "a run with the base system cached:"$'\n'"$out"
fi

# 4. It cannot be made: mmdebstrap fails in an empty state, or the caller is
# not root. Each time the reason, status 3, and the command never runs: it
# would write a file on this machine (and nowhere else: no system exists).
ran=$work/ran
# A copy that any user may run.
mkdir "$work/copy"
cp "$testbed" "$here/testbed.packages" "$work/copy/"
chmod -R a+rX "$work/copy"
cases=(
  "mmdebstrap fails|mmdebstrap failed|env PATH=$work/bin:$PATH"
  "not root|it needs root|setpriv --reuid=nobody --regid=nogroup --clear-groups"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what reason prefix <<<"$c"
  empty=$work/empty-state-$RANDOM
  mkdir -m 777 "$empty"
  # shellcheck disable=SC2086 # the prefix is words
  out=$($prefix "$work/copy/testbed.sh" "$empty" "$input" /bin/sh -c "touch $ran" 2>&1)
  status=$?
  if [ "$status" -eq 3 ] && grep -q "cannot make the throwaway Debian 12 system: $reason" <<<"$out" && [ ! -e "$ran" ]; then
    step_pass "when $what, the run fails and says why, and the command does not run"
  else
    step_fail "when $what (status $status, command ran: $([ -e "$ran" ] && echo yes || echo no)):"$'\n'"$out"
  fi
  rm -f "$ran"
done

steps_end
