// sealsum's messages on standard error: each starts "sealsum: ", and a name
// in one is shown escaped, so that it cannot move the cursor or end the line.
#ifndef SEALSUM_MESSAGE_H
#define SEALSUM_MESSAGE_H

#include <string>
#include <string_view>

namespace sealsum {

// The name for a message or the progress line: control characters and DEL
// shown as \n, \r, \t or \xHH.
std::string displayName(std::string_view name);

// "sealsum: TEXT" and a line feed, TEXT made as printf makes it.
void complain(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "sealsum: NAME: TEXT" and a line feed, NAME shown as displayName shows it.
// The name is written as it is escaped, never copied, so that a message about
// a name as long as a list line needs no memory of its own.
void complainAbout(std::string_view name, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace sealsum

#endif
