#!/usr/bin/env bash
# The link check of README.md and docs/: the checker's self-test first, then
# the repository. Passes only when both ran to their end and said so.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

last_line_of() {
  local output
  output=$(python3 "$here/check_links.py" "$@" 2>&1)
  printf '%s\n' "$output"
  last=$(printf '%s\n' "$output" | tail -n 1)
}

last_line_of --self-test
[[ $last =~ ^link\ checker\ self-test:\ [0-9]+\ cases\ passed$ ]] || { echo "link check: FAILED (self-test)"; exit 1; }
last_line_of "$repo"
[[ $last =~ ^all\ [0-9]+\ relative\ links\ in\ [0-9]+\ files\ resolve$ ]] || { echo "link check: FAILED"; exit 1; }
echo "link check: $last"
