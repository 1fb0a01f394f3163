/*
 * Serves TagLib's reads and writes with pread and pwrite at a position kept in the object, so the
 * descriptor's own offset is neither used nor moved. A failing call is recorded through fail(),
 * after which reads return nothing and writes, cuts and moves do nothing. insert and removeBlock
 * both rest on move_rest, which shifts the tail of the file block by block and cuts the file when
 * it shrinks.
 */
#include "download/checked_file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lirova {
namespace {

// Small enough that the buffers stay below malloc's mmap threshold, so that
// tagging does not raise it for the rest of the run.
constexpr long kBlockBytes = 64 * 1024;

}  // namespace

void CheckedFileStream::fail(const char* what) {
  // Reads errno, so it must run before another call can change it; a caller whose failure sets
  // none assigns one first.
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

TagLib::ByteVector CheckedFileStream::readBlock(unsigned long length) {
  if (failed() || length == 0) return {};
  const long size = this->length();
  if (position_ >= size) return {};
  length = std::min<unsigned long>(length, static_cast<unsigned long>(size - position_));
  TagLib::ByteVector block(static_cast<unsigned int>(length), '\0');
  unsigned long done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, block.data() + done, length - done, position_ + static_cast<long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read");
    // Zero means the file ended early: the block comes back short without a failure, which
    // read_exactly turns into one.
    if (n <= 0) break;
    done += static_cast<unsigned long>(n);
  }
  block.resize(static_cast<unsigned int>(done));
  position_ += static_cast<long>(done);
  return block;
}

void CheckedFileStream::writeBlock(const TagLib::ByteVector& data) {
  if (failed()) return;
  const char* bytes = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, left, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, and retrying it could loop forever.
      if (n == 0) errno = ENOSPC;
      fail("write");
      return;
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
    position_ += n;
  }
}

void CheckedFileStream::seek(long offset, Position p) {
  long base = 0;
  if (p == Current) base = position_;
  if (p == End) base = length();
  position_ = std::max(0L, base + offset);
}

long CheckedFileStream::length() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    fail("stat");
    return 0;
  }
  return static_cast<long>(st.st_size);
}

void CheckedFileStream::truncate(long length) {
  if (failed()) return;
  while (::ftruncate(fd_, length) != 0) {
    if (errno == EINTR) continue;
    fail("truncate");
    return;
  }
}

TagLib::ByteVector CheckedFileStream::read_exactly(long length) {
  TagLib::ByteVector block = readBlock(static_cast<unsigned long>(length));
  if (static_cast<long>(block.size()) != length && !failed()) {
    errno = EIO;  // the file shrank under us
    fail("read");
  }
  return block;
}

void CheckedFileStream::move_rest(long from, long to) {
  const long end = length();
  from = std::min(from, end);
  if (from == to || failed()) return;
  if (to > from) {
    // Backwards, so that no block is overwritten before it has moved.
    for (long block_end = end; block_end > from && !failed();) {
      // With from 100 and end 150000 the blocks start at 84464, 18928 and 100; the last is the
      // short one.
      const long block_start = std::max(from, block_end - kBlockBytes);
      seek(block_start);
      const TagLib::ByteVector block = read_exactly(block_end - block_start);
      seek(block_start + (to - from));
      writeBlock(block);
      block_end = block_start;
    }
    return;
  }
  for (long block_start = from; block_start < end && !failed(); block_start += kBlockBytes) {
    seek(block_start);
    const TagLib::ByteVector block = read_exactly(std::min(kBlockBytes, end - block_start));
    seek(block_start - (from - to));
    writeBlock(block);
  }
  // Drops the stale bytes left behind by the shift; after a failure truncate does nothing.
  truncate(end - (from - to));
}

void CheckedFileStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
  // The tail moves first, as data may be longer than what it replaces: 10 bytes over 4 at 0 move
  // the rest from 4 to 10, and writing first would destroy 6 bytes of it.
  move_rest(static_cast<long>(start + replace), static_cast<long>(start + data.size()));
  seek(static_cast<long>(start));
  writeBlock(data);
}

void CheckedFileStream::removeBlock(unsigned long start, unsigned long length) {
  if (length == 0) return;
  move_rest(static_cast<long>(start + length), static_cast<long>(start));
}

}  // namespace lirova
