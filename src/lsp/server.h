// `renumber-notes --lsp`: a language server for notes on standard input
// and output.
#pragma once

#include "document_format.h"

// Serves until `exit` or the end of the input; the exit status, 0 after
// a `shutdown` and 1 otherwise.  Documents are read in `format`, where
// by_name goes by the language the editor gives each, unless the client's
// initialization options say otherwise.
int run_language_server(int in, int out, Format format = Format::by_name);
