// The file that a name given for rewriting leads to, reached through its
// directory.
#pragma once

#include <string>

#include <sys/stat.h>

#include "unique_fd.h"

struct FileTarget {
  UniqueFd dir;
  bool dir_syncable = false;  // opened for reading, as fsync needs
  std::string name;           // in dir, not a symbolic link
  struct stat st {};
};

// Finds the file `name` leads to: its symbolic links are followed one
// step at a time, so that a path of any length that can be opened can be
// rewritten, and the link stays a link.  Returns 0 or an errno.
int resolve(const char *name, FileTarget &t);

// Makes the renames in the directory durable.  Returns 0 or an errno.
int sync_directory(const FileTarget &t);

// Where `entry`, a name in the target's directory, is, as a path to give
// the user.
std::string path_in_directory(const FileTarget &t, const std::string &entry);
