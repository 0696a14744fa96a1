#pragma once
// The preferences window: a handful of application settings, kept until OK.

#include <QDialog>

namespace qb::shell {

class ZVQSPreferencesController : public QDialog {
  Q_OBJECT
 public:
  // Made on first use, after writing the defaults that are missing; the same one afterwards.
  static ZVQSPreferencesController& sharedInstance();
  // Runs the window modally: 1 (OK) keeps the changes, anything else reverts them.
  int runModal();

 private:
  ZVQSPreferencesController();
};

}  // namespace qb::shell
