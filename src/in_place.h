// Rewriting a file with its renumbered text, so that no failure ever
// leaves it damaged.
#pragma once

#include "document.h"

// Sets up what rewriting needs for the whole run: fatal signals remove
// the temporary file in flight.  Call once, before the first rewrite.
void prepare_in_place();

// Rewrites the file `name` in place with `renumber`; returns the exit
// status for it, 0 or 1.  The file is replaced only through a complete,
// synced temporary file in its own directory, and only when its text
// changes; on any failure it stays as it was.
int rewrite_in_place(const char *name, Renumber renumber, bool warn);
