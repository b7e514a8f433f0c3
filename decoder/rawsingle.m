%RAWSINGLE  Decode a big-endian single from raw bytes.
%   VALUE = RAWSINGLE(X) reads the first four bytes of X's real data, in
%   memory order, as an IEEE-754 single-precision number stored most
%   significant byte first (big-endian), and returns its exact value as a
%   1x1 real double.
%
%   X may be of any numeric class, logical or char; its class is not
%   looked at, only its bytes. The bytes are the first elements in storage
%   order (down the columns), each in the machine's little-endian byte
%   order: for uint8 X they are X(1:4); uint32(32831) (bytes 3F 80 00 00)
%   gives 1. A complex X is read from its real part only. A sparse X is
%   read from its stored (nonzero) elements, and must store at least four
%   bytes. Further arguments are ignored, and nothing is printed.
%
%   Every single has an exact double: subnormal singles become normal
%   doubles, zeros and infinities keep their sign, a NaN keeps its sign and
%   payload, and a signalling NaN comes back quiet.
%
%   Example:
%      x = rawsingle(uint8([192 73 15 219]))
%   gives
%      x = -3.1416
%   exactly -3.1415927410125732421875 (the single nearest to -pi).
%
%   Refusals, tested in this order:
%      "One input argument required."
%      "Input argument should be numeric, logical or char."
%      "Input argument should hold at least four bytes."
%   Octave shows them as "rawsingle: <message>". Under Octave a char is
%   one byte, under MATLAB two.
%
%   Plug-in files: rawsingle.dll for 32-bit Windows MATLAB up to R2015b
%   (.dll is the extension before 7.1, R14SP3; later releases load it with
%   a warning); rawsingle.mexglx for 32-bit Linux MATLAB, up to R2012a;
%   rawsingle.mex for GNU Octave (the package rawbytes).
%   A 64-bit MATLAB, and every MATLAB from R2016a on is 64-bit only,
%   loads no 32-bit file: there, and for any other MATLAB or Octave,
%   compile it from the source archive with build_plugins, which is
%   written for MATLAB's mex (mex -setup C++, C++17) and tested under
%   Octave. This file holds the help text only; calls go to the plug-in
%   file beside it. Without one, MATLAB runs this file as an empty script.
%
%   See also SEALFOLD, TYPECAST, SWAPBYTES.

%!function bits = single_reference (b)
%!  % The bits of the double that the big-endian single in bytes b(1:4)
%!  % widens to, worked out from its fields in exact integer steps; a NaN
%!  % comes out quiet with its payload kept.
%!  p = sum (double (b(1:4)) .* [16777216 65536 256 1]);
%!  sign = floor (p / 2^31);
%!  e = mod (floor (p / 2^23), 256);
%!  f = mod (p, 2^23);
%!  if (e == 255 && f != 0)
%!    bits = bitor (bitshift (uint64 (sign), 63),
%!                  bitor (bitshift (uint64 (2047), 52),
%!                         bitshift (uint64 (bitor (f, 4194304)), 29)));
%!    return;
%!  endif
%!  if (e == 255)
%!    v = Inf;
%!  elseif (e == 0)
%!    v = f * 2^-149;
%!  else
%!    v = (2^23 + f) * 2^(e - 150);
%!  endif
%!  if (sign)
%!    v = -v;
%!  endif
%!  bits = typecast (v, "uint64");
%!endfunction

%!function bits = bits_of (x)
%!  assert (class (x), "double");
%!  assert (size (x), [1 1]);
%!  assert (isreal (x));
%!  bits = typecast (x, "uint64");
%!endfunction

% Calls reach the plug-in beside this help file, and help shows this text.
%!test
%! here = fileparts (file_in_loadpath ("rawsingle.m"));
%! assert (which ("rawsingle"), fullfile (here, ["rawsingle." mexext()]));
%!test
%! text = help ("rawsingle");
%! assert (strtrim (strtok (text, "\n")),
%!         "RAWSINGLE  Decode a big-endian single from raw bytes.");
%! assert (! isempty (strfind (text, "VALUE = RAWSINGLE(X)")));
%! fid = fopen (file_in_loadpath ("rawsingle.m"));
%! h1 = fgetl (fid);
%! fclose (fid);
%! assert (numel (h1) - 1 <= 58);
%! [names, lines] = lookfor ("big-endian single");
%! assert (unique (lines(strcmp (names, "rawsingle"))),
%!         {"RAWSINGLE  Decode a big-endian single from raw bytes."});

%!test
%! ## argument, the result's bits (most significant first)
%! cases = {
%!   uint8([63 128 0 0]),        "3FF0000000000000"
%!   uint8([192 73 15 219]),     "C00921FB60000000"
%!   uint8([127 128 0 0]),       "7FF0000000000000"
%!   uint8([255 128 0 0]),       "FFF0000000000000"
%!   uint8([128 0 0 0]),         "8000000000000000"
%!   uint8([0 0 0 1]),           "36A0000000000000"
%!   uint8([127 127 255 255]),   "47EFFFFFE0000000"
%!   uint8([127 192 0 0]),       "7FF8000000000000"
%!   uint8([127 128 0 1]),       "7FF8000020000000"
%!   uint8([255 160 0 5]),       "FFFC0000A0000000"
%!   uint8([63 128 0 0 255]),    "3FF0000000000000"
%!   uint8([63 0; 128 0]),       "3FF0000000000000"
%!   uint32(32831),              "3FF0000000000000"
%!   uint32(1065353216),         "379007E000000000"
%!   1,                          "0000000000000000"
%! };
%! for i = 1:rows (cases)
%!   bits = bits_of (rawsingle (cases{i, 1}));
%!   assert ({i, bits}, {i, hex2num(cases{i, 2}, "uint64")});
%! endfor
%! assert (rawsingle (uint8 ([192 73 15 219])), -3.1415927410125732421875);
%! assert (rawsingle (uint8 ([0 0 0 1])), 2^-149);
%! assert (rawsingle (uint8 ([127 127 255 255])), (2 - 2^-23) * 2^127);

