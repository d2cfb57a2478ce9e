// How a document is read: as plain text, as Markdown, or as its file name
// says.
#pragma once

#include <string_view>

#include "document.h"

enum class Format { text, markdown, by_name };

// "text", "markdown" or "auto", exactly; false for anything else.
bool parse_format(std::string_view word, Format &format);

// A name ending in .md, .markdown, .mdown, .mkd or .mkdn, in any letter
// case, as editors and forges take them: README.MD is Markdown too.
bool name_says_markdown(std::string_view name);

// The scanner for the document `name` read in `format`; `name` is null
// for standard input, which has no name to go by and is read as text.
Renumber renumber_for(Format format, const char *name);
