// The sample aggregator (tools/aggregator) serving on a free port of
// 127.0.0.1 in the test's own process, and the settings that point at it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "aggregator/server.h"
#include "app/settings.h"

namespace lirova::testing {

class SampleAggregatorServer {
 public:
  SampleAggregatorServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    sample::install_routes(server_, sample::ServerOptions{}, port_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost, and the join would hang.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SampleAggregatorServer() {
    server_.stop();
    thread_.join();
  }
  SampleAggregatorServer(const SampleAggregatorServer&) = delete;
  SampleAggregatorServer& operator=(const SampleAggregatorServer&) = delete;

  Settings settings() const {
    Settings settings;
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    settings.api_url = "http://" + host;
    settings.api_host = host;
    settings.api_origin = "http://" + host;
    settings.api_referer = host;
    return settings;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace lirova::testing
