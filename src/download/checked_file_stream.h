// A TagLib stream over an open file descriptor that checks every read and
// write. TagLib's own FileStream reopens the file by name and ignores failed
// writes, so a full disk could leave a song half rewritten while the save
// reported success; here the first failure is kept, nothing more is written,
// and the caller throws the file away. When a tag grows or shrinks, the rest
// of the file moves in large blocks (TagLib moves it about a kilobyte at a
// time: tens of thousands of system calls for a 50 MB song).
#pragma once

#include <taglib/tiostream.h>

#include <string>
#include <utility>

namespace lirova {

class CheckedFileStream : public TagLib::IOStream {
 public:
  // fd stays the caller's, open for reading and writing; name is only shown.
  CheckedFileStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  // Whether a read, write, resize or size query has failed, and the first
  // failure in the system's words.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector& data) override;
  // As TagLib's: data is written at start over the replace bytes there, and
  // what followed them moves to just after data.
  void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
  bool readOnly() const override { return false; }
  bool isOpen() const override { return fd_ >= 0; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override;
  void truncate(long length) override;

 private:
  void fail(const char* what);  // keeps the first failure, with errno's wording
  // length bytes from the position; fewer is a failure.
  TagLib::ByteVector read_exactly(long length);
  // The bytes from `from` to the end of the file move to begin at `to`; the
  // file ends with them.
  void move_rest(long from, long to);

  int fd_;
  std::string name_;
  long position_ = 0;
  std::string error_;
};

}  // namespace lirova
