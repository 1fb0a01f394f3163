/*
 * Builds answers in memory for tests, as JSON song lists, compressed data and a small gzip stream
 * that inflates to a chosen number of mebibytes, and reads the process's peak memory use. The big
 * stream is pieced together from repeated compressed bytes, so its full content never exists in
 * memory here.
 */
#include "support/hostile_answers.h"

#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>

namespace lirova::testing {
namespace {

// Carries on the caller's stream, so successive calls yield consecutive pieces of one output. A
// completely filled buffer may mean deflate has more pending, hence another round with the same
// flush.
std::string compress_step(z_stream& stream, std::string_view in, int flush) {
  std::string out;
  char buffer[64 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0 || stream.avail_in > 0);
  return out;
}

}  // namespace

// A count of 0 gives an empty data array; numbering starts at 1.
std::string songs_answer(int count) {
  std::string json = R"({"code":200,"data":[)";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) json += ",";
    json += R"({"title":"Song )" + n + R"(","author":"Singer )" + n + R"(","url":"http://m.example/)" + n + R"(.mp3"})";
  }
  return json + "]}";
}

// The sign and size of window_bits pick the wrapper: 15 gives zlib, 15 + 16 gzip, -15 raw deflate.
// Failure gives an empty string.
std::string deflated(std::string_view data, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound needs the initialised stream; its bound lets a single Z_FINISH call complete.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string gzip_bomb(std::size_t mebibytes) {
  const std::string mebibyte(std::size_t{1} << 20, '\0');
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // A full flush starts every later mebibyte from the same state, so their
  // compressed bytes are all alike.
  std::string stream_bytes = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  const std::string unit = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  const std::string unit_again = compress_step(stream, mebibyte, Z_FULL_FLUSH);
  std::string tail = compress_step(stream, {}, Z_FINISH);
  deflateEnd(&stream);
  // Repeating unit is valid just when two successive pieces match; the first piece differs, as it
  // holds the gzip header.
  if (unit != unit_again || tail.size() < 8) return {};

  stream_bytes.reserve(stream_bytes.size() + (mebibytes - 1) * unit.size() + tail.size());
  for (std::size_t i = 1; i < mebibytes; ++i) stream_bytes += unit;
  // The trailer: CRC-32 and length (mod 2^32) of everything inflated. The CRC
  // of n zero mebibytes is built by doubling, in log2(n) steps.
  uLong crc = 0;
  uLong power_crc = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), static_cast<uInt>(mebibyte.size()));
  z_off_t power_length = static_cast<z_off_t>(mebibyte.size());
  // For 5 mebibytes (binary 101), this joins the CRCs of 1 and 4.
  for (std::size_t n = mebibytes; n > 0; n >>= 1) {
    if ((n & 1) != 0) crc = crc32_combine(crc, power_crc, power_length);
    power_crc = crc32_combine(power_crc, power_crc, power_length);
    power_length *= 2;
  }
  const std::uint32_t size_mod = static_cast<std::uint32_t>(mebibytes << 20);
  // Deflate's own trailer covers just three mebibytes, so it is replaced, low byte first; the
  // final block before it stays.
  tail.resize(tail.size() - 8);
  for (int shift = 0; shift < 32; shift += 8) tail.push_back(static_cast<char>((crc >> shift) & 0xFF));
  for (int shift = 0; shift < 32; shift += 8) tail.push_back(static_cast<char>((size_mod >> shift) & 0xFF));
  return stream_bytes + tail;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that does not drop when memory is freed.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace lirova::testing
