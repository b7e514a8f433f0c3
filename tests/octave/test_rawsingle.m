function test_rawsingle()
  run_cases({@known_results, @result_class_and_size, @every_class, @char_is_one_byte, ...
             @complex_reads_the_real_part, @octave_storage, @against_reference, ...
             @statement_call, @extra_arguments, @two_outputs, @refusals});
end

function check_bits(name, actual, bits)
  % Compares the double's bit pattern, so -0 and NaN payloads count.
  if isa(actual, 'double') && isscalar(actual) && isreal(actual)
    check_equal(name, typecast(actual, 'uint64'), uint64(bits));
  else
    tally('fail', name, sprintf('got a %s %s', class(actual), mat2str(size(actual))));
  end
end

function known_results()
  check_equal('rawsingle uint32 32831', rawsingle(uint32(32831)), 1);
  check_bits('rawsingle double 1 is +0', rawsingle(1), uint64(0));
  check_equal('rawsingle -pi', rawsingle(uint8([192 73 15 219])), -3.1415927410125732421875);
  check_bits('rawsingle signalling NaN comes out quiet', rawsingle(uint8([127 128 0 1])), ...
             hex2num('7FF8000020000000', 'uint64'));
  check_bits('rawsingle negative NaN keeps payload', rawsingle(uint8([255 160 0 5])), ...
             hex2num('FFFC0000A0000000', 'uint64'));
  check_equal('rawsingle 2x2 reads column order', rawsingle(uint8([63 0; 128 0])), 1);
  check_bits('rawsingle -0', rawsingle(uint8([128 0 0 0])), hex2num('8000000000000000', 'uint64'));
  check_equal('rawsingle -Inf', rawsingle(uint8([255 128 0 0])), -Inf);
  check_equal('rawsingle smallest subnormal', rawsingle(uint8([0 0 0 1])), 2^-149);
  check_equal('rawsingle largest finite', rawsingle(uint8([127 127 255 255])), (2 - 2^-23) * 2^127);
  % Only the first four bytes count.
  check_equal('rawsingle ignores later bytes', rawsingle(uint8([63 128 0 0 255 255 255 255])), 1);
end

function result_class_and_size()
  r = rawsingle(uint8([63 128 0 0]));
  check_equal('rawsingle result class', class(r), 'double');
  check_equal('rawsingle result size', size(r), [1 1]);
  check('rawsingle result is real', isreal(r));
end

function every_class()
  % The bytes 3F 80 00 00 at the start of each class's data read as 1.0, and
  % a class whose data is one element short of four bytes is refused.
  classes = {'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64', ...
             'single', 'double'};
  for i = 1:numel(classes)
    one = cast(0, classes{i});
    width = numel(typecast(one, 'uint8'));
    elements = ceil(4 / width);
    bytes = uint8([63 128 zeros(1, elements * width - 2)]);
    check_equal(['rawsingle reads ' classes{i}], rawsingle(typecast(bytes, classes{i})), 1);
    short = typecast(bytes(1:(elements - 1) * width), classes{i});
    check_error(['rawsingle refuses short ' classes{i}], @() rawsingle(short), 'rawsingle', ...
                'Input argument should hold at least four bytes.');
  end
  check_equal('rawsingle reads logical', rawsingle(logical([1 0 1 1])), ...
              double(typecast(uint32(16777473), 'single')));
  check_error('rawsingle refuses three logicals', @() rawsingle(true(1, 3)), 'rawsingle', ...
              'Input argument should hold at least four bytes.');
end

function char_is_one_byte()
  % Octave's char is one byte an element: 'abcd' is the bytes 61 62 63 64.
  check_bits('rawsingle abcd', rawsingle('abcd'), single_reference(uint8([97 98 99 100])));
  check_bits('rawsingle double-quoted abcd', rawsingle("abcd"), single_reference(uint8('abcd')));
  check_bits('rawsingle 2x2 char column order', rawsingle(['ac'; 'bd']), ...
             single_reference(uint8('abcd')));
  check_error('rawsingle refuses three chars', @() rawsingle('abc'), 'rawsingle', ...
              'Input argument should hold at least four bytes.');
end

