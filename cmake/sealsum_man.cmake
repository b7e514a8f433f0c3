# Gives help2man's page of sealsum the sections of a man page: help2man
# keeps --help's order, so the text after the options ("Output:" up to
# "Exit status:") moves into DESCRIPTION, and "Exit status:" becomes the
# EXIT STATUS section. Run as: cmake -DPAGE=sealsum.1 -P sealsum_man.cmake
file(READ "${PAGE}" page)
set(options_heading "\n.SH OPTIONS\n")
set(moved_heading "\n.SS \"Output:\"\n")
set(exit_heading "\n.SS \"Exit status:\"\n")
string(FIND "${page}" "${options_heading}" options_at)
string(FIND "${page}" "${moved_heading}" moved_at)
string(FIND "${page}" "${exit_heading}" exit_at)
if(options_at LESS 0 OR moved_at LESS options_at OR exit_at LESS moved_at)
  message(FATAL_ERROR "${PAGE}: --help no longer has Options:, Output: and Exit status: in that order")
endif()
string(SUBSTRING "${page}" 0 ${options_at} description)
math(EXPR length "${moved_at} - ${options_at}")
string(SUBSTRING "${page}" ${options_at} ${length} options)
math(EXPR length "${exit_at} - ${moved_at}")
string(SUBSTRING "${page}" ${moved_at} ${length} moved)
string(LENGTH "${exit_heading}" length)
math(EXPR rest_at "${exit_at} + ${length}")
string(SUBSTRING "${page}" ${rest_at} -1 rest)
file(WRITE "${PAGE}" "${description}${moved}${options}\n.SH \"EXIT STATUS\"\n${rest}")
