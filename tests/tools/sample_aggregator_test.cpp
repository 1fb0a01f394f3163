/*
 * Checks the sample song-search server from the inside out. The first tests call its form
 * decoding, JSON writing, catalogue and answer functions directly; the later ones start a real
 * server through the fixture and talk to it over HTTP. These look at the raw answer, so paging,
 * compression, error pages, byte ranges and the WAV header are checked as a client would receive
 * them. Expected sizes and titles come mostly from the catalogue itself, so the tests can follow a
 * change of its songs.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "aggregator/answer.h"
#include "aggregator/catalogue.h"
#include "aggregator/server.h"
#include "aggregator/wav.h"
#include "lyrics/lrc.h"
#include "support/local_aggregator.h"

namespace lirova::sample {
namespace {

// Unpacks one gzip stream. Bad or truncated data gives a marker text, which makes the caller's
// comparison fail visibly instead of passing on half an answer.
std::string gunzip(const std::string& packed) {
  z_stream zs{};
  // 15 is the largest window and the added 16 makes zlib expect a gzip header, so a bare zlib
  // stream is refused.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return {};
  std::string out;
  char buf[16384];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  // Each round fills the buffer anew and appends only the part written. Input that runs out early
  // ends the loop with an error code, not Z_STREAM_END.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string("<bad gzip>");
}

// Reads a little-endian number from its highest byte down: 24 08 00 00 in hex gives 0x0824, 2084.
// The cast keeps bytes from 0x80 up from turning negative. The caller makes sure four bytes are
// there.
std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}
std::uint16_t le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

TEST(SampleAggregatorForm, DecodesTheFormTheClientSends) {
  // Both "+" and "%20" must become a space, while an empty piece and a name without "=" stand
  // among the fields.
  auto form = decode_form("input=%E4%B8%AD+x%20y&filter=name&type=kuwo&page=12&&flag");
  EXPECT_EQ(form["input"], "中 x y");
  EXPECT_EQ(form["type"], "kuwo");
  EXPECT_EQ(form["page"], "12");
  EXPECT_EQ(form["flag"], "");
  // Of a repeated field the last value wins.
  EXPECT_EQ(decode_form("type=qq&type=kugou")["type"], "kugou");
  // Broken escapes stay as they are.
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // Decoding goes on behind a broken escape: "%G1" stays and "%41" becomes "A".
  EXPECT_EQ(percent_decode("%G1%41"), "%G1A");
}

TEST(SampleAggregatorForm, AcceptEncoding) {
  struct Case {
    const char* header;
    bool gzip;
  };
  // A quality of zero refuses gzip however it is written, while 0.001 still allows it. An entry
  // naming gzip outranks "*", so "*, gzip;q=0" means no.
  const Case cases[] = {
      {"gzip,deflate", true},
      {"gzip, deflate, br", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"br, gzip;q=0.5", true},
      {"*", true},
      {"", false},
      {"deflate", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*, gzip;q=0", false},
      {"*;q=0", false},
      {"gzip;q=0.001", true},
  };
  for (const Case& c : cases) EXPECT_EQ(accepts_gzip(c.header), c.gzip) << c.header;
}

TEST(SampleAggregatorAnswer, WritesStringsAsPhpDoes) {
  EXPECT_EQ(json_string("中/\"\\\n\t\x01 a😀"), "\"\\u4e2d\\/\\\"\\\\\\n\\t\\u0001 a\\ud83d\\ude00\"");
  // A byte that is not UTF-8 becomes U+FFFD, so the answer stays valid JSON.
  EXPECT_EQ(json_string("\xFF"), "\"\\ufffd\"");
}

TEST(SampleAggregatorCatalogue, EveryServiceHasDistinctSongs) {
  // Collects over all services, unlike titles, which starts afresh for each: a title may recur
  // elsewhere, a tone may not.
  std::set<double> tones;
  ASSERT_EQ(service_names().size(), 6u);
  for (std::string_view service : service_names()) {
    const std::vector<Song>* songs = catalogue(service);
    ASSERT_NE(songs, nullptr) << service;
    // At 20 songs a page, 45 reach into a third page, which gives the paging test a middle and an
    // end.
    EXPECT_GE(songs->size(), 45u);
    std::set<std::string> titles;
    for (const Song& s : *songs) {
      titles.insert(s.title);
      tones.insert(s.tone_hz);
      // A tone at or above half the sample rate cannot be represented and would sound as a lower
      // one.
      EXPECT_LT(s.tone_hz, kWavSampleRate / 2.0);
    }
    EXPECT_EQ(titles.size(), songs->size()) << service;
  }
  // Holds only if no tone occurs twice, since the set would drop the repeat.
  EXPECT_EQ(tones.size(), 6 * catalogue("qq")->size());
  EXPECT_EQ(catalogue("spotify"), nullptr);
}

TEST(SampleAggregatorCatalogue, KeywordMatchesLoosely) {
  const std::vector<Song>& songs = *catalogue("netease");
  const std::vector<int> live = matching_songs(songs, " LiVe ");
  ASSERT_FALSE(live.empty());
  // A keyword without a match yields the whole catalogue, so a shorter list is the proof that this
  // one matched. The numbers in it count from 1, hence the n - 1 below.
  ASSERT_LT(live.size(), songs.size());
  for (int n : live) EXPECT_NE(songs[static_cast<std::size_t>(n - 1)].title.find("(Live)"), std::string::npos);

  const std::string singer = songs[3].singer;
  for (int n : matching_songs(songs, singer)) {
    const Song& s = songs[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(s.singer.find(singer) != std::string::npos || s.title.find(singer) != std::string::npos);
  }
  // Nothing matching, or nothing typed, gives the whole catalogue in order.
  for (const char* keyword : {"no such song", "", "   "}) {
    const std::vector<int> all = matching_songs(songs, keyword);
    ASSERT_EQ(all.size(), songs.size()) << keyword;
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(all.back(), static_cast<int>(songs.size()));
  }
}

TEST(SampleAggregatorAnswer, EverySongHasAFewTimedLyricLinesWithinItsLength) {
  // The empty keyword selects the whole catalogue, which fills the first page.
  const Answer a = answer_search("input=&type=kugou&page=1", "", "http://h:1", FailMode::none);
  const auto json = nlohmann::json::parse(a.body);
  ASSERT_EQ(json["data"].size(), static_cast<std::size_t>(kPageSize));
  for (const auto& song : json["data"]) {
    // The client reads JSON strings as GBK; the timing is all ASCII.
    const Lyrics lyrics = parse_lrc(song["lrc"].get<std::string>());
    ASSERT_GE(lyrics.lines.size(), 3u);
    EXPECT_EQ(lyric_text(lyrics, 0), song["title"].get<std::string>());
    // The last line must begin before the sound ends, or a player would never reach it.
    EXPECT_LT(lyrics.lines.back().time_ms, static_cast<std::int64_t>(kWavSeconds * 1000));
  }
}

TEST(SampleAggregatorAnswer, FailModes) {
  const std::string form = "input=x&filter=name&type=qq&page=1";
  struct Case {
    const char* mode;
    int status;
    bool parses;
    bool has_data;
  };
  // The columns are the HTTP status, whether the body is JSON at all, and whether it has a "data"
  // key. Several broken answers still come with status 200, so a client cannot go by the status
  // alone.
  const Case cases[] = {
      {"malformed", 200, false, false}, {"500", 500, false, false}, {"no-data", 200, true, false},
      {"empty-data", 200, true, true},  {"null", 200, true, false}, {"empty-body", 200, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto mode = parse_fail_mode(c.mode);
    ASSERT_TRUE(mode.has_value());
    const Answer a = answer_search(form, "", "http://h:1", *mode);
    EXPECT_EQ(a.status, c.status);
    // With exceptions off, a body that does not parse comes back as a discarded value that can be
    // compared with the table.
    const auto json = nlohmann::json::parse(a.body, nullptr, false);
    EXPECT_EQ(!json.is_discarded(), c.parses) << a.body;
    if (c.has_data) {
      EXPECT_TRUE(json["data"].empty());
    } else if (c.parses) {
      // contains() is false for anything but an object, so this also covers the body that is a
      // bare null.
      EXPECT_FALSE(json.contains("data"));
    }
  }
  EXPECT_FALSE(parse_fail_mode("sometimes").has_value());

  const Answer unknown = answer_search("input=x&type=spotify", "", "http://h:1", FailMode::none);
  // An unknown service is reported by the code inside the JSON body.
  EXPECT_EQ(nlohmann::json::parse(unknown.body)["code"], 400);
}

// Gives each test a running server and the port to reach it. A test that needs other options calls
// start() again, which replaces the server and updates port_, so searches made afterwards go to
// the new one.
class SampleAggregatorServer : public ::testing::Test {
 protected:
  void start(const ServerOptions& options = {}) {
    aggregator_ = std::make_unique<testing::LocalAggregator>(options);
    port_ = aggregator_->port();
    ASSERT_GT(port_, 0);
  }
  void SetUp() override { start(); }

  // The keyword goes into the form as it is and must already be percent-encoded. Unless a test
  // asks otherwise, the request accepts only an uncompressed answer.
  httplib::Result search(const std::string& keyword_encoded, const std::string& type, int page,
                         const std::string& accept_encoding = "identity") {
    httplib::Client client("127.0.0.1", port_);
    // Left on, the client would unpack the body itself and hide what was sent.
    client.set_decompress(false);
    const httplib::Headers headers = {{"Accept-Encoding", accept_encoding}, {"X-Requested-With", "XMLHttpRequest"}};
    return client.Post("/", headers,
                       "input=" + keyword_encoded + "&filter=name&type=" + type + "&page=" + std::to_string(page),
                       "application/x-www-form-urlencoded; charset=UTF-8");
  }

  static nlohmann::json songs_of(const httplib::Result& r) {
    // ASSERT macros need a function returning void, so a failed request is recorded here and
    // yields an empty list. A body without "data" makes at() throw, which also fails the test.
    EXPECT_TRUE(r);
    if (!r) return nlohmann::json::array();
    EXPECT_EQ(r->status, 200);
    return nlohmann::json::parse(r->body).at("data");
  }

  std::unique_ptr<testing::LocalAggregator> aggregator_;
  int port_ = 0;
};

TEST_F(SampleAggregatorServer, AnswersPagesUntilTheEnd) {
  const std::size_t total = catalogue("kugou")->size();
  // "zzz" matches no song, so the pages run through the whole catalogue and total is the right
  // count.
  const httplib::Result first = search("zzz", "kugou", 1);
  ASSERT_TRUE(first);
  // Only ASCII on the wire: Chinese text travels as \u escapes.
  for (char c : first->body) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/json; charset=utf-8");

  const nlohmann::json page1 = songs_of(first);
  ASSERT_EQ(page1.size(), 20u);
  const std::string prefix = "http://127.0.0.1:" + std::to_string(port_) + "/song/kugou/";
  EXPECT_EQ(page1[0]["url"], prefix + "1.wav");
  EXPECT_EQ(page1[0]["title"], (*catalogue("kugou"))[0].title);
  EXPECT_EQ(page1[0]["author"], (*catalogue("kugou"))[0].singer);
  // Song numbers run on across pages: page 2 begins at 20 + 1.
  EXPECT_EQ(songs_of(search("zzz", "kugou", 2))[0]["url"], prefix + "21.wav");
  EXPECT_EQ(songs_of(search("zzz", "kugou", 0))[0]["url"], prefix + "1.wav");  // read as page 1

  // Rounds up: 45 songs give 64 / 20 = 3 pages with 5 on the last, and 40 give 2 pages with a full
  // last one.
  const int last_page = static_cast<int>((total + 19) / 20);
  EXPECT_EQ(songs_of(search("zzz", "kugou", last_page)).size(), total - 20 * (last_page - 1));
  const httplib::Result past = search("zzz", "kugou", last_page + 1);
  ASSERT_TRUE(past);
  // Beyond the end the answer is still a success with an empty list, by which a client knows to
  // stop.
  EXPECT_EQ(past->body, "{\"code\":200,\"data\":[]}");

  // A percent-encoded UTF-8 keyword narrows the list.
  const nlohmann::json narrowed = songs_of(search("%E4%B8%8D%E8%AF%B4%E7%88%B1", "kugou", 1));  // 不说爱
  ASSERT_FALSE(narrowed.empty());
  // Less than a full page shows that the keyword was decoded and matched; otherwise the whole
  // catalogue would fill the page.
  ASSERT_LT(narrowed.size(), 20u);
  for (const auto& song : narrowed) {
    EXPECT_NE(song["title"].get<std::string>().find("不说爱"), std::string::npos);
  }
}

TEST_F(SampleAggregatorServer, GzipWhenTheClientAllowsIt) {
  // The uncompressed answer to the same search is the yardstick for the packed ones.
  const httplib::Result plain = search("a", "xiami", 1);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  for (const char* accept : {"gzip,deflate", "gzip, deflate, br"}) {
    const httplib::Result packed = search("a", "xiami", 1, accept);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip") << accept;
    EXPECT_EQ(gunzip(packed->body), plain->body) << accept;
    EXPECT_LT(packed->body.size(), plain->body.size());
  }
}

TEST_F(SampleAggregatorServer, ErrorPageIsEncodedOnce) {
  ServerOptions options;
  options.fail = FailMode::server_error;
  // SetUp has already started a server without faults; this one takes its place.
  start(options);
  const httplib::Result r = search("a", "qq", 1, "gzip,deflate");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->get_header_value_count("Content-Encoding"), 1u);
  // One unpacking must reach the HTML. A page compressed twice would show gzip bytes here even
  // under a single header.
  EXPECT_EQ(gunzip(r->body).rfind("<html>", 0), 0u);
}

TEST_F(SampleAggregatorServer, ServesTheSongsAsWav) {
  const nlohmann::json songs = songs_of(search("x", "baidu", 1));
  const std::string url = songs[4]["url"];
  // Drops scheme, host and port, as the client below already holds the address.
  const std::string path = url.substr(url.find("/song/"));
  httplib::Client client("127.0.0.1", port_);

  const httplib::Result whole = client.Get(path);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/wav");
  const std::string& wav = whole->body;
  // Guards the fixed offsets read below, which assume the 44-byte header with the data chunk right
  // behind the format chunk.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes together.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(wav, 20), 1);  // PCM
  EXPECT_EQ(le16(wav, 22), 1);  // mono
  EXPECT_EQ(le32(wav, 24), static_cast<std::uint32_t>(kWavSampleRate));
  EXPECT_EQ(le16(wav, 34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
  // The 2 is the bytes per sample: 16 bits, one channel.
  EXPECT_GE(wav.size() - 44, 2u * kWavSampleRate);  // at least a second of sound

  // Both ends of a range are included, so 0-43 is 44 bytes, exactly the header.
  const httplib::Result head = client.Get(path, {{"Range", "bytes=0-43"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 206);
  EXPECT_EQ(head->body, wav.substr(0, 44));
  EXPECT_EQ(head->get_header_value("Content-Range"), "bytes 0-43/" + std::to_string(wav.size()));

  // Different songs sound different.
  const std::string other_path = std::string(songs[5]["url"]).substr(url.find("/song/"));
  const httplib::Result other = client.Get(other_path);
  ASSERT_TRUE(other);
  EXPECT_NE(other->body, wav);

  // Numbers start at 1, so 0 is as unknown as one past the end or a service that does not exist.
  for (const char* missing : {"/song/baidu/0.wav", "/song/baidu/999.wav", "/song/spotify/1.wav"}) {
    const httplib::Result r = client.Get(missing);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << missing;
  }
}

}  // namespace
}  // namespace lirova::sample
