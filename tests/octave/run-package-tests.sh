#!/usr/bin/env bash
# The Octave package as a user meets it: installs PACKAGE.tar.gz into a
# private prefix (pkg install compiles both functions), loads it, runs
# pkg test, checks pkg describe -verbose and news, calls both functions,
# checks their help and what lookfor prints, and uninstalls it. TMPDIR holds
# a space, as a Windows profile's name often does, so the package's build
# must keep every temporary path away from unquoted command lines.
# usage: tests/octave/run-package-tests.sh PACKAGE.tar.gz
set -euo pipefail

if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "usage: $0 PACKAGE.tar.gz" >&2
    exit 2
fi
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$("$(dirname "${BASH_SOURCE[0]}")/../../scripts/package-name.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/temporary files"
export TMPDIR="$work/temporary files"

# Paths go in through the environment, so no quoting of theirs reaches Octave
# code. pkg test writes its log into the current folder; pkg install's make
# runs as many jobs as OMP_NUM_THREADS allows.
version=$(head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../../VERSION")
export PKG_TARBALL="$tarball" PKG_NAME="$name" PKG_VERSION="$version" PKG_WORK="$work" OMP_NUM_THREADS=4
cd "$work"
octave-cli --no-gui --norc --quiet --no-history --eval '
  work = getenv ("PKG_WORK");
  name = getenv ("PKG_NAME");
  pkg ("prefix", fullfile (work, "packages"), fullfile (work, "arch"));
  pkg ("local_list", fullfile (work, "local_packages"));
  pkg ("global_list", fullfile (work, "global_packages"));
  pkg ("install", "-local", getenv ("PKG_TARBALL"));
  pkg ("load", name);
  report = evalc ("pkg (\"test\", name)");
  disp (report);
  % The counts of the closing summary; a run without one counts as failed.
  summary = regexp (report, "Summary:\\s+PASS\\s+(\\d+)\\s+FAIL\\s+(\\d+)", "tokens", "once");
  if (isempty (summary))
    summary = {"0", "1"};
  endif
  [passed, failed] = deal (str2double (summary{1}), str2double (summary{2}));
  ok = passed > 0 && failed == 0;
  printf ("pkg test %s: %d passed, %d failed\n", name, passed, failed);

  % describe needs every DESCRIPTION field it reads (Depends among them);
  % news shows the NEWS entry of this release.
  try
    described = evalc ("pkg (\"describe\", \"-verbose\", name)");
  catch err
    described = "";
    printf ("pkg describe -verbose %s fails: %s\n", name, err.message);
  end_try_catch
  for want = {["Package name:\n\t" name], "sealfold", "rawsingle", "Checksums", "Decoding", ...
              "from a raw register value"}
    if (isempty (strfind (described, want{1})))
      printf ("pkg describe -verbose %s does not show %s:\n%s\n", name, want{1}, described);
      ok = false;
    endif
  endfor
  if (! isempty (regexp (described, "\\S  +\\S", "once")))
    printf ("pkg describe -verbose %s shows doubled spaces:\n%s\n", name, described);
    ok = false;
  endif

  % lookfor, as a user sees it at an 80-column terminal (the width Octave
  % takes when its output is no terminal): each H1 line whole, on one line.
  if (terminal_size ()(2) != 80)
    printf ("the terminal is %d columns wide, not 80\n", terminal_size ()(2));
    ok = false;
  endif
  for q = {{"crc-32", "sealfold"}, {"big-endian", "rawsingle"}}
    [word, fn] = q{1}{:};
    fid = fopen (file_in_loadpath ([fn ".m"]));
    h1 = strtrim (fgetl (fid)(2:end));
    fclose (fid);
    shown = evalc ("lookfor (word)");
    line = regexp (shown, ["(?m)^" fn " [^\\n]*"], "match", "once");
    if (! strcmp (line, sprintf ("%-20s%s", fn, h1)))
      printf ("lookfor %s shows %s as:\n%s\n", word, fn, shown);
      ok = false;
    endif
  endfor
  try
    shown = evalc ("news (name)");
  catch err
    shown = "";
    printf ("news %s fails: %s\n", name, err.message);
  end_try_catch
  if (isempty (strfind (shown, [name " " getenv("PKG_VERSION")])))
    printf ("news %s does not show the entry for %s:\n%s\n", name, getenv ("PKG_VERSION"), shown);
    ok = false;
  endif

  % Calls reach the compiled functions in the prefix, and help finds their text.
  for fn = {"sealfold", "rawsingle"}
    where = which (fn{1});
    if (! strncmp (where, fullfile (work, "arch"), numel (fullfile (work, "arch")))
        || ! strcmp (where(end-3:end), ".mex"))
      printf ("%s resolves to %s\n", fn{1}, where);
      ok = false;
    endif
    if (isempty (strfind (help (fn{1}), upper (fn{1}))))
      printf ("help %s does not show its text\n", fn{1});
      ok = false;
    endif
  endfor
  trace = evalc ("v = sealfold (uint8 ([97 98 99 100]), uint32 (4294967295));");
  if (! isequal (typecast (v, "uint8"), uint8 ([178 239 146 218]))
      || ! strcmp (trace, "cp_size 00000004\ncrc ffffffff\ncp 64\ncp 63\ncp 62\ncp 61\n"))
    printf ("sealfold from the package gives %s\n", mat2str (typecast (v, "uint8")));
    ok = false;
  endif
  if (rawsingle (uint8 ([192 73 15 219])) != -3.1415927410125732421875)
    printf ("rawsingle from the package gives %.17g\n", rawsingle (uint8 ([192 73 15 219])));
    ok = false;
  endif

  pkg ("uninstall", "-local", name);
  if (! isempty (pkg ("list")) || exist ("sealfold") || exist ("rawsingle"))
    printf ("%s is still installed after pkg uninstall\n", name);
    ok = false;
  endif
  printf ("pkg checks: done\n");
  exit (! ok);' 2>&1 | tee "$work/octave.log"
# A status of 0 alone could come from an Octave that ran nothing.
grep -qx 'pkg checks: done' "$work/octave.log" || { echo "$0: Octave did not reach the end" >&2; exit 1; }
echo "Octave package: installed, tested, called and uninstalled"
