function [built, ok] = build_plugins(outdir)
%BUILD_PLUGINS Compile sealfold and rawsingle with this host's own mex.
%   BUILD_PLUGINS compiles both functions for the running MATLAB or Octave
%   into <repository>/dist/host and puts that folder first on the path.
%   BUILD_PLUGINS(OUTDIR) compiles into OUTDIR instead (created if needed).
%   [BUILT, OK] = BUILD_PLUGINS(...) returns the files built and whether
%   both were. A failed build is reported, not raised.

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
  if ~exist(outdir, 'dir')
    [made, why] = mkdir(outdir);
    if ~made
      fprintf('build_plugins: cannot create %s: %s\n', outdir, why);
      return;
    end
  end
  outdir = absolute(outdir);

  includes = {['-I' fullfile(repo, 'checksum')], ['-I' fullfile(repo, 'decoder')]};
  targets = {
    'sealfold',  {fullfile(repo, 'checksum', 'sealfold.cpp'), ...
                  fullfile(repo, 'checksum', 'crc_engine.cpp')}
    'rawsingle', {fullfile(repo, 'decoder', 'rawsingle.cpp'), ...
                  fullfile(repo, 'decoder', 'decode_single.cpp')}
  };

  [options, restore, problem] = host_options(isOctave);
  if ~isempty(problem)
    fprintf('build_plugins: cannot build with %s: %s\n', host, problem);
    return;
  end
  fprintf('build_plugins: compiling with the mex of %s into %s\n', host, outdir);
  failures = {};
  for i = 1:size(targets, 1)
    name = targets{i, 1};
    target = fullfile(outdir, [name '.' mexext]);
    % A loaded copy keeps its old code and, on Windows, its file locked.
    clear(name);
    if isOctave
      naming = {'-o', target};
    else
      naming = {'-outdir', outdir, '-output', name};
    end
    try
      mex(includes{:}, options{:}, naming{:}, targets{i, 2}{:});
      built{end + 1} = target; %#ok<AGROW>
      fprintf('  built %s\n', target);
    catch err
      failures{end + 1} = name; %#ok<AGROW>
      fprintf('  could not build %s: %s\n', name, strtrim(err.message));
    end
  end
  restore();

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
  ok = isempty(failures);
  if ~ok
    fprintf(['build_plugins: %s not built (see the messages above). mex needs a ' ...
             'working C++17 compiler: in MATLAB see "mex -setup C++"; in Octave, ' ...
             'mkoctfile uses %s.\n'], ...
            strjoin(failures, ' and '), compiler_name(isOctave));
  end
end

function [options, restore, problem] = host_options(isOctave)
  % The sources need C++17, which not every compiler defaults to.
  options = {};
  restore = @() [];
  problem = '';
  if isOctave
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
    problem = 'no C++ compiler is set up for mex (run "mex -setup C++")';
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

function name = compiler_name(isOctave)
  if isOctave
    name = strtrim(mkoctfile('-p', 'CXX'));
  else
    name = 'the compiler chosen there';
  end
end

function full = absolute(folder)
  previous = cd(folder);
  full = pwd;
  cd(previous);
end
