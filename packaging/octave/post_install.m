% Run by pkg install once the package's files are in place. src/Makefile
% copied each help file into the architecture folder, beside its plug-in;
% the copy that inst/ put into the package's own folder would run every test
% a second time away from its plug-in, and show twice in lookfor.
function post_install (desc)
  for mex = dir (fullfile ("src", "*.mex"))'
    [~, name] = fileparts (mex.name);
    copy = fullfile (desc.dir, [name ".m"]);
    if (exist (copy, "file"))
      delete (copy);
    endif
  endfor
endfunction
