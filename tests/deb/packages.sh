#!/usr/bin/env bash
# Prints the name of every binary package that the Debian source packages
# build (each Package: of packaging/debian/*/debian/control), one a line,
# sorted: the one list the package checks read.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sed -n 's/^Package: *//p' "$repo"/packaging/debian/*/debian/control | LC_ALL=C sort
