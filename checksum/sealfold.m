%SEALFOLD  Word-order CRC-32 checksum of uint8/uint32 data.
%   VALUE = SEALFOLD(DATA, INIT) runs a CRC-32 (the IEEE 802.3 polynomial in
%   its reflected, table-driven form) over the bytes of DATA and returns the
%   finished checksum.
%
%   DATA is a uint8 or uint32 scalar, row or column. Its bytes are taken in
%   word byte order: each group of four bytes in memory is read last byte
%   first, so a uint32 element is read most significant byte first. A uint8
%   DATA must hold a multiple of four bytes. Empty DATA (1x0 or 0x1) folds
%   no bytes at all.
%
%   INIT is a uint32 array; its first element is the starting register, used
%   exactly as given (it is not inverted). uint32(4294967295) gives the
%   standard CRC-32 of the bytes in word order.
%
%   VALUE is a 1x1 uint32. Its four bytes in memory hold the finished value
%   (the register with every bit inverted) most significant byte first, so
%   swapbytes(VALUE) is the checksum as a number.
%
%   Each call prints a trace: "cp_size" with the byte count, "crc" with the
%   starting register, then one "cp" line for each byte before it is folded
%   in, all in lower-case hexadecimal.
%
%   Example:
%      v = sealfold(uint8([97 98 99 100]), uint32(4294967295))
%   prints
%      cp_size 00000004
%      crc ffffffff
%      cp 64
%      cp 63
%      cp 62
%      cp 61
%      v = 3667062706
%   and typecast(v, 'uint8') is [178 239 146 218] (B2 EF 92 DA):
%   swapbytes(v) is 0xB2EF92DA, the standard CRC-32 of the text 'dcba'.
%
%   Data that arrives in pieces: split it at multiples of four bytes and start
%   each piece from the register the previous one ended with. That register
%   is the finished value inverted, so the next INIT is bitcmp(swapbytes(v)):
%      v = sealfold(uint8(1:8), uint32(4294967295));
%      v = sealfold(uint8(9:16), bitcmp(swapbytes(v)));
%   gives the same v as sealfold(uint8(1:16), uint32(4294967295)).
%
%   Refusals, tested in this order; a refused call prints nothing:
%      "Two inputs required."
%      "Too many output arguments."
%      "First input argument is not an unsigned integer."
%      "Second input argument is not in uint32 precision."
%      "Input data should be a scalar or vector."
%      "Input data length should be a multiple of four bytes."
%      "Input data should hold at most 4294967295 bytes."  (64-bit hosts)
%      "Second input argument should not be empty."
%   Octave shows them as "sealfold: <message>".
%
%   Plug-in files: sealfold.mexw32 for 32-bit Windows MATLAB, 7.1 (R14SP3)
%   to R2015b; sealfold.mexglx for 32-bit Linux MATLAB, up to R2012a;
%   sealfold.mex for GNU Octave (the package rawbytes).
%   A 64-bit MATLAB, and every MATLAB from R2016a on is 64-bit only,
%   loads no 32-bit file: there, and for any other MATLAB or Octave,
%   compile it from the source archive with build_plugins, which is
%   written for MATLAB's mex (mex -setup C++, C++17) and tested under
%   Octave. This file holds the help text only; calls go to the plug-in
%   file beside it. Without one, MATLAB runs this file as an empty script.
%
%   See also RAWSINGLE, SWAPBYTES, BITCMP, TYPECAST.

