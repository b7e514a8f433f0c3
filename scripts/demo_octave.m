% Makes each call in DEMO_CALLS (one ">> call" a line) with the plug-ins in
% DEMO_PLUGINS, showing it and its result as the Octave prompt does, then
% the result's bytes in memory order. Run by scripts/demo.sh.
1;
addpath(getenv('DEMO_PLUGINS'));
calls = strsplit(getenv('DEMO_CALLS'), "\n");
for i = 1:numel(calls)
  call = calls{i}(4:end);
  printf('>> %s\n', call);
  ans = eval(call);
  display(ans);
  printf('   bytes: %s\n', strtrim(sprintf('%02x ', typecast(ans, 'uint8'))));
end