%!test
%! ## The bytes 3F 80 00 00 at the start of each class's data read as 1.
%! for cls = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", ...
%!            "uint64", "single", "double"}
%!   width = numel (typecast (cast (0, cls{1}), "uint8"));
%!   bytes = uint8 ([63 128 zeros(1, ceil (4 / width) * width - 2)]);
%!   value = rawsingle (typecast (bytes, cls{1}));
%!   assert ({cls{1}, value}, {cls{1}, 1});
%! endfor
%! assert (bits_of (rawsingle (logical ([1 0 1 1]))), single_reference ([1 0 1 1]));

%!test
%! ## Octave's char is one byte an element: 'abcd' is the bytes 61 62 63 64.
%! assert (bits_of (rawsingle ("abcd")), single_reference (uint8 ("abcd")));
%! assert (bits_of (rawsingle (["ac"; "bd"])), single_reference (uint8 ("abcd")));

%!test
%! ## Only the real part is read.
%! tiny = typecast (uint8 ([63 128 0 0 0 0 0 0]), "double");
%! assert (rawsingle (complex (tiny, 1/3)), 1);
%! assert (bits_of (rawsingle (complex (0, tiny))), uint64 (0));
%! assert (rawsingle ([complex(tiny, 1/3) 5i]), 1);
%! assert (rawsingle (complex (typecast (uint8 ([63 128 0 0]), "single"), single (1/3))), 1);

%!test
%! ## Values Octave keeps in forms of its own reach the plug-in as plain arrays.
%! third = single_reference (uint8 ([85 85 85 85]));  % 1/3 begins 55 55 55 55
%! assert (bits_of (rawsingle ((1/3):1:5)), third);
%! assert (bits_of (rawsingle (diag ([1/3 2]))), third);
%! assert (rawsingle (reshape (uint8 ([63 128 0 0]), 1, 1, 4)), 1);
%! assert (rawsingle (permute (uint8 ([63; 128; 0; 0]), [2 1])), 1);
%! x = uint8 ([0 63 128 0 0]);
%! assert (rawsingle (x(2:end)), 1);

%!test
%! ## Bit patterns against the field-by-field reference.
%! rand ("state", 7);
%! patterns = [0 2147483648 2139095040 4286578688 1 2155872255 2139095039 ...
%!             8388608 2143289344 2139095041 4294967295 2143289343 4290772992 ...
%!             floor(rand (1, 3000) * 4294967296)];
%! for p = patterns
%!   bytes = uint8 (mod (floor (p ./ [16777216 65536 256 1]), 256));
%!   bits = bits_of (rawsingle (bytes));
%!   assert ({p, bits}, {p, single_reference(bytes)});
%! endfor

%!test
%! ## A sparse array's data holds only its stored elements: with at least four
%! ## bytes stored, the first four are read as for any other array.
%! assert (bits_of (rawsingle (sparse (logical ([1 1; 1 1])))), single_reference ([1 1 1 1]));
%! assert (rawsingle (sparse ([0 0; 0 typecast(uint8 ([63 128 0 0 0 0 240 63]), "double")])), 1);
%! assert (bits_of (rawsingle (sparse (zeros (2)))), uint64 (0));

%!test
%! ## Called as a statement, the result comes back as ans.
%! ans = [];
%! assert (evalc ("rawsingle (uint8 ([63 128 0 0]))"), "ans = 1\n");
%! assert (ans, 1);
%!test
%! ## Arguments past the first are not looked at.
%! assert (rawsingle (uint8 ([63 128 0 0]), 5, "x", {}), 1);
%!test
%! ## One output is filled; asked for two, Octave refuses after assigning the first.
%! a = [];
%! try
%!   [a, b] = rawsingle (uint8 ([63 128 0 0]));
%! catch err
%!   assert (err.message, "element number 2 undefined in return list");
%! end_try_catch
%! assert (a, 1);
%! assert (! exist ("b", "var"));

%!error <^rawsingle: One input argument required\.$> rawsingle ()
%!error <^rawsingle: Input argument should be numeric, logical or char\.$> rawsingle ({1, 2, 3, 4})
%!error <^rawsingle: Input argument should be numeric, logical or char\.$> rawsingle ({})
%!error <^rawsingle: Input argument should be numeric, logical or char\.$> rawsingle (struct ("a", 1))
%!error <^rawsingle: Input argument should be numeric, logical or char\.$> rawsingle (struct ("a", {1, 2, 3, 4}))
%!error <^rawsingle: Input argument should be numeric, logical or char\.$> rawsingle (@sin)
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle ([])
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (uint32 ([]))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle ("")
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle ("abc")
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (true (1, 3))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (uint8 ([1 2 3]))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (int8 ([1 2 3]))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (int16 (1))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (uint16 (1))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (uint8 (zeros (0, 4)))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (sparse (true))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (sparse (logical ([1 0; 0 1])))
%!error <^rawsingle: Input argument should hold at least four bytes\.$> rawsingle (sparse (false (2, 2)))
