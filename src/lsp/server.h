// `renumber-notes --lsp`: a language server for notes on standard input
// and output.
#pragma once

// Serves until `exit` or the end of the input; the exit status, 0 after
// a `shutdown` and 1 otherwise.
int run_language_server(int in, int out);
