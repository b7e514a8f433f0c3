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
#include <cstdio>
#include <string>
#include <string_view>

namespace sealsum {

// One line without its line break: false unless the value, its four bytes
// (which must agree) and a nonempty name are all there, the escapes of an
// escaped line are \\, \n or \r, and the name holds no NUL.
bool parseSumLine(std::string_view line, std::uint32_t &value, std::string &name);

// The line parseSumLine reads, with its line feed; with zeroTerminated, the
// name as it is and a NUL at the end instead.
std::string formatSumLine(std::uint32_t value, const std::string &name,
                          bool zeroTerminated = false);

// What --check says of one listed file.
enum class Verdict {
    ok,
    failed,           // the sum differs, or the file has none
    failedOpenOrRead, // it could not be opened or read
};

// The verdict's words, as in "NAME: FAILED open or read".
const char *verdictText(Verdict verdict);

// Writes "NAME: OK" and its line feed to out, the name escaped as above; the
// name is written as it is escaped, never copied. False if a write failed.
bool writeVerdict(std::FILE *out, std::string_view name, Verdict verdict);

} // namespace sealsum

#endif