%!function [value, trace] = crc_reference (data, init)
%!  % Word-order CRC-32 worked out bit by bit in doubles, independently of the
%!  % plug-in: the memory bytes four at a time, last byte first, each folded
%!  % LSB first through the reflected polynomial 0xEDB88320 from the raw
%!  % register init, finished by inverting every bit. trace is the text the
%!  % call must print.
%!  memory = double (typecast (data(:).', "uint8"));
%!  count = numel (memory);
%!  k = 0:count - 1;
%!  stream = memory(4 * floor (k / 4) + 3 - mod (k, 4) + 1);
%!  reg = double (init);
%!  for b = stream
%!    reg = bitxor (reg, b);
%!    for bit = 1:8
%!      if (mod (reg, 2))
%!        reg = bitxor (floor (reg / 2), 3988292384);
%!      else
%!        reg = floor (reg / 2);
%!      endif
%!    endfor
%!  endfor
%!  value = bitxor (reg, 4294967295);
%!  trace = [sprintf("cp_size %08x\ncrc %08x\n", count, double (init)), ...
%!           sprintf("cp %02x\n", stream)];
%!endfunction

%!function bytes = msb_bytes (value)
%!  bytes = uint8 (mod (floor (value ./ [16777216 65536 256 1]), 256));
%!endfunction

%!function [r, out] = quiet_call (data, init)
%!  out = evalc ("r = sealfold (data, init);");
%!endfunction

% Calls reach the plug-in beside this help file, and help shows this text.
%!test
%! here = fileparts (file_in_loadpath ("sealfold.m"));
%! assert (which ("sealfold"), fullfile (here, ["sealfold." mexext()]));
%!test
%! text = help ("sealfold");
%! assert (strtrim (strtok (text, "\n")),
%!         "SEALFOLD  Word-order CRC-32 checksum of uint8/uint32 data.");
%! ## lookfor at 80 columns shows 58 characters of the H1 text on its first line.
%! fid = fopen (file_in_loadpath ("sealfold.m"));
%! h1 = fgetl (fid);
%! fclose (fid);
%! assert (numel (h1) - 1 <= 58);
%! [names, lines] = lookfor ("crc-32");
%! assert (unique (lines(strcmp (names, "sealfold"))),
%!         {"SEALFOLD  Word-order CRC-32 checksum of uint8/uint32 data."});
%! assert (! isempty (strfind (text, "VALUE = SEALFOLD(DATA, INIT)")));
%! assert (! isempty (strfind (text, "bitcmp(swapbytes(v))")));

%!test
%! ## data, init, result bytes, the trace's crc line
%! cases = {
%!   uint8([97 98 99 100]),         4294967295, [178 239 146 218], "ffffffff"
%!   uint8([97; 98; 99; 100]),      4294967295, [178 239 146 218], "ffffffff"
%!   uint32(1633837924),            4294967295, [237 130 205 17],  "ffffffff"
%!   uint32([825373492 892745528]), 4294967295, [154 224 218 175], "ffffffff"
%!   uint8([0 0 0 0]),              0,          [255 255 255 255], "00000000"
%!   uint8([97 98 99 100]),         0,          [108 84 178 57],   "00000000"
%!   uint8([97 98 99 100]),         305419896,  [226 125 234 247], "12345678"
%!   uint32([1; 2; 3]),             305419896,  [90 46 65 190],    "12345678"
%!   uint8("abcdefgh"),             4294967295, [215 198 140 67],  "ffffffff"
%!   uint8(zeros(1, 0)),            4294967295, [0 0 0 0],         "ffffffff"
%!   uint8(zeros(0, 1)),            4294967295, [0 0 0 0],         "ffffffff"
%!   uint32(zeros(1, 0)),           4294967295, [0 0 0 0],         "ffffffff"
%! };
%! for i = 1:rows (cases)
%!   [data, init, bytes, crcline] = cases{i, :};
%!   [r, out] = quiet_call (data, uint32 (init));
%!   assert (class (r), "uint32");
%!   assert (size (r), [1 1]);
%!   assert (isreal (r));
%!   assert ({i, typecast(r, "uint8")}, {i, uint8(bytes)});
%!   lines = strsplit (out, "\n");
%!   assert (lines{2}, ["crc " crcline]);
%! endfor

%!test
%! [r, out] = quiet_call (uint8 ([97 98 99 100]), uint32 (4294967295));
%! assert (r, uint32 (3667062706));
%! assert (out, "cp_size 00000004\ncrc ffffffff\ncp 64\ncp 63\ncp 62\ncp 61\n");
%!test
%! ## A uint32 word counts four bytes and is traced from its most significant byte.
%! [~, out] = quiet_call (uint32 (305419896), uint32 (0));
%! assert (out, "cp_size 00000004\ncrc 00000000\ncp 12\ncp 34\ncp 56\ncp 78\n");
%!test
%! [~, out] = quiet_call (uint8 (zeros (1, 0)), uint32 (4294967295));
%! assert (out, "cp_size 00000000\ncrc ffffffff\n");
%!test
%! ## Only the first element of init counts.
%! assert (quiet_call (uint8 ([1 2 3 4]), uint32 ([4294967295 5 6])),
%!         quiet_call (uint8 ([1 2 3 4]), uint32 (4294967295)));
%!test
%! ## A uint32 vector and the uint8 vector of the same memory fold alike.
%! words = uint32 ([305419896 4294967295 0 2882400001 1]);
%! assert (quiet_call (words, uint32 (4294967295)),
%!         quiet_call (typecast (words, "uint8"), uint32 (4294967295)));

%!test
%! ## Random data, rows and columns, both classes, against the bitwise reference.
%! rand ("state", 20240607);
%! for n = [4 8 12 16 20 28 60 64 68 124 1024 4096]
%!   for as_words = [false true]
%!     bytes = uint8 (floor (rand (1, n) * 256));
%!     data = bytes;
%!     if (as_words)
%!       data = typecast (bytes, "uint32");
%!     endif
%!     if (mod (n, 8))
%!       data = data.';
%!     endif
%!     init = floor (rand () * 4294967296);
%!     [value, trace] = crc_reference (data, init);
%!     [r, out] = quiet_call (data, uint32 (init));
%!     where = sprintf ("%s %s init %u", class (data), mat2str (size (data)), init);
%!     assert ({where, typecast(r, "uint8"), out}, {where, msb_bytes(value), trace});
%!   endfor
%! endfor

%!test
%! ## Continuing over pieces: the next init is bitcmp(swapbytes(v)).
%! whole = quiet_call (uint8 (1:16), uint32 (4294967295));
%! v = quiet_call (uint8 (1:8), uint32 (4294967295));
%! assert (quiet_call (uint8 (9:16), bitcmp (swapbytes (v))), whole);
%! prefix = quiet_call (uint8 ("abcd"), uint32 (4294967295));
%! assert (bitcmp (swapbytes (prefix)), uint32 (1292922149));
%! assert (quiet_call (uint8 ("efgh"), bitcmp (swapbytes (prefix))),
%!         quiet_call (uint8 ("abcdefgh"), uint32 (4294967295)));
%! ## The result's element itself is not the register.
%! assert (typecast (quiet_call (uint8 ("efgh"), prefix), "uint8"), uint8 ([114 62 102 158]));

%!test
%! ## Called as a statement, the result still comes back, as ans.
%! ans = [];
%! out = evalc ("sealfold (uint8 ([97 98 99 100]), uint32 (0))");
%! assert (out, "cp_size 00000004\ncrc 00000000\ncp 64\ncp 63\ncp 62\ncp 61\nans = 967988332\n");
%! assert (typecast (ans, "uint8"), uint8 ([108 84 178 57]));

%!test
%! ## A refused call prints nothing.
%! assert (evalc ("try, sealfold (uint8 ([1 2 3]), uint32 (0)); catch, end"), "");
%! assert (evalc ("try, sealfold (uint8 ([1 2 3 4]), uint32 ([])); catch, end"), "");
%! assert (evalc ("try, sealfold (uint8 (ones (2, 2)), uint32 (0)); catch, end"), "");

%!error <^sealfold: Two inputs required\.$> sealfold ()
%!error <^sealfold: Two inputs required\.$> sealfold (uint8 ([1 2 3 4]))
%!error <^sealfold: Two inputs required\.$> sealfold (uint8 ([1 2 3 4]), uint32 (0), uint32 (0))
%!error <^sealfold: Two inputs required\.$> [a, b] = sealfold (uint8 ([1 2 3 4]))
%!error <^sealfold: Too many output arguments\.$> [a, b] = sealfold (uint8 ([1 2 3 4]), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold ([1 2 3 4], uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (int8 ([1 2 3 4]), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (int32 ([1 2 3 4]), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (uint16 ([1 2 3 4]), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (uint64 ([1 2 3 4]), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold ("abcd", uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (true (1, 4), uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold ({uint8([1 2 3 4])}, uint32 (0))
%!error <^sealfold: First input argument is not an unsigned integer\.$> sealfold (ones (2, 2), 1)
%!error <^sealfold: Second input argument is not in uint32 precision\.$> sealfold (uint8 ([1 2 3 4]), 0)
%!error <^sealfold: Second input argument is not in uint32 precision\.$> sealfold (uint8 ([1 2 3 4]), uint8 (0))
%!error <^sealfold: Second input argument is not in uint32 precision\.$> sealfold (uint8 ([1 2 3 4]), int32 (0))
%!error <^sealfold: Second input argument is not in uint32 precision\.$> sealfold (uint8 ([1 2 3 4]), [])
%!error <^sealfold: Second input argument is not in uint32 precision\.$> sealfold (uint8 (ones (2, 2)), 0)
%!error <^sealfold: Input data should be a scalar or vector\.$> sealfold (uint8 (ones (2, 4)), uint32 (0))
%!error <^sealfold: Input data should be a scalar or vector\.$> sealfold (uint8 ([]), uint32 (0))
%!error <^sealfold: Input data should be a scalar or vector\.$> sealfold (uint8 (zeros (0, 4)), uint32 (0))
%!error <^sealfold: Input data should be a scalar or vector\.$> sealfold (uint32 (ones (2, 2)), uint32 (0))
%!error <^sealfold: Input data should be a scalar or vector\.$> sealfold (uint8 (ones (3, 3)), uint32 ([]))
%!error <^sealfold: Input data length should be a multiple of four bytes\.$> sealfold (uint8 (1), uint32 (0))
%!error <^sealfold: Input data length should be a multiple of four bytes\.$> sealfold (uint8 ([1 2 3]), uint32 (0))
%!error <^sealfold: Input data length should be a multiple of four bytes\.$> sealfold (uint8 (1:6), uint32 (0))
%!error <^sealfold: Input data length should be a multiple of four bytes\.$> sealfold (uint8 ((1:5)'), uint32 (0))
%!error <^sealfold: Input data length should be a multiple of four bytes\.$> sealfold (uint8 ([1 2 3]), uint32 ([]))
%!error <^sealfold: Second input argument should not be empty\.$> sealfold (uint8 ([1 2 3 4]), uint32 ([]))
%!error <^sealfold: Second input argument should not be empty\.$> sealfold (uint8 ([1 2 3 4]), uint32 (zeros (1, 0)))
