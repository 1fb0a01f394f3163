// lirova-sample-aggregator: a local stand-in for the music aggregator, for
// demonstrations and tests.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "aggregator/catalogue.h"
#include "aggregator/server.h"

namespace {

using lirova::sample::ServerOptions;

void print_help() {
  // The text is itself the format string, so a percent sign added to it must be doubled.
  std::printf(
      "Usage: lirova-sample-aggregator [options]\n"
      "\n"
      "A local stand-in for the music aggregator Lirova searches, with a built-in\n"
      "catalogue of invented songs for the services netease, qq, kugou, kuwo, xiami\n"
      "and baidu.\n"
      "\n"
      "Options:\n"
      "  --port N        port to listen on; 0 (the default) picks a free port\n"
      "  --host ADDR     address to listen on (default 127.0.0.1)\n"
      "  --delay-ms N    wait N milliseconds before answering each search\n"
      "  --fail MODE     answer every search badly, for testing a client:\n"
      "                    malformed   cut-off JSON\n"
      "                    500         HTTP 500 with an HTML page\n"
      "                    no-data     JSON without a data member\n"
      "                    empty-data  an empty data array\n"
      "                    null        the JSON text null\n"
      "                    empty-body  an empty body\n"
      "  --dead-service NAME\n"
      "                  the songs of that service answer 404, as streams gone\n"
      "                  from a real one (may be given more than once)\n"
      "  --quiet         do not log requests on standard error\n"
      "  --help          show this text\n"
      "\n"
      "The first line on standard output is \"port N\", naming the port in use.\n"
      "\n"
      "POST / takes the form fields input (the keyword), filter, type (the service)\n"
      "and page, and answers {\"code\":200,\"data\":[...]} with 20 songs a page, each\n"
      "with title, author, url and lrc; a page past the last gives an empty data\n"
      "array. Songs match when their title or singer holds the keyword. A keyword\n"
      "that matches nothing returns the service's whole catalogue, so that a demo\n"
      "always finds songs. The answer is gzip-compressed when the request allows it.\n"
      "\n"
      "GET /song/SERVICE/N.wav serves song N as a three-second tone (22050 Hz mono\n"
      "16-bit WAV), a different pitch for every song; Range requests are honoured.\n");
}

// Accepts plain digits only, so signs, blanks and trailing letters fail. The limit of nine digits
// keeps the sum within int, and out is written only on success, leaving the caller's default in
// place otherwise.
bool parse_int(const std::string& text, int min, int max, int& out) {
  if (text.empty() || text.size() > 9) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < min || n > max) return false;
  out = n;
  return true;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "lirova-sample-aggregator: %s (see --help)\n", message.c_str());
  // Exit status 2 marks a wrong command line, while main returns 1 when the server can't listen.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  options.log_requests = true;
  int port = 0;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    // Splits "--port=8080" into "--port" and "8080", so both spellings reach the same branches
    // below. Only the first '=' divides, so a value may contain more of them, and arguments that
    // don't start with "--" stay whole.
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    // Without an inline value this takes the next argument and moves i past it, so the loop
    // doesn't read it as an option. Call it at most once per option, and only for options that
    // take a value. It takes whatever comes next: "--host --quiet" makes "--quiet" the host.
    const auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      print_help();
      return 0;
    } else if (arg == "--quiet") {
      options.log_requests = false;
    } else if (arg == "--port") {
      // take_value() must come first, since it fills the value that parse_int reads; the short
      // circuit also skips parsing when there is none.
      if (!take_value() || !parse_int(value, 0, 65535, port)) {
        return usage_error("--port needs a number from 0 to 65535");
      }
    } else if (arg == "--host") {
      // "--host=" counts as having a value, so the empty string needs its own test.
      if (!take_value() || value.empty()) return usage_error("--host needs an address");
      options.host = value;
    } else if (arg == "--delay-ms") {
      if (!take_value() || !parse_int(value, 0, 600000, options.delay_ms)) {
        return usage_error("--delay-ms needs a number of milliseconds");
      }
    } else if (arg == "--fail") {
      const auto mode = take_value() ? lirova::sample::parse_fail_mode(value) : std::nullopt;
      if (!mode) return usage_error("--fail needs one of " + lirova::sample::fail_mode_names());
      options.fail = *mode;
    } else if (arg == "--dead-service") {
      // The name is checked against the catalogue now, so a misspelt service stops the program
      // instead of being ignored later.
      if (!take_value() || !lirova::sample::catalogue(value)) {
        return usage_error("--dead-service needs one of netease, qq, kugou, kuwo, xiami, baidu");
      }
      options.dead_services.push_back(value);
    } else {
      return usage_error("unknown option " + arg);
    }
  }

  httplib::Server server;
  // Binding comes before the routes are installed and the port is printed, because with port 0 the
  // real number is known only once the system has picked one. bind_to_any_port reports failure as
  // a negative port, bind_to_port as false.
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
    if (port < 0) {
      std::fprintf(stderr, "lirova-sample-aggregator: cannot listen on %s\n", options.host.c_str());
      return 1;
    }
  } else if (!server.bind_to_port(options.host, port)) {
    std::fprintf(stderr, "lirova-sample-aggregator: cannot listen on %s port %d\n", options.host.c_str(), port);
    return 1;
  }
  lirova::sample::install_routes(server, options, port);

  std::printf("port %d\n", port);
  // Standard output is usually fully buffered when it goes to a pipe, and the next call blocks
  // while the server runs. Without the flush, a program that started this one could wait for the
  // port line in vain.
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
