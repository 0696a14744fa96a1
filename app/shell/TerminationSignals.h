#pragma once
// SIGTERM and SIGINT as a call on the main thread: the handler only writes a byte to a pipe,
// and a socket notifier on the main thread's event loop reads it and makes the call. One
// instance at a time; the previous handlers come back when it goes.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace qb::shell {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the pipe or a handler could not be set up (the signals then keep their default).
  bool isActive() const { return active_; }

 private:
  void drain();

  std::function<void()> onSignal_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
  bool active_ = false;
};

}  // namespace qb::shell
