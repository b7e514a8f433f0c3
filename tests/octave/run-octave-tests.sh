#!/usr/bin/env bash
# Runs the Octave tests against sealfold.mex and rawsingle.mex in PLUGIN_DIR.
# usage: tests/octave/run-octave-tests.sh PLUGIN_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
    echo "usage: $0 PLUGIN_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
plugins=$(cd "$1" && pwd)
for name in sealfold rawsingle; do
    if [ ! -f "$plugins/$name.mex" ]; then
        echo "$0: no $name.mex in $plugins" >&2
        exit 2
    fi
done

# Paths go in through the environment, so no quoting of theirs reaches Octave code.
export OCTAVE_TEST_DIR="$here" OCTAVE_TEST_PLUGINS="$plugins"
cd "$here"
exec octave-cli --no-gui --norc --quiet --no-history --eval \
    "addpath(getenv('OCTAVE_TEST_DIR')); exit(run_tests(getenv('OCTAVE_TEST_PLUGINS')) > 0);"
