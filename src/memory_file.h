// Text in memory as a file to read, for the scanners, which read from a
// descriptor.
#pragma once

#include <string_view>

// A descriptor open on an anonymous file that holds `text`, at its start;
// -1 with errno set on failure.  The caller closes it.
int memory_file(std::string_view text);
