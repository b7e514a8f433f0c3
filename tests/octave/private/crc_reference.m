function [value, trace] = crc_reference(data, init)
  % Word-order CRC-32 worked out bit by bit in doubles, independently of the
  % engine: the memory bytes are taken four at a time, last byte first, folded
  % LSB first through the reflected polynomial 0xEDB88320 from the raw
  % register init, and finished by inverting every bit. trace is the text the
  % gateway must print for the same call.
  persistent table
  if isempty(table)
    table = zeros(1, 256);
    for i = 0:255
      r = i;
      for bit = 1:8
        if mod(r, 2)
          r = bitxor(floor(r / 2), 3988292384);
        else
          r = floor(r / 2);
        end
      end
      table(i + 1) = r;
    end
  end
  memory = double(typecast(data(:).', 'uint8'));
  count = numel(memory);
  k = 0:count - 1;
  stream = memory(4 * floor(k / 4) + 3 - mod(k, 4) + 1);
  reg = double(init);
  for b = stream
    reg = bitxor(table(bitxor(mod(reg, 256), b) + 1), floor(reg / 256));
  end
  value = bitxor(reg, 4294967295);
  trace = [sprintf('cp_size %08x\ncrc %08x\n', count, double(init)), sprintf('cp %02x\n', stream)];
end
