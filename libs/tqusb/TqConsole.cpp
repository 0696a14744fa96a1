// The accessory's shell console for diagnostics: typed bytes go out as shell commands and the
// accessory's output is printed.
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "libs/tqusb/TqState.h"
#include "libs/tqusb/tqusb.h"

using namespace tqusb::detail;

namespace {

constexpr int kReconnectAttempts = 100;  // 100 ms apart

// Raw input on standard input for the console's life; nothing when it is not a terminal.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag |= IGNBRK;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

int tqusb_cli(tqusb_ctx* ctx, int fd) {
  Guard g(lock());
  if (!ctx) return 0;
  RawTerminal terminal;
  const std::string identifier = ctx->identifier;
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 30000};
    const int ready = select(fd + 1, &set, nullptr, nullptr, &tv);
    if (ready < 0) {
      std::printf("select() error\n");
      break;
    }
    char in[TQ_SHELL_MAX];
    int n = 0;
    if (ready > 0) {
      n = static_cast<int>(read(fd, in, sizeof in));
      if (n <= 0) break;  // end of input ends the console too
      if (std::memchr(in, 0x03, n)) break;
    }
    uint8_t out[TQ_SHELL_MAX];
    int outLength = 0;
    if (tq_shell_cmd(&ctx->link, in, n, out, sizeof out, &outLength) == 0) {
      std::fwrite(out, 1, outLength, stdout);
    } else {
      int mode = 0;
      if (ctx->link.conn && tq_getrunmode(&ctx->link, &mode, 0) >= 0 && mode == 1)
        tq_exec(&ctx->link, 0);
      tqusb_disconnect_tq(ctx);
      int attempt = 0;
      while (tqusb_connect_tq(ctx, identifier.c_str()) != 0 && ++attempt < kReconnectAttempts)
        sleepUs(100000);
      if (attempt >= kReconnectAttempts) break;
    }
    std::fwrite(in, 1, n, stdout);
    std::fflush(stdout);
  }
  return 0;
}
