#!/usr/bin/env bash
# After a build and its tests, the source tree holds nothing new but out/
# (every build and log) and dist/ (what make installed): no step writes
# beside the sources. Needs a git checkout; elsewhere it says so and passes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: source tree not checked"
  exit 0
fi
stray=$(git status --porcelain --ignored --untracked-files=all -- . ':!out' ':!dist' |
  grep -v '^ *[MADRC]' || true)
if [ -n "$stray" ]; then
  echo "untracked files outside out/ and dist/ (written by a step, or new and not yet added):" >&2
  echo "$stray" >&2
  exit 1
fi
echo "source tree clean: nothing outside out/ and dist/"
