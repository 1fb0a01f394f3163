// The sample aggregator on a free port of 127.0.0.1, served from this process.
#pragma once

#include "aggregator/server.h"
#include "support/local_http_servers.h"

namespace lirova::testing {

class LocalAggregator {
 public:
  explicit LocalAggregator(const sample::ServerOptions& options = {}) {
    if (!server_.running()) return;
    sample::install_routes(server_.http(), options, server_.port());
    server_.start();
  }

  bool running() const { return server_.running(); }
  int port() const { return server_.port(); }

 private:
  LocalHttpServer server_;
};

}  // namespace lirova::testing
