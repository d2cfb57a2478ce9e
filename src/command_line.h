// The command line: options, the documents they name, and the exit status.
#pragma once

// Runs the program as `argv` asks and returns its exit status.
int run_command_line(int argc, char *argv[]);