function complex_reads_the_real_part()
  % Real and imaginary parts with different leading bytes: only the real one is read.
  tiny = typecast(uint8([63 128 0 0 0 0 0 0]), 'double');
  check_equal('rawsingle complex double real part', rawsingle(complex(tiny, 1/3)), 1);
  check_bits('rawsingle complex double, zero real part', rawsingle(complex(0, tiny)), uint64(0));
  check_equal('rawsingle complex double vector', rawsingle([complex(tiny, 1/3) 5i]), 1);
  ones_single = typecast(uint8([63 128 0 0]), 'single');
  check_equal('rawsingle complex single real part', ...
              rawsingle(complex(ones_single, single(1/3))), 1);
end

function octave_storage()
  % Values Octave keeps in its own forms reach the gateway as plain arrays.
  third = single_reference(uint8([85 85 85 85]));  % 1/3 begins 55 55 55 55
  check_bits('rawsingle range', rawsingle((1/3):1:5), third);
  check_bits('rawsingle scalar 1/3', rawsingle(1/3), third);
  check_bits('rawsingle diagonal matrix', rawsingle(diag([1/3 2])), third);
  check_equal('rawsingle 1x1x4 uint8', rawsingle(reshape(uint8([63 128 0 0]), 1, 1, 4)), 1);
  check_equal('rawsingle permuted uint8', rawsingle(permute(uint8([63; 128; 0; 0]), [2 1])), 1);
  x = uint8([0 63 128 0 0]);
  check_equal('rawsingle indexed copy', rawsingle(x(2:end)), 1);
end

function against_reference()
  rand('state', 7);
  patterns = [0 2147483648 2139095040 4286578688 1 2155872255 2139095039 8388608 ...
              2143289344 2139095041 4294967295 2143289343 4290772992 ...
              floor(rand(1, 3000) * 4294967296)];
  bad = {};
  for p = patterns
    bytes = msb_bytes(p);
    r = rawsingle(bytes);
    if ~isequal(typecast(r, 'uint64'), single_reference(bytes))
      bad{end + 1} = sprintf('%08X', p);
    end
  end
  check('rawsingle bit patterns against the field-by-field reference', isempty(bad), ...
        ['wrong for ' strjoin(bad(1:min(end, 10)), ' ')]);
end

function statement_call()
  ans = [];
  out = evalc('rawsingle(uint8([63 128 0 0]))');
  check_equal('rawsingle statement call display', out, sprintf('ans = 1\n'));
  check_equal('rawsingle statement call ans', ans, 1);
end

function extra_arguments()
  % Arguments past the first are not looked at.
  check_equal('rawsingle ignores extra arguments', rawsingle(uint8([63 128 0 0]), 5, 'x', {}), 1);
  check_equal('rawsingle extra argument of no data', rawsingle(uint8([63 128 0 0]), {}), 1);
end

function two_outputs()
  % The gateway fills one output; asked for two, Octave refuses the call
  % itself, after the first output has been assigned.
  a = [];
  try
    [a, b] = rawsingle(uint8([63 128 0 0]));
    tally('fail', 'rawsingle two outputs', 'no error');
  catch err
    check_equal('rawsingle two outputs error', err.message, 'element number 2 undefined in return list');
  end
  check_equal('rawsingle two outputs first assigned', a, 1);
  check('rawsingle two outputs second unassigned', ~exist('b', 'var'));
end

function refusals()
  kind = 'Input argument should be numeric, logical or char.';
  short = 'Input argument should hold at least four bytes.';
  tbl = {
    'no argument',        @() rawsingle(),                  'One input argument required.'
    'cell',               @() rawsingle({1, 2, 3, 4}),      kind
    'empty cell',         @() rawsingle({}),                kind
    'struct',             @() rawsingle(struct('a', 1)),    kind
    'struct array',       @() rawsingle(struct('a', {1, 2, 3, 4})), kind
    'function handle',    @() rawsingle(@sin),              kind
    'class before length', @() rawsingle(cell(0, 0)),      kind
    'empty double',       @() rawsingle([]),                short
    'empty uint32',       @() rawsingle(uint32([])),        short
    'empty char',         @() rawsingle(''),                short
    'three uint8',        @() rawsingle(uint8([1 2 3])),    short
    'one int16',          @() rawsingle(int16(1)),          short
    '0x4 uint8',          @() rawsingle(uint8(zeros(0, 4))), short
  };
  for i = 1:size(tbl, 1)
    check_error(['rawsingle refuses ' tbl{i, 1}], tbl{i, 2}, 'rawsingle', tbl{i, 3});
  end
end
