function run_cases(cases)
  % Runs each case; one that stops on an unexpected error is a failure, and
  % the rest still run.
  for i = 1:numel(cases)
    try
      cases{i}();
    catch err
      tally('fail', func2str(cases{i}), ['unexpected error: ' err.message]);
    end
  end
end
