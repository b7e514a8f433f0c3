#!/usr/bin/env bash
# The Octave package as a user meets it: installs PACKAGE.tar.gz into a
# private prefix (pkg install compiles both functions), loads it, runs
# pkg test, checks pkg describe -verbose and news, calls both functions,
# checks their help and what lookfor prints, and uninstalls it. TMPDIR holds
# a space, as a Windows profile's name often does, so the package's build
# must keep every temporary path away from unquoted command lines.
# usage: tests/octave/run-package-tests.sh PACKAGE.tar.gz
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/steps.sh
. "$here/../support/steps.sh"

if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 PACKAGE.tar.gz" >&2
    exit 2
fi
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$("$here/../../scripts/package-name.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/temporary files"
export TMPDIR="$work/temporary files"

# Paths go in through the environment, so no quoting of theirs reaches Octave
# code. pkg test writes its log into the current folder; pkg install's make
# runs as many jobs as OMP_NUM_THREADS allows.
version=$(head -n 1 "$here/../../VERSION")
export PKG_TARBALL="$tarball" PKG_NAME="$name" PKG_VERSION="$version" PKG_WORK="$work" OMP_NUM_THREADS=4
export SMOKE_PACKAGE="$name" SMOKE_ARCH_DIR="$work/arch" SMOKE_SCRIPT="$here/smoke.m"
cd "$work"
steps_begin "Octave package"
# Octave prints one PASS or FAIL line per check, as the steps protocol does,
# and a last line once it reached its end.
octave-cli --no-gui --norc --quiet --no-history --eval '
  work = getenv ("PKG_WORK");
  name = getenv ("PKG_NAME");
  step = @(ok, what, detail) printf ("%s %s%s\n", merge (ok, "PASS", "FAIL"), what, ...
                                     merge (ok, "", strrep (["\n" detail], "\n", "\n    ")));
  pkg ("prefix", fullfile (work, "packages"), fullfile (work, "arch"));
  pkg ("local_list", fullfile (work, "local_packages"));
  pkg ("global_list", fullfile (work, "global_packages"));
  pkg ("install", "-local", getenv ("PKG_TARBALL"));
  pkg ("load", name);

  % which, help, both functions and pkg test: the one smoke check.
  source (getenv ("SMOKE_SCRIPT"));

  % describe needs every DESCRIPTION field it reads (Depends among them);
  % news shows the NEWS entry of this release.
  try
    described = evalc ("pkg (\"describe\", \"-verbose\", name)");
  catch err
    described = ["pkg describe fails: " err.message];
  end_try_catch
  for want = {["Package name:\n\t" name], "sealfold", "rawsingle", "Checksums", "Decoding", ...
              "from a raw register value"}
    step (! isempty (strfind (described, want{1})),
          ["pkg describe -verbose shows " strrep(want{1}, "\n\t", " ")], described);
  endfor
  step (isempty (regexp (described, "\\S  +\\S", "once")),
        "pkg describe -verbose shows no doubled spaces", described);

  % lookfor, as a user sees it at an 80-column terminal (the width Octave
  % takes when its output is no terminal): each H1 line whole, on one line.
  step (terminal_size ()(2) == 80, "the terminal is 80 columns wide",
        sprintf ("it is %d", terminal_size ()(2)));
  for q = {{"crc-32", "sealfold"}, {"big-endian", "rawsingle"}}
    [word, fn] = q{1}{:};
    fid = fopen (file_in_loadpath ([fn ".m"]));
    h1 = strtrim (fgetl (fid)(2:end));
    fclose (fid);
    shown = evalc ("lookfor (word)");
    line = regexp (shown, ["(?m)^" fn " [^\\n]*"], "match", "once");
    step (strcmp (line, sprintf ("%-20s%s", fn, h1)),
          ["lookfor " word " shows the H1 line of " fn " whole"], shown);
  endfor
  try
    shown = evalc ("news (name)");
  catch err
    shown = ["news fails: " err.message];
  end_try_catch
  step (! isempty (strfind (shown, [name " " getenv("PKG_VERSION")])),
        ["news " name " shows the entry for " getenv("PKG_VERSION")], shown);

  pkg ("uninstall", "-local", name);
  step (isempty (pkg ("list")) && ! exist ("sealfold") && ! exist ("rawsingle"),
        ["pkg uninstall removes " name], "it is still installed");
  printf ("pkg checks: done\n");' > "$work/octave.log" 2>&1 || true
step_replay "$work/octave.log"
# Without its last line Octave stopped early, whatever it printed before.
step_check "Octave reached the end of the checks" grep -qx 'pkg checks: done' "$work/octave.log"
steps_end
