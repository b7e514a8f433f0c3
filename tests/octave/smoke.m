% The one smoke check of an installed rawbytes Octave package, as a user
% meets it: both functions resolve to compiled files where the package was
% installed, help shows their text, each gives its known answer, and
% pkg test passes. The caller installs and loads the package first.
%
% Run it with source (FILE) (or eval (fileread (FILE))) after pkg load.
% It reads the environment:
%   SMOKE_PACKAGE   the package's name, for pkg test
%   SMOKE_ARCH_DIR  the folder the compiled functions must resolve under
% It prints, as tests/support/steps.sh does, one "PASS what" or "FAIL what"
% line per check (a failure's detail on the lines after it, indented), then
%   octave smoke: <p> passed, <f> failed
% and leaves smoke_ok (true when every check passed) in the workspace.

smoke_package = getenv ("SMOKE_PACKAGE");
smoke_arch = getenv ("SMOKE_ARCH_DIR");
smoke_passed = 0;
smoke_failed = 0;
smoke_step = @(ok, what, detail) printf ("%s %s%s\n", merge (ok, "PASS", "FAIL"), what, ...
                                         merge (ok, "", strrep (["\n" detail], "\n", "\n    ")));

if (isempty (smoke_package) || isempty (smoke_arch))
  smoke_ok = false;
  smoke_step (false, "smoke check set up", "SMOKE_PACKAGE and SMOKE_ARCH_DIR must both be set");
  smoke_failed += 1;
else
  % Each function with the usage line its help must show.
  for smoke_fn = {{"sealfold", "VALUE = SEALFOLD(DATA, INIT)"}, {"rawsingle", "VALUE = RAWSINGLE(X)"}}
    [smoke_name, smoke_usage] = smoke_fn{1}{:};
    smoke_where = which (smoke_name);
    smoke_ok = strncmp (smoke_where, smoke_arch, numel (smoke_arch)) ...
               && numel (smoke_where) > 4 && strcmp (smoke_where(end-3:end), ".mex");
    smoke_step (smoke_ok, ["which " smoke_name " names a .mex file under " smoke_arch], ...
                ["it names '" smoke_where "'"]);
    smoke_passed += smoke_ok;
    smoke_failed += ! smoke_ok;
    try
      smoke_text = help (smoke_name);
    catch smoke_err
      smoke_text = ["help fails: " smoke_err.message];
    end_try_catch
    smoke_ok = ! isempty (strfind (smoke_text, smoke_usage));
    smoke_step (smoke_ok, ["help " smoke_name " shows " smoke_usage], smoke_text);
    smoke_passed += smoke_ok;
    smoke_failed += ! smoke_ok;
  endfor

  % Known answers: the CRC of "abcd" from an all-ones register, with the
  % trace the plug-in prints, and -pi rounded to single, big-endian.
  try
    smoke_trace = evalc ("smoke_v = sealfold (uint8 ([97 98 99 100]), uint32 (4294967295));");
    smoke_got = mat2str (typecast (smoke_v, "uint8"));
  catch smoke_err
    smoke_trace = "";
    smoke_got = ["an error: " smoke_err.message];
  end_try_catch
  smoke_ok = strcmp (smoke_got, "[178 239 146 218]") ...
             && strcmp (smoke_trace, "cp_size 00000004\ncrc ffffffff\ncp 64\ncp 63\ncp 62\ncp 61\n");
  smoke_step (smoke_ok, "sealfold of abcd from ffffffff gives [178 239 146 218] and its trace", ...
              ["it gives " smoke_got " after\n" smoke_trace]);
  smoke_passed += smoke_ok;
  smoke_failed += ! smoke_ok;
  try
    smoke_got = sprintf ("%.17g", rawsingle (uint8 ([192 73 15 219])));
  catch smoke_err
    smoke_got = ["an error: " smoke_err.message];
  end_try_catch
  smoke_ok = strcmp (smoke_got, sprintf ("%.17g", -3.1415927410125732421875));
  smoke_step (smoke_ok, "rawsingle of [192 73 15 219] gives -3.1415927410125732", ["it gives " smoke_got]);
  smoke_passed += smoke_ok;
  smoke_failed += ! smoke_ok;

  % pkg test: its closing summary, with at least one test and no failure.
  try
    smoke_report = evalc ("pkg ('test', smoke_package)");
  catch smoke_err
    smoke_report = ["pkg test fails: " smoke_err.message];
  end_try_catch
  smoke_summary = regexp (smoke_report, "Summary:\\s+PASS\\s+(\\d+)\\s+FAIL\\s+(\\d+)", "tokens", "once");
  smoke_ok = ! isempty (smoke_summary) && str2double (smoke_summary{1}) > 0 ...
             && str2double (smoke_summary{2}) == 0;
  if (smoke_ok)
    smoke_step (true, sprintf ("pkg test %s: %s passed, %s failed", smoke_package, smoke_summary{:}), "");
  else
    smoke_step (false, ["pkg test " smoke_package ": not every test ran and passed"], smoke_report);
  endif
  smoke_passed += smoke_ok;
  smoke_failed += ! smoke_ok;
endif

printf ("octave smoke: %d passed, %d failed\n", smoke_passed, smoke_failed);
smoke_ok = smoke_failed == 0 && smoke_passed > 0;
clear -regexp "^smoke_(?!ok$)"
