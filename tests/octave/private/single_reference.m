function bits = single_reference(b)
  % The bits of the double that the big-endian single in bytes b(1..4) widens
  % to, worked out from its fields in exact integer steps, as a uint64; a NaN
  % comes out quiet with its payload kept.
  p = sum(double(b(1:4)) .* [16777216 65536 256 1]);
  sign = floor(p / 2^31);
  e = mod(floor(p / 2^23), 256);
  f = mod(p, 2^23);
  if e == 255 && f ~= 0
    bits = bitor(bitshift(uint64(sign), 63), bitor(bitshift(uint64(2047), 52), ...
                 bitshift(uint64(bitor(f, 4194304)), 29)));
    return;
  end
  if e == 255
    v = Inf;
  elseif e == 0
    v = f * 2^-149;
  else
    v = (2^23 + f) * 2^(e - 150);
  end
  if sign
    v = -v;
  end
  bits = typecast(v, 'uint64');
end
