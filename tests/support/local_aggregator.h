// The sample aggregator on a free port of 127.0.0.1, served from this process.
#pragma once

#include <string>

#include "aggregator/server.h"
#include "music/settings.h"
#include "support/local_http_servers.h"

namespace lirova::testing {

// Settings that send the searches to a server on 127.0.0.1:port.
inline Settings loopback_aggregator_settings(int port) {
  Settings settings;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  settings.api_url = "http://" + host;
  settings.api_host = host;
  settings.api_origin = "http://" + host;
  settings.api_referer = host;
  return settings;
}

class LocalAggregator {
 public:
  explicit LocalAggregator(const sample::ServerOptions& options = {}) {
    if (!server_.running()) return;
    sample::install_routes(server_.http(), options, server_.port());
    server_.start();
  }

  bool running() const { return server_.running(); }
  int port() const { return server_.port(); }
  Settings settings() const { return loopback_aggregator_settings(port()); }

 private:
  LocalHttpServer server_;
};

}  // namespace lirova::testing
