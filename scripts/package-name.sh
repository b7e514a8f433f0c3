#!/usr/bin/env bash
# Prints the release's package name, the one line of packaging/NAME: the
# Octave package's Name and the first part of every archive's name.
# usage: scripts/package-name.sh
set -euo pipefail
head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../packaging/NAME"
