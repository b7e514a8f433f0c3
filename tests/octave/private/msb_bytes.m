function bytes = msb_bytes(value)
  % A 32-bit value (as a double) as four bytes, most significant first.
  bytes = uint8(mod(floor(value ./ [16777216 65536 256 1]), 256));
end
