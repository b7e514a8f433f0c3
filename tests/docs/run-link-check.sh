#!/usr/bin/env bash
# The link check of README.md and docs/: the checker's self-test first, then
# the repository. Each passes only when it ran to its end and said so.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# shellcheck source=tests/support/steps.sh
. "$repo/tests/support/steps.sh"

# Runs the checker, shows its output, and passes when its last line matches.
checked() { # WHAT PATTERN ARGUMENT...
  local what=$1 pattern=$2 output last
  shift 2
  output=$(/usr/bin/python3 "$here/check_links.py" "$@" 2>&1)
  printf '%s\n' "$output"
  last=$(printf '%s\n' "$output" | tail -n 1)
  if [[ $last =~ $pattern ]]; then
    step_pass "$what: $last"
  else
    step_fail "$what"
  fi
}

steps_begin "link check"
checked "the checker's self-test" '^link checker self-test: [0-9]+ cases passed$' --self-test
checked "README.md and docs/" '^all [0-9]+ relative links in [0-9]+ files resolve$' "$repo"
steps_end
