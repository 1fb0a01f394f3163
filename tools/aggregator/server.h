// The sample aggregator's HTTP routes on a cpp-httplib server.
#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <vector>

#include "aggregator/answer.h"

namespace lirova::sample {

struct ServerOptions {
  std::string host = "127.0.0.1";  // the listening address
  int delay_ms = 0;                // wait before each search answer
  // A further wait before the answers of one service, by its type.
  std::map<std::string, int> service_delay_ms = {};
  FailMode fail = FailMode::none;
  bool log_requests = false;  // one line per request on stderr
  // Services whose songs answer 404, as a stream gone from a real service.
  std::vector<std::string> dead_services = {};
};

// POST / answers searches; GET /song/<service>/<n>.wav serves the songs' tones
// (with Range support). `port` is the bound port, used in song addresses.
void install_routes(httplib::Server& server, const ServerOptions& options, int port);

}  // namespace lirova::sample
