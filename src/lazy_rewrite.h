// The renumbered text of a file, written to a temporary file beside it
// only from the first byte where it differs.
#pragma once

#include <cstdint>
#include <memory>

#include "content_hash.h"
#include "file_metadata.h"
#include "file_target.h"
#include "output.h"
#include "temp_file.h"

// Copies the first `n` bytes of `from` to `to`, where `to` stands, in the
// kernel where it can.  Returns 0, an errno, or ESTALE if `from` turns out
// to be shorter.  `scratch` is room for reading where the kernel cannot
// copy, made when first needed.
int copy_from_start(int from, int to, uint64_t n, std::unique_ptr<char[]> &scratch);

// Takes the renumbered text and compares it with the original as it
// comes.  Only at the first byte that differs is the temporary file made:
// the identical part of the text is copied from the original, and the
// rest is written as it comes.  A file already in order is never written,
// and needs no free space at all.
class LazyRewrite final : public ByteSink {
 public:
  LazyRewrite(int original, const FileTarget &target) : original_(original), target_(target) {}

  int take(const char *p, size_t n) override;

  // After the last byte: the text is complete, and differs from the
  // original if it is shorter.  When it differs, the original's metadata
  // goes on the temporary file, which is then synced.  Returns 0 or an
  // errno; a refusal to take on the metadata is in metadata().
  int complete();

  bool changed() const { return started_; }
  // The original came up shorter than the text that was read from it.
  bool original_shrank() const { return shrank_; }
  TempFile &temp() { return temp_; }
  const MetadataCopy &metadata() const { return metadata_; }
  // Of the whole renumbered text.
  Digest digest() const { return written_.digest(); }

 private:
  bool same_as_original(const char *p, size_t n);
  bool original_goes_on() const;
  int start();

  int original_;
  const FileTarget &target_;
  TempFile temp_;
  MetadataCopy metadata_;
  ContentHash written_;
  bool started_ = false;
  bool shrank_ = false;
  uint64_t offset_ = 0;  // bytes taken so far
  std::unique_ptr<char[]> scratch_;
};
