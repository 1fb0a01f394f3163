/*
 * Serves a search endpoint and generated song audio over HTTP. A search is passed to answer_search
 * along with a base URL worked out per request, so that song addresses can lead back to the GET
 * route. That route looks the song up in the catalogue and builds its WAV on demand. Both handlers
 * hold their own copy of the options, so later changes to the caller's struct have no effect.
 */
#include "aggregator/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "aggregator/catalogue.h"
#include "aggregator/wav.h"

namespace lirova::sample {
namespace {

bool is_wildcard(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::"; }

// Accepts only characters found in host names, IPv4 or bracketed IPv6 addresses and ports, since
// the value is pasted into a URL: "localhost:8080" passes, "a/b" or an empty value does not.
bool is_plain_host_header(const std::string& value) {
  if (value.empty()) return false;
  for (char c : value) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

// Where the client can fetch songs from: the listening address, or for a
// wildcard address the host the client used to reach us.
std::string base_url(const httplib::Request& req, const std::string& host, int port) {
  if (is_wildcard(host)) {
    const std::string asked = req.get_header_value("Host");
    if (is_plain_host_header(asked)) return "http://" + asked;
    return "http://127.0.0.1:" + std::to_string(port);
  }
  const bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

void install_routes(httplib::Server& server, const ServerOptions& options, int port) {
  server.Post("/", [options, port](const httplib::Request& req, httplib::Response& res) {
    if (options.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
    // This wait adds to the general one: 100 ms plus 200 ms for the service delays the answer by
    // 300 ms.
    if (!options.service_delay_ms.empty()) {
      const std::string type = req.has_param("type") ? req.get_param_value("type") : std::string();
      if (const auto it = options.service_delay_ms.find(type); it != options.service_delay_ms.end() && it->second > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
    }
    const Answer answer = answer_search(req.body, req.get_header_value("Accept-Encoding"),
                                        base_url(req, options.host, port), options.fail);
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type.c_str());
    if (!answer.content_encoding.empty()) res.set_header("Content-Encoding", answer.content_encoding);
    res.set_header("Vary", "Accept-Encoding");
  });

  server.Get(R"(/song/([a-z]+)/([0-9]{1,6})\.wav)", [options](const httplib::Request& req, httplib::Response& res) {
    const std::string service = req.matches[1].str();
    const std::vector<Song>* songs = catalogue(service);
    // The route pattern admits one to six digits, so stoul can neither fail nor overflow here.
    const std::size_t number = std::stoul(req.matches[2].str());
    const bool dead =
        std::find(options.dead_services.begin(), options.dead_services.end(), service) != options.dead_services.end();
    // The null test must precede songs->size(). Numbers count from 1, and since the pattern lets 0
    // through, the lower bound keeps number - 1 from wrapping.
    if (songs == nullptr || number < 1 || number > songs->size() || dead) {
      res.status = 404;
      res.set_content("no such song\n", "text/plain");
      return;
    }
    // Left unset, the status becomes 206 for a Range request.
    res.set_header("Accept-Ranges", "bytes");
    res.set_content(make_tone_wav((*songs)[number - 1].tone_hz), "audio/wav");
  });

  if (options.log_requests) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %d %zu bytes\n", req.method.c_str(), req.path.c_str(), res.status, res.body.size());
    });
  }
}

}  // namespace lirova::sample
