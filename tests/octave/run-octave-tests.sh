#!/usr/bin/env bash
# Runs the test blocks of sealfold.m and rawsingle.m against the plug-ins
# beside them in PLUGIN_DIR, with Octave's own test.
# usage: tests/octave/run-octave-tests.sh PLUGIN_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/steps.sh
. "$here/../support/steps.sh"

if [ "$#" -ne 1 ]; then
    echo "usage: $0 PLUGIN_DIR" >&2
    exit 2
fi
plugins=$(cd "$1" && pwd)
repo=$(cd "$here/../.." && pwd)
names=()
while IFS= read -r unit; do names+=("$(basename "$unit")"); done < "$repo/PLUGINS"
steps_begin "Octave tests"
missing=0
for name in "${names[@]}"; do
    for file in "$name.mex" "$name.m"; do
        if [ ! -f "$plugins/$file" ]; then
            step_fail "no $file in $plugins"
            missing=1
        fi
    done
done
if [ "$missing" -ne 0 ]; then
    steps_end
    exit
fi

# Paths go in through the environment, so no quoting of theirs reaches Octave code.
export OCTAVE_TEST_PLUGINS="$plugins" OCTAVE_TEST_NAMES="${names[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Octave searches the current folder first: start where no copy can be found.
# It prints a PASS or FAIL line per function, as the steps protocol does.
cd /
octave-cli --no-gui --norc --quiet --no-history --eval "
  plugins = getenv ('OCTAVE_TEST_PLUGINS');
  addpath (plugins);
  for name = strsplit (getenv ('OCTAVE_TEST_NAMES'), ' ')
    % The tests must be the ones beside these plug-ins.
    if (! strcmp (file_in_loadpath ([name{1} '.m']), fullfile (plugins, [name{1} '.m'])))
      printf ('FAIL %s.m resolves to %s\n', name{1}, file_in_loadpath ([name{1} '.m']));
      continue;
    end
    [passed, total] = test (name{1}, 'quiet', stdout);
    printf ('%s %s: %d of %d tests passed against %s\n', merge (passed == total && total > 0, 'PASS', 'FAIL'),
            name{1}, passed, total, plugins);
  end
  printf ('octave: every listed function tested\n');" > "$log" 2>&1 || true
step_replay "$log"
# Without its last line Octave stopped early, whatever it printed before.
step_check "Octave reached the end of the tests" grep -qx 'octave: every listed function tested' "$log"
steps_end
