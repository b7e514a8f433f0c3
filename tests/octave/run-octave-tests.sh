#!/usr/bin/env bash
# Runs the test blocks of sealfold.m and rawsingle.m against the plug-ins
# beside them in PLUGIN_DIR, with Octave's own test.
# usage: tests/octave/run-octave-tests.sh PLUGIN_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 PLUGIN_DIR" >&2
    exit 2
fi
plugins=$(cd "$1" && pwd)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
names=()
while IFS= read -r unit; do names+=("$(basename "$unit")"); done < "$repo/PLUGINS"
for name in "${names[@]}"; do
    for file in "$name.mex" "$name.m"; do
        if [ ! -f "$plugins/$file" ]; then
            echo "$0: no $file in $plugins" >&2
            exit 2
        fi
    done
done

# Paths go in through the environment, so no quoting of theirs reaches Octave code.
export OCTAVE_TEST_PLUGINS="$plugins" OCTAVE_TEST_NAMES="${names[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Octave searches the current folder first: start where no copy can be found.
cd /
octave-cli --no-gui --norc --quiet --no-history --eval "
  plugins = getenv ('OCTAVE_TEST_PLUGINS');
  addpath (plugins);
  failed = 0;
  for name = strsplit (getenv ('OCTAVE_TEST_NAMES'), ' ')
    % The tests must be the ones beside these plug-ins.
    if (! strcmp (file_in_loadpath ([name{1} '.m']), fullfile (plugins, [name{1} '.m'])))
      printf ('%s.m resolves to %s\n', name{1}, file_in_loadpath ([name{1} '.m']));
      failed++;
      continue;
    end
    [passed, total] = test (name{1}, 'quiet', stdout);
    printf ('%s: %d of %d tests passed\n', name{1}, passed, total);
    failed += passed < total || total == 0;
  end
  printf ('octave: every listed function tested\n');
  exit (failed > 0);" 2>&1 | tee "$log"
# A status of 0 alone could come from an Octave that ran nothing.
if ! grep -qx 'octave: every listed function tested' "$log"; then
  echo "$0: Octave did not reach the end of the tests" >&2
  exit 1
fi
echo "Octave tests: every test of ${names[*]} passed against $plugins"
