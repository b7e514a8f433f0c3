function [built, ok] = build_plugins(outdir)
%BUILD_PLUGINS  Compile sealfold and rawsingle with this host's own mex.
%   BUILD_PLUGINS compiles both functions for the running MATLAB or Octave
%   into <repository>/dist/host, puts their help files (and a release's
%   Contents.m) beside them and adds that folder to the front of the path.
%   BUILD_PLUGINS(OUTDIR) compiles into OUTDIR instead (created if needed).
%   [BUILT, OK] = BUILD_PLUGINS(...) returns the files built and whether
%   both were. A failed build is reported, not raised: the folder that
%   cannot be created, the compiler that is missing, the function that
%   did not compile, or the file that could not be read or written.
%
%   This is the route for every MATLAB that loads none of the prebuilt
%   32-bit files, among them every 64-bit MATLAB (R2016a and later are
%   64-bit only), and for any Octave. It is written for MATLAB's mex
%   (mex -setup C++ first, with a C++17 compiler) and tested under Octave.
%   MATLAB R2018a and later get -R2017b: the gateways read separate real
%   and imaginary data and refuse to compile for interleaved complex.
%
%   The plug-ins are those that the file PLUGINS beside this one names.
%   Each function is compiled from the files its list names
%   (checksum/sealfold.sources, decoder/rawsingle.sources), the same list
%   every other build reads. The compiler runs in a scratch folder on plain
%   file names, so spaces or quotes in any folder name do not matter.

  repo = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(repo, 'dist', 'host');
  end
  % Called as a statement, nothing is left in ans.
  [files, done] = build(repo, outdir);
  if nargout > 0
    built = files;
    ok = done;
  end
end

function [built, ok] = build(repo, outdir)
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isOctave
    host = ['Octave ' OCTAVE_VERSION];
  else
    host = ['MATLAB ' version];
  end
  built = {};
  ok = false;
  % name, folder of its sources, list and help text
  try
    units = plugin_units(repo);
  catch err
    fprintf('build_plugins: cannot read the list of plug-ins: %s\n', strtrim(err.message));
    return;
  end
  if ~exist(outdir, 'dir')
    [made, why] = mkdir(outdir);
    if ~made
      fprintf('build_plugins: cannot create the folder %s: %s\n', outdir, why);
      return;
    end
  end
  outdir = absolute(outdir);

  [options, restore, problem] = host_options(isOctave);
  if ~isempty(problem)
    fprintf('build_plugins: no C++ compiler for the mex of %s: %s\n', host, problem);
    return;
  end
  restoreFlags = onCleanup(restore);
  fprintf('build_plugins: compiling with the mex of %s into %s\n', host, outdir);
  notCompiled = {};
  notCopied = {};
  for i = 1:size(units, 1)
    [name, folder] = units{i, :};
    [target, why, compilerRan] = build_one(name, folder, outdir, options, isOctave);
    if isempty(why)
      built{end + 1} = target; %#ok<AGROW>
      fprintf('  built %s\n', target);
    elseif compilerRan
      notCompiled{end + 1} = name; %#ok<AGROW>
      fprintf('  could not build %s: %s\n', name, why);
    else
      notCopied{end + 1} = name; %#ok<AGROW>
      fprintf('  could not build %s: %s\n', name, why);
    end
  end

  % A release's Contents.m, for help on the folder, goes beside the plug-ins.
  contentsCopied = true;
  contents = fullfile(repo, 'Contents.m');
  if ~isempty(built) && exist(contents, 'file') == 2
    try
      copy_bytes(contents, fullfile(outdir, 'Contents.m'));
    catch err
      contentsCopied = false;
      fprintf('build_plugins: could not copy Contents.m: %s\n', strtrim(err.message));
    end
  end
  if ~isempty(built)
    addpath(outdir);
    fprintf('build_plugins: added %s to the front of the path\n', outdir);
    for i = 1:numel(built)
      [~, name] = fileparts(built{i});
      found = which(name);
      if ~strcmp(found, built{i})
        fprintf('  note: %s resolves to %s, not to the new build\n', name, found);
      end
    end
  end
  ok = isempty(notCompiled) && isempty(notCopied) && contentsCopied;
  if ~isempty(notCompiled)
    fprintf('build_plugins: %s not built; the compiler''s messages are above.\n', ...
            strjoin(notCompiled, ' and '));
  end
  if ~isempty(notCopied)
    fprintf('build_plugins: %s not built: a file could not be read or written.\n', ...
            strjoin(notCopied, ' and '));
  end
