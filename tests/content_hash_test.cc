// The digest that tells whether a file still holds what was read from it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "content_hash.h"
#include "temp_dir.h"

namespace {

Digest digest_in_pieces(const std::string &text, size_t piece) {
  ContentHash hash;
  for (size_t at = 0; at < text.size(); at += piece) hash.update(text.data() + at, std::min(piece, text.size() - at));
  return hash.digest();
}

std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i)
    text += "line " + std::to_string(i) + " [" + std::to_string(i % 97) + "]\n";
  return text;
}

TEST(ContentHash, TheSameTextInAnyPiecesHasOneDigest) {
  std::string text = long_text();
  Digest whole = digest_in_pieces(text, text.size());
  for (size_t piece : {1, 7, 64, 240, 4096, 131072}) EXPECT_TRUE(digest_in_pieces(text, piece) == whole) << piece;
}

TEST(ContentHash, AnyChangeChangesTheDigest) {
  std::string text = long_text();
  Digest original = digest_in_pieces(text, 4096);
  std::vector<std::string> changed;
  for (size_t at : {size_t{0}, text.size() / 2, text.size() - 1}) {
    std::string one = text;
    one[at] ^= 1;
    changed.push_back(one);
  }
  changed.push_back(text.substr(0, text.size() - 1));  // a prefix
  changed.push_back(text + '\0');                      // and a zero byte more
  changed.push_back("");
  for (const std::string &other : changed) EXPECT_TRUE(digest_in_pieces(other, 4096) != original) << other.size();
  EXPECT_TRUE(digest_in_pieces("", 1) == ContentHash().digest());
}

TEST(ContentHash, AFileHashesAsItsText) {
  TempDir dir;
  std::string text = long_text();
  int fd = open(dir.file("doc.txt", text).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The offset of the descriptor does not matter: it is read from its start.
  ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000);
  FileDigester digester;
  Digest of_file;
  EXPECT_EQ(digester.digest(fd, of_file), 0);
  EXPECT_TRUE(of_file == digest_in_pieces(text, 999));
  // Again, as a commit checks the file twice.
  EXPECT_EQ(digester.digest(fd, of_file), 0);
  EXPECT_TRUE(of_file == digest_in_pieces(text, text.size()));
  close(fd);
  EXPECT_EQ(digester.digest(fd, of_file), EBADF);
}

}  // namespace
