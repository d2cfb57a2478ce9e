// Giving a new file the metadata of the file it is to replace.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

struct MetadataCopy {
  std::string refusal;            // set when the file must not be replaced
  std::vector<std::string> lost;  // user attributes that were not kept, and why
};

// Gives `to` the owner, group, permissions, ACL and extended attributes
// of `from`, whose status is `st`.  Call it after the last write to `to`:
// the kernel clears a file capability at the first write after it is set.
MetadataCopy copy_metadata(int from, const struct stat &st, int to);
