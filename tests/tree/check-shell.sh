#!/usr/bin/env bash
# Runs shellcheck at warning level over every tracked shell script: each file
# named *.sh, and each whose first line runs a shell. One step per file.
# Needs a git checkout; elsewhere the check is skipped.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
# shellcheck source=tests/support/steps.sh
. tests/support/steps.sh
steps_begin "shellcheck"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  step_skip "every tracked shell script" "not a git checkout"
  steps_end
  exit
fi
scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
    *.sh) scripts+=("$file") ;;
    *) if head -n 1 -- "$file" | grep -qE '^#!.*([/ ](ba|da|k|z)?sh)( |$)'; then scripts+=("$file"); fi ;;
  esac
done < <(git ls-files -z)
for file in "${scripts[@]}"; do
  # -x follows each script's "shellcheck source=" to the helpers it sources.
  if out=$(shellcheck -x -S warning -- "$file" 2>&1); then
    step_pass "$file"
  else
    printf '%s\n' "$out"
    step_fail "$file"
  fi
done
steps_end
