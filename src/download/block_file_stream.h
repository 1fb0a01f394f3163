// A TagLib file stream that moves the rest of the file in large blocks when a
// tag grows or shrinks. TagLib's own stream moves it about a kilobyte at a
// time: tagging a 50 MB song without room for its tags took some 80,000
// system calls and most of the download's time.
#pragma once

#include <taglib/tfilestream.h>

namespace lirova {

class BlockFileStream : public TagLib::FileStream {
 public:
  using TagLib::FileStream::FileStream;

  // As TagLib's: data is written at start over the replace bytes there, and
  // what followed them moves to just after data.
  void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;

 private:
  // The bytes from `from` to the end of the file move to begin at `to`; the
  // file ends with them.
  void move_rest(long from, long to);
};

}  // namespace lirova
