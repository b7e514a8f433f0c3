// sealsum's output lines and the lines --check reads:
//
//   89abcdef  89 ab cd ef  NAME            the word order, as sealsum writes it
//  \89abcdef  89 ab cd ef  NAME-WITH-\\-\n-OR-\r
//   CRC32 (NAME) = 89abcdef                 -a crc32, as sealsum writes it
//   89abcdef  NAME   or   89abcdef *NAME    two columns: no algorithm named
//
// A name holding a backslash, a line feed or a carriage return would break
// the line (or lose its CR to a CRLF list), so such a line starts with a
// backslash and the name has those three characters escaped, as the
// coreutils checksum tools write them; in every form.
#ifndef SEALSUM_SUM_LINE_H
#define SEALSUM_SUM_LINE_H

#include "sealsum_core.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace sealsum {

// What one line of a list says.
struct SumEntry {
    std::uint32_t value = 0;
    std::string name;
    // The algorithm the line's form names; none for the two-column form.
    std::optional<Algorithm> algorithm;
};

// One line without its line break, in any of the forms above: false unless
// the value and a nonempty name are there, the escapes of an escaped line are
// \\, \n or \r, and the name holds no NUL. A line with a byte column must
// have its four bytes agree with the value: it is never read as two columns.
bool parseSumLine(std::string_view line, SumEntry &entry);

// The line parseSumLine reads back, in the algorithm's own form, with its
// line feed; with zeroTerminated, the name as it is and a NUL at the end
// instead.
std::string formatSumLine(std::uint32_t value, const std::string &name, Algorithm algorithm,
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