end

function [target, why, compilerRan] = build_one(name, folder, outdir, options, isOctave)
  % Copies the listed sources into a scratch folder and compiles them there
  % under their plain names: mex and mkoctfile pass names to the shell
  % unquoted, so no path of the user's may reach their command lines.
  % compilerRan tells a failed compilation from a file that could not be
  % read or written, for which no compiler messages exist.
  target = fullfile(outdir, [name '.' mexext]);
  why = '';
  compilerRan = false;
  scratch = tempname();
  if ~mkdir(scratch)
    why = ['cannot create the scratch folder ' scratch];
    return;
  end
  previous = pwd;
  cleanup = onCleanup(@() leave(previous, scratch, isOctave));
  try
    sources = read_list(fullfile(folder, [name '.sources']));
    for k = 1:numel(sources)
      copy_bytes(fullfile(folder, sources{k}), fullfile(scratch, sources{k}));
    end
    compiled = sources(~cellfun(@isempty, regexp(sources, '\.cpp$', 'once')));
    output = [name '.' mexext];
    cd(scratch);
    if isOctave
      naming = {'-o', output};
    else
      naming = {'-output', name};
    end
    compilerRan = true;
    % Each source to an object here first, then the objects linked: compiled
    % and linked in one step, mkoctfile keeps its objects in TMPDIR and
    % hands them to the linker unquoted, which breaks at a space there.
    for k = 1:numel(compiled)
      mex(options{:}, '-c', compiled{k});
    end
    objects = [dir('*.o'); dir('*.obj')];
    if numel(objects) ~= numel(compiled)
      error('compiling gave %d object files for %d sources', numel(objects), numel(compiled));
    end
    mex(options{:}, naming{:}, objects.name);
    compilerRan = false;
    % A loaded copy keeps its old code and, on Windows, its file locked.
    clear(name);
    copy_bytes(fullfile(scratch, output), target);
    copy_bytes(fullfile(folder, [name '.m']), fullfile(outdir, [name '.m']));
  catch err
    why = strtrim(err.message);
  end
end

function leave(previous, scratch, isOctave)
  cd(previous);
  if isOctave
    % Octave would otherwise ask before removing a folder with contents.
    confirm_recursive_rmdir(false, 'local');
  end
  % mex may leave files and folders of its own in the scratch folder.
  if exist(scratch, 'dir')
    rmdir(scratch, 's');
  end
end

function units = plugin_units(repo)
  % PLUGINS, beside this file, names each plug-in as FOLDER/NAME.
  lines = read_list(fullfile(repo, 'PLUGINS'));
  units = cell(numel(lines), 2);
  for i = 1:numel(lines)
    [folder, name] = fileparts(strtrim(lines{i}));
    units(i, :) = {name, fullfile(repo, folder)};
  end
end

function names = read_list(file)
  % One file name a line.
  names = regexp(fileread(file), '[^\r\n]+', 'match');
end

function copy_bytes(from, to)
  % Plain file I/O: copyfile goes through the shell on some hosts.
  [in, why] = fopen(from, 'r');
  if in < 0
    error('cannot read %s: %s', from, why);
  end
  bytes = fread(in, Inf, '*uint8');
  fclose(in);
  [out, why] = fopen(to, 'w');
  if out < 0
    error('cannot write %s: %s', to, why);
  end
  fwrite(out, bytes, 'uint8');
  fclose(out);
end

