function failed = run_tests(plugin_dir)
  % Runs every Octave test against the sealfold and rawsingle in plugin_dir,
  % prints "N passed, N failed" last, and returns the failure count.
  tally('reset');
  plugin_dir = canonicalize_file_name(plugin_dir);
  addpath(plugin_dir);
  names = {'sealfold', 'rawsingle'};
  for i = 1:numel(names)
    % Another copy earlier on the path would be tested in place of these.
    where = which(names{i});
    check(['loads ' names{i} ' from the plug-in folder'], ...
          strcmp(where, fullfile(plugin_dir, [names{i} '.mex'])), ['found ' where]);
  end
  test_sealfold();
  test_rawsingle();
  counts = tally('get');
  printf('%d passed, %d failed\n', counts(1), counts(2));
  failed = counts(2);
end
