// Helper of bench/download_bench.sh, two modes:
//   download_bench serve FILE   serves FILE as /file on a free 127.0.0.1 port,
//                               prints the port, runs until killed
//   download_bench fetch URL PATH
//                               downloads URL to PATH with the download engine
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "download/download.h"

namespace {

int serve(const std::string& file) {
  std::ifstream probe(file, std::ios::binary | std::ios::ate);
  if (!probe) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  const auto size = static_cast<std::size_t>(probe.tellg());

  httplib::Server server;
  server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    res.set_content_provider(size, "application/octet-stream",
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               static thread_local std::vector<char> buffer(1 << 20);
                               in->seekg(static_cast<std::streamoff>(offset));
                               const std::size_t want = std::min(length, buffer.size());
                               in->read(buffer.data(), static_cast<std::streamsize>(want));
                               const auto got = static_cast<std::size_t>(in->gcount());
                               return got > 0 && sink.write(buffer.data(), got);
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

int fetch(const std::string& url, const std::string& path) {
  lirova::Downloader downloader;
  std::promise<lirova::DownloadResult> finished;
  lirova::DownloadCallbacks callbacks;
  callbacks.on_response = [&](lirova::DownloadId id, const lirova::DownloadResponse&) {
    downloader.set_destination(id, path);
  };
  callbacks.on_finished = [&](lirova::DownloadId, const lirova::DownloadResult& result) { finished.set_value(result); };
  if (downloader.start(url, callbacks) == 0) return 2;
  const lirova::DownloadResult result = finished.get_future().get();
  if (result.outcome != lirova::DownloadOutcome::Done) {
    std::fprintf(stderr, "failed: %s\n", result.detail.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "serve") return serve(args[1]);
  if (args.size() == 3 && args[0] == "fetch") return fetch(args[1], args[2]);
  std::fprintf(stderr, "usage: download_bench serve FILE | fetch URL PATH\n");
  return 2;
}
