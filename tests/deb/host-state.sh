#!/usr/bin/env bash
# What this machine has installed, recorded before a run and compared after
# it, so that no check changes it: every package dpkg knows with its version
# and state, and for each of the project's packages that is installed, each
# of its files (a hash of a file's bytes, a link's target), and Octave's
# package list, which the Octave package's scripts edit.
#   record FILE    writes the state into FILE
#   compare FILE   the state now against FILE, as steps (tests/support/steps.sh)
# usage: tests/deb/host-state.sh record|compare FILE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

state() {
  echo "== dpkg"
  dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | LC_ALL=C sort
  local p status path
  while IFS= read -r p; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2> /dev/null || true)
    [ -n "$status" ] && [ "$status" != not-installed ] || continue
    echo "== files of $p ($status)"
    dpkg-query -L "$p" 2> /dev/null | LC_ALL=C sort | while IFS= read -r path; do
      if [ -L "$path" ]; then
        echo "link $path -> $(readlink "$path")"
      elif [ -f "$path" ]; then
        echo "file $path $(sha256sum < "$path" | cut -d ' ' -f 1)"
      elif [ -d "$path" ]; then
        echo "folder $path"
      else
        echo "missing $path"
      fi
    done
  done < <("$here/packages.sh")
  # (Less the line that says when Octave last wrote it: its trigger writes
  # the same list anew whenever any Octave package comes or goes.)
  if [ -f /usr/share/octave/octave_packages ]; then
    echo "== Octave's package list $(grep -v '^# Created by' /usr/share/octave/octave_packages | sha256sum | cut -d ' ' -f 1)"
  fi
}

case ${1:-}:${2:+set} in
  record:set)
    state > "$2"
    ;;
  compare:set)
    # shellcheck source=../support/steps.sh
    . "$here/../support/steps.sh"
    steps_begin "host packages"
    if [ ! -f "$2" ]; then
      step_fail "no state recorded in $2 to compare with"
    else
      now=$(mktemp)
      trap 'rm -f "$now"' EXIT
      state > "$now"
      mine=$(grep -c '^== files of ' "$now" || true)
      if changed=$(diff "$2" "$now"); then
        step_pass "dpkg's packages ($(sed -n '/^== dpkg$/,/^== /p' "$now" | grep -vc '^== ') known) as before"
        if [ "$mine" -eq 0 ]; then
          step_skip "the project's installed packages, file for file" "none of them is installed"
        else
          step_pass "the project's $mine installed packages as before, file for file"
        fi
      else
        step_fail "this machine's packages changed (< before, > now):"$'\n'"$changed"
      fi
    fi
    steps_end
    ;;
  *)
    echo "usage: $0 record|compare FILE" >&2
    exit 2
    ;;
esac
