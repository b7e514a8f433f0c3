function check_error(name, call, fname, message)
  % call() must fail with exactly the gateway's message. Octave puts the
  % function's name in front of a MEX error: "sealfold: Two inputs required."
  expected = [fname ': ' message];
  try
    % A call that wrongly goes through must not spill its trace into the log.
    evalc('call();');
  catch err
    if strcmp(err.message, expected)
      tally('pass', name);
    else
      tally('fail', name, sprintf('error ''%s'', expected ''%s''', err.message, expected));
    end
    return;
  end
  tally('fail', name, sprintf('no error, expected ''%s''', expected));
end
