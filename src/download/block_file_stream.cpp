#include "download/block_file_stream.h"

#include <algorithm>

namespace lirova {
namespace {

// Small enough that the buffers stay below malloc's mmap threshold, so that
// tagging does not raise it for the rest of the run.
constexpr long kBlockBytes = 64 * 1024;

}  // namespace

void BlockFileStream::move_rest(long from, long to) {
  const long end = length();
  from = std::min(from, end);
  if (from == to) return;
  if (to > from) {
    // Backwards, so that no block is overwritten before it has moved.
    for (long block_end = end; block_end > from;) {
      const long block_start = std::max(from, block_end - kBlockBytes);
      seek(block_start);
      const TagLib::ByteVector block = readBlock(static_cast<unsigned long>(block_end - block_start));
      seek(block_start + (to - from));
      writeBlock(block);
      block_end = block_start;
    }
    return;
  }
  for (long block_start = from; block_start < end; block_start += kBlockBytes) {
    seek(block_start);
    const TagLib::ByteVector block = readBlock(static_cast<unsigned long>(std::min(kBlockBytes, end - block_start)));
    seek(block_start - (from - to));
    writeBlock(block);
  }
  const long new_end = end - (from - to);
  seek(new_end);  // writes what is buffered before the file is cut
  truncate(new_end);
}

void BlockFileStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
  if (!isOpen() || readOnly()) return;
  move_rest(static_cast<long>(start + replace), static_cast<long>(start + data.size()));
  seek(static_cast<long>(start));
  writeBlock(data);
}

void BlockFileStream::removeBlock(unsigned long start, unsigned long length) {
  if (!isOpen() || readOnly() || length == 0) return;
  move_rest(static_cast<long>(start + length), static_cast<long>(start));
}

}  // namespace lirova
