// A scratch directory for one test, removed with everything in it.
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/renumber-notes-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::string file(const std::string &name, const std::string &content) const {
    std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  const std::string &path() const { return path_; }

  // The names in the directory, "." and ".." apart.
  std::set<std::string> names() const {
    std::set<std::string> found;
    if (DIR *dir = opendir(path_.c_str())) {
      while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") found.insert(name);
      }
      closedir(dir);
    }
    return found;
  }

 private:
  std::string path_;
};

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
