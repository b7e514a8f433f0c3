// sealsum's output lines and how --check reads them back:
//
//   89abcdef  89 ab cd ef  NAME
//  \89abcdef  89 ab cd ef  NAME-WITH-\\-\n-OR-\r
//
// A name holding a backslash, a line feed or a carriage return would break
// the line (or lose its CR to a CRLF list), so such a line starts with a
// backslash and the name has those three characters escaped, as the
// coreutils checksum tools write them.
#ifndef SEALSUM_SUM_LINE_H
#define SEALSUM_SUM_LINE_H

#include <cstdint>
#include <string>

namespace sealsum {

// One line without its line break: false unless the value, its four bytes
// (which must agree) and a nonempty name are all there, the escapes of an
// escaped line are \\, \n or \r, and the name holds no NUL.
bool parseSumLine(const std::string &line, std::uint32_t &value, std::string &name);

// The line parseSumLine reads, with its line feed; with zeroTerminated, the
// name as it is and a NUL at the end instead.
std::string formatSumLine(std::uint32_t value, const std::string &name,
                          bool zeroTerminated = false);

// A --check verdict, "NAME: OK" and its line feed, the name escaped as above.
std::string formatVerdict(const std::string &name, const std::string &verdict);

// The name for a message or the progress line: control characters and DEL
// shown as \n, \r, \t or \xHH, so that a name cannot move the cursor or end
// the line.
std::string displayName(const std::string &name);

} // namespace sealsum

#endif
