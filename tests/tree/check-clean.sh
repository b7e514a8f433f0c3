#!/usr/bin/env bash
# After a build and its tests, the source tree holds nothing new but out/
# (every build and log) and dist/ (what make installed): no step writes
# beside the sources. Needs a git checkout; elsewhere the check is skipped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=tests/support/steps.sh
. tests/support/steps.sh
steps_begin "source tree"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  step_skip "nothing outside out/ and dist/" "not a git checkout"
  steps_end
  exit
fi
stray=$(git status --porcelain --ignored --untracked-files=all -- . ':!out' ':!dist' |
  grep -v '^ *[MADRC]' || true)
if [ -n "$stray" ]; then
  step_fail "untracked files outside out/ and dist/ (written by a step, or new and not yet added):"$'\n'"$stray"
else
  step_pass "nothing outside out/ and dist/"
fi
steps_end
