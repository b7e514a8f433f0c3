function check_equal(name, actual, expected)
  % Same class, size and values (NaNs equal): what isequal alone lets slip
  % (uint32 7 against double 7) counts as a failure here.
  same = strcmp(class(actual), class(expected)) && isequal(size(actual), size(expected)) ...
         && isequaln(actual, expected);
  if same
    tally('pass', name);
  else
    tally('fail', name, sprintf('got %s, expected %s', show(actual), show(expected)));
  end
end

function text = show(value)
  if ischar(value)
    text = ['''' strrep(value, sprintf('\n'), '\n') ''''];
  else
    text = sprintf('%s %s [%s]', class(value), mat2str(size(value)), ...
                   strtrim(sprintf('%.17g ', double(value(:)))));
  end
end