function [options, restore, problem] = host_options(isOctave)
  % The sources need C++17, which not every compiler defaults to.
  options = {};
  restore = @() [];
  problem = '';
  if isOctave
    compiler = strtrim(mkoctfile('-p', 'CXX'));
    if ~is_program(strtok(compiler))
      problem = sprintf('mkoctfile uses "%s", which is not installed', compiler);
      return;
    end
    % mkoctfile takes compiler flags only from the environment.
    % Left set to empty, it would strip Octave's own flags from later builds.
    previous = getenv('CXXFLAGS');
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17']);
    if isempty(previous)
      restore = @() unsetenv('CXXFLAGS');
    else
      restore = @() setenv('CXXFLAGS', previous);
    end
    return;
  end
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    problem = 'none is set up (run "mex -setup C++")';
    return;
  end
  if ~verLessThan('matlab', '9.4')
    % Separate real and imaginary data: mxGetPr is the data of any class.
    options{end + 1} = '-R2017b';
  end
  if ~isempty(strfind(compiler.Manufacturer, 'Microsoft'))
    options{end + 1} = 'COMPFLAGS=$COMPFLAGS /std:c++17';
  else
    options{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17';
  end
end

function found = is_program(program)
  if any(program == '/') || any(program == '\')
    found = exist(program, 'file') == 2;
    return;
  end
  names = {program};
  if ispc
    names{end + 1} = [program '.exe'];
  end
  found = false;
  for i = 1:numel(names)
    found = found || ~isempty(file_in_path(getenv('PATH'), names{i}));
  end
end

function full = absolute(folder)
  previous = cd(folder);
  full = pwd;
  cd(previous);
end

% Failures the script names, each its own message. Builds that work, in
% folders whose names hold spaces and quotes, are tested by
% tests/octave/run-source-build.sh.
%!test
%! blocker = [tempname() ".file"];
%! fid = fopen (blocker, "w");
%! fclose (fid);
%! unwind_protect
%!   out = evalc ("[built, ok] = build_plugins (fullfile (blocker, 'plugins'));");
%!   assert (ok, false);
%!   assert (built, {});
%!   assert (! isempty (strfind (out, "build_plugins: cannot create the folder")));
%! unwind_protect_cleanup
%!   delete (blocker);
%! end_unwind_protect
%!test
%! ## A copy of this file with no PLUGINS beside it says so and builds nothing.
%! folder = tempname ();
%! mkdir (folder);
%! copyfile (which ("build_plugins"), folder);
%! addpath (folder);
%! unwind_protect
%!   assert (which ("build_plugins"), fullfile (folder, "build_plugins.m"));
%!   out = evalc ("[built, ok] = build_plugins (fullfile (folder, 'out'));");
%!   assert (ok, false);
%!   assert (built, {});
%!   assert (! isempty (strfind (out, "build_plugins: cannot read the list of plug-ins")));
%!   assert (! exist (fullfile (folder, "out"), "dir"));
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
%!test
%! outdir = tempname ();
%! previous = getenv ("CXX");
%! setenv ("CXX", "no-such-compiler-here");
%! unwind_protect
%!   out = evalc ("[built, ok] = build_plugins (outdir);");
%!   assert (ok, false);
%!   assert (built, {});
%!   assert (! isempty (strfind (out, "no C++ compiler")));
%!   assert (! isempty (strfind (out, "no-such-compiler-here")));
%! unwind_protect_cleanup
%!   if (isempty (previous))
%!     unsetenv ("CXX");
%!   else
%!     setenv ("CXX", previous);
%!   endif
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (outdir, "s");
%! end_unwind_protect
%!test
%! ## A compiler that fails without a word ("false"), so that no compiler
%! ## message reaches the console; evalc holds what build_plugins says.
%! outdir = tempname ();
%! previous = {getenv("CXX"), getenv("CXXFLAGS")};
%! setenv ("CXX", "false");
%! setenv ("CXXFLAGS", "-O1");
%! unwind_protect
%!   out = evalc ("[built, ok] = build_plugins (outdir);");
%!   assert (ok, false);
%!   assert (built, {});
%!   assert (! isempty (strfind (out, "could not build sealfold")));
%!   assert (! isempty (strfind (out, "could not build rawsingle")));
%!   assert (! isempty (strfind (out, "sealfold and rawsingle not built; the compiler's messages are above.")));
%!   assert (isempty (strfind (out, "could not be read or written")));
%!   assert (getenv ("CXXFLAGS"), "-O1");
%! unwind_protect_cleanup
%!   names = {"CXX", "CXXFLAGS"};
%!   for i = 1:2
%!     if (isempty (previous{i}))
%!       unsetenv (names{i});
%!     else
%!       setenv (names{i}, previous{i});
%!     endif
%!   endfor
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (outdir, "s");
%! end_unwind_protect
%!test
%! ## Both compile, but a folder stands where each plug-in file would go:
%! ## the message names the file and points to no compiler messages.
%! outdir = tempname ();
%! mkdir (fullfile (outdir, ["sealfold." mexext()]));
%! mkdir (fullfile (outdir, ["rawsingle." mexext()]));
%! unwind_protect
%!   out = evalc ("[built, ok] = build_plugins (outdir);");
%!   assert (ok, false);
%!   assert (built, {});
%!   assert (! isempty (strfind (out, ["could not build sealfold: cannot write " fullfile(outdir, ["sealfold." mexext()])])));
%!   assert (! isempty (strfind (out, "sealfold and rawsingle not built: a file could not be read or written.")));
%!   assert (isempty (strfind (out, "compiler's messages")));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (outdir, "s");
%! end_unwind_protect
