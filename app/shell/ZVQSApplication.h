#pragma once
// The program's application object. A quit asks the delegate first: it is refused, silently,
// while a firmware update runs.

#include <QApplication>

namespace qb::shell {

class ZVQSApplication : public QApplication {
  Q_OBJECT
 public:
  ZVQSApplication(int& argc, char** argv);

  // Asks the delegate `applicationCanTerminate`; quits when it agrees (or there is none).
  void terminate(QObject* sender);
  // Runs the preferences window modally.
  void orderFrontPreferencePanel(QObject* sender);

  // The quit itself, for whichever application object runs: the delegate's consent, every
  // document asked whether it may close and only then all closed (one that refuses, or a
  // question cancelled, keeps every window), the delegate's last words, open modal dialogs
  // dismissed, then the event loop ends with status 0. False when the quit was refused.
  static bool quitIfAllowed();
  // From now on (while `context` lives) the last window closing quits through `quitIfAllowed`,
  // unless another window of the program is shown by the time the event loop comes round.
  // Qt's own quit on the last window is turned off: it would pass the delegate by.
  static void quitAfterLastWindowClosed(QObject* context);
};

}  // namespace qb::shell
