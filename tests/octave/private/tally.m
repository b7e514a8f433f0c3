function out = tally(action, name, detail)
  % The run's counts. tally('reset'); tally('pass', name); tally('fail', name,
  % detail) also prints the failure; tally('get') returns [passed failed].
  persistent passed failed
  if isempty(passed)
    passed = 0;
    failed = 0;
  end
  switch action
    case 'reset'
      passed = 0;
      failed = 0;
    case 'pass'
      passed = passed + 1;
    case 'fail'
      failed = failed + 1;
      printf('FAIL %s: %s\n', name, detail);
    case 'get'
      out = [passed failed];
  end
end
