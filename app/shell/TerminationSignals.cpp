#include "app/shell/TerminationSignals.h"

#include "libs/common/TerminationRequest.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qb::shell {

namespace {

std::atomic<int> writeEnd{-1};

void onTerminationSignal(int) {
  // Only async-signal-safe calls here; errno belongs to the interrupted code.
  const int saved = errno;
  // Seen at once by a long read on the main thread, which then ends and lets the loop run.
  qb::requestTermination();
  const int fd = writeEnd.load(std::memory_order_relaxed);
  const char byte = 1;
  // A full pipe already holds a request; nothing else can be done here.
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (writeEnd.load() >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
  writeEnd.store(pipe_[1]);

  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  const bool term = ::sigaction(SIGTERM, &action, &previousTerm_) == 0;
  const bool interrupt = ::sigaction(SIGINT, &action, &previousInt_) == 0;
  active_ = term && interrupt;
}

TerminationSignals::~TerminationSignals() {
  if (pipe_[1] < 0) return;
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
  ::sigaction(SIGINT, &previousInt_, nullptr);
  writeEnd.store(-1);
  delete notifier_;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void TerminationSignals::drain() {
  // Several signals before the loop came round are one request.
  char bytes[64];
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  if (onSignal_) onSignal_();
  // Answered: a quit refused leaves later reads to run whole.
  qb::clearTerminationRequest();
}

}  // namespace qb::shell
