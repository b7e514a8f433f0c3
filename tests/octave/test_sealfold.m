function test_sealfold()
  run_cases({@known_results, @result_class_and_size, @trace_of_a_call, ...
             @uint32_equals_its_bytes, @against_reference, @continuation, ...
             @statement_call, @rejections, @rejections_print_nothing});
end

function known_results()
  % data, init, result bytes, trace's crc line
  tbl = {
    uint8([97 98 99 100]),    4294967295, [178 239 146 218], 'ffffffff'
    uint32(1633837924),       4294967295, [237 130 205 17],  'ffffffff'
    uint32([825373492 892745528]), 4294967295, [154 224 218 175], 'ffffffff'
    uint8([0 0 0 0]),         0,          [255 255 255 255], '00000000'
    uint8([97 98 99 100]),    0,          [108 84 178 57],   '00000000'
    uint8([97 98 99 100]),    305419896,  [226 125 234 247], '12345678'
    uint32([1; 2; 3]),        305419896,  [90 46 65 190],    '12345678'
    uint8('abcdefgh'),        4294967295, [215 198 140 67],  'ffffffff'
    uint8(zeros(1, 0)),       4294967295, [0 0 0 0],         'ffffffff'
    uint8(zeros(0, 1)),       4294967295, [0 0 0 0],         'ffffffff'
    uint32(zeros(1, 0)),      4294967295, [0 0 0 0],         'ffffffff'
  };
  for i = 1:size(tbl, 1)
    [data, init, bytes, crcline] = tbl{i, :};
    name = sprintf('sealfold known result %d (%s %s, init %u)', i, class(data), ...
                   mat2str(size(data)), init);
    out = '';
    r = [];
    out = evalc('r = sealfold(data, uint32(init));');
    check_equal([name ' bytes'], typecast(r, 'uint8'), uint8(bytes));
    lines = strsplit(out, "\n");
    check_equal([name ' crc line'], lines{2}, ['crc ' crcline]);
  end
  % The element value itself, as a user sees it.
  evalc('r = sealfold(uint8([97 98 99 100]), uint32(4294967295));');
  check_equal('sealfold abcd element value', r, uint32(3667062706));
end

function result_class_and_size()
  evalc('r = sealfold(uint32([1 2 3]), uint32(7));');
  check_equal('sealfold result class', class(r), 'uint32');
  check_equal('sealfold result size', size(r), [1 1]);
  check('sealfold result is real', isreal(r));
end

function trace_of_a_call()
  out = evalc('r = sealfold(uint8([97 98 99 100]), uint32(4294967295));');
  check_equal('sealfold abcd trace', out, ...
              sprintf('cp_size 00000004\ncrc ffffffff\ncp 64\ncp 63\ncp 62\ncp 61\n'));
  out = evalc('r = sealfold(uint8(zeros(1, 0)), uint32(4294967295));');
  check_equal('sealfold empty trace', out, sprintf('cp_size 00000000\ncrc ffffffff\n'));
  % A uint32 word counts four bytes and is traced from its most significant byte.
  out = evalc('r = sealfold(uint32(305419896), uint32(0));');
  check_equal('sealfold word trace', out, ...
              sprintf('cp_size 00000004\ncrc 00000000\ncp 12\ncp 34\ncp 56\ncp 78\n'));
end

function uint32_equals_its_bytes()
  % A uint32 vector and the uint8 vector of the same memory fold alike.
  words = uint32([305419896 4294967295 0 2882400001 1]);
  evalc('a = sealfold(words, uint32(4294967295));');
  evalc('b = sealfold(typecast(words, ''uint8''), uint32(4294967295));');
  check_equal('sealfold uint32 and its bytes', a, b);
end

function against_reference()
  rand('state', 20240607);
  lengths = [4 8 12 16 20 28 60 64 68 124 1024 4096];
  bad = {};
  for i = 1:numel(lengths)
    for asWords = [false true]
      bytes = uint8(floor(rand(1, lengths(i)) * 256));
      if asWords
        data = typecast(bytes, 'uint32');
      else
        data = bytes;
      end
      if mod(i, 2)
        data = data.';  % columns as well as rows
      end
      init = floor(rand() * 4294967296);
      [value, trace] = crc_reference(data, init);
      out = evalc('r = sealfold(data, uint32(init));');
      if ~isequal(typecast(r, 'uint8'), msb_bytes(value)) || ~strcmp(out, trace)
        bad{end + 1} = sprintf('%s %s init %u', class(data), mat2str(size(data)), init);
      end
    end
  end
  check('sealfold random data against the bitwise reference', isempty(bad), strjoin(bad, '; '));
