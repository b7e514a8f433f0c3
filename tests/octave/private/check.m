function check(name, ok, detail)
  % One check: ok must be a true scalar; detail says what was seen otherwise.
  if nargin < 3
    detail = 'condition is false';
  end
  if isscalar(ok) && (islogical(ok) || isnumeric(ok)) && ok
    tally('pass', name);
  else
    tally('fail', name, detail);
  end
end
