#pragma once
// The launch window: a modal chooser of three tiles (import and convert, edit, devices).

#include <QDialog>

namespace qb::shell {

class LaunchWindowController : public QDialog {
  Q_OBJECT
 public:
  static LaunchWindowController& sharedInstance();
  // Runs the window modally and answers the tag of the tile pressed.
  int runModal();

 private:
  LaunchWindowController();
};

}  // namespace qb::shell