end

function continuation()
  % The raw register of a finished prefix, fed back as init, continues the fold.
  evalc('whole = sealfold(uint8(''abcdefgh''), uint32(4294967295));');
  evalc('prefix = sealfold(uint8(''abcd''), uint32(4294967295));');
  reg = bitxor(double(typecast(fliplr(typecast(prefix, 'uint8')), 'uint32')), 4294967295);
  check_equal('sealfold register of abcd', reg, 1292922149);
  evalc('rest = sealfold(uint8(''efgh''), uint32(1292922149));');
  check_equal('sealfold efgh continued from abcd', rest, whole);
end

function statement_call()
  % No output requested: the result still comes back, as ans.
  ans = [];
  out = evalc('sealfold(uint8([97 98 99 100]), uint32(0))');
  check_equal('sealfold statement call display', out, ...
              sprintf('cp_size 00000004\ncrc 00000000\ncp 64\ncp 63\ncp 62\ncp 61\nans = 967988332\n'));
  check_equal('sealfold statement call ans', typecast(ans, 'uint8'), uint8([108 84 178 57]));
end

function two_outputs()
  [a, b] = sealfold(uint8([1 2 3 4]), uint32(0));
end

function two_outputs_one_input()
  [a, b] = sealfold(uint8([1 2 3 4]));
end

function rejections()
  u4 = uint8([1 2 3 4]);
  i0 = uint32(0);
  two = 'Two inputs required.';
  outs = 'Too many output arguments.';
  cls = 'First input argument is not an unsigned integer.';
  initcls = 'Second input argument is not in uint32 precision.';
  shape = 'Input data should be a scalar or vector.';
  partial = 'Input data length should be a multiple of four bytes.';
  noinit = 'Second input argument should not be empty.';
  tbl = {
    'no arguments',          @() sealfold(),                  two
    'one argument',          @() sealfold(u4),                two
    'three arguments',       @() sealfold(u4, i0, i0),        two
    'two outputs',           @two_outputs,                    outs
    'input count first',     @two_outputs_one_input,          two
    'double data',           @() sealfold([1 2 3 4], i0),     cls
    'int8 data',             @() sealfold(int8(u4), i0),      cls
    'uint16 data',           @() sealfold(uint16(u4), i0),    cls
    'uint64 data',           @() sealfold(uint64(u4), i0),    cls
    'char data',             @() sealfold('abcd', i0),        cls
    'logical data',          @() sealfold(true(1, 4), i0),    cls
    'cell data',             @() sealfold({u4}, i0),          cls
    'data class before init class', @() sealfold(1, 1),       cls
    'double init',           @() sealfold(u4, 0),             initcls
    'uint8 init',            @() sealfold(u4, uint8(0)),      initcls
    'int32 init',            @() sealfold(u4, int32(0)),      initcls
    'empty double init',     @() sealfold(u4, []),            initcls
    '2x4 data',              @() sealfold(uint8(ones(2, 4)), i0),   shape
    '0x0 data',              @() sealfold(uint8([]), i0),           shape
    '0x4 data',              @() sealfold(uint8(zeros(0, 4)), i0),  shape
    '2x2 uint32 data',       @() sealfold(uint32(ones(2, 2)), i0),  shape
    'shape before length',   @() sealfold(uint8(ones(3, 3)), i0),   shape
    'one byte',              @() sealfold(uint8(1), i0),            partial
    'two bytes',             @() sealfold(uint8([1 2]), i0),        partial
    'three bytes',           @() sealfold(uint8([1 2 3]), i0),      partial
    'six bytes',             @() sealfold(uint8(1:6), i0),          partial
    'five bytes column',     @() sealfold(uint8((1:5)'), i0),       partial
    'length before empty init', @() sealfold(uint8([1 2 3]), uint32([])), partial
    '0x0 init',              @() sealfold(u4, uint32([])),          noinit
    '1x0 init',              @() sealfold(u4, uint32(zeros(1, 0))), noinit
  };
  for i = 1:size(tbl, 1)
    check_error(['sealfold rejects ' tbl{i, 1}], tbl{i, 2}, 'sealfold', tbl{i, 3});
  end
end

function rejections_print_nothing()
  % Every check comes before the trace: a refused call prints nothing.
  out = evalc('try, sealfold(uint8([1 2 3]), uint32(0)); catch, end');
  check_equal('sealfold refused call prints nothing', out, '');
  out = evalc('try, sealfold(uint8([1 2 3 4]), uint32([])); catch, end');
  check_equal('sealfold empty init prints nothing', out, '');
end
