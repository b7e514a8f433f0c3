#!/usr/bin/env bash
# Prints the release's date, the one place it is written: the heading of
# NEWS's newest entry, "NAME VERSION (YYYY-MM-DD)", which must be the release
# in VERSION. With +FORMAT, the date in date(1)'s FORMAT, at 00:00 UTC: the
# Debian packages take their files' time from it, and dpkg-deb lowers a
# later file time to it but keeps an earlier one, so a later hour would let
# a build in the release day's morning carry its own clock.
# usage: scripts/release-date.sh [+FORMAT]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
version=$(head -n 1 "$repo/VERSION")
name=$("$here/package-name.sh")
heading=$(grep -m 1 -E "^$name [0-9]" "$repo/NEWS" || true)
if [[ ! $heading =~ ^$name\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
  echo "$0: NEWS has no heading \"$name VERSION (YYYY-MM-DD)\"" >&2
  exit 2
fi
if [ "${BASH_REMATCH[1]}" != "$version" ]; then
  echo "$0: NEWS's newest entry is ${BASH_REMATCH[1]}, VERSION says $version" >&2
  exit 2
fi
LC_ALL=C date -u -d "${BASH_REMATCH[2]} 00:00:00" "${1:-+%Y-%m-%d}"
