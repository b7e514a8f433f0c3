// Hex digits, read and written in one place for every sealsum format.
#ifndef SEALSUM_HEX_H
#define SEALSUM_HEX_H

#include <cstdint>

namespace sealsum {

// The value of one hex digit of either case, or -1.
int hexDigit(char c);

// The lower-case digit for value & 15.
char hexChar(unsigned value);

// 1 to 8 hex digits, with or without a leading 0x; false for anything else.
bool parseHex32(const char *text, std::uint32_t &value);

} // namespace sealsum

#endif
