// A local program that holds Lirova's single-instance socket but never takes
// a connection: it listens with a queue of one, fills the queue itself, says
// "ready" and waits to be killed.
//   instance_squatter <socket path>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof(address.sun_path) - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, 0) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  for (;;) {
    const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(queued, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) break;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::pause();
}
