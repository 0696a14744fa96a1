// For the device windows' tests: answers every modal dialog with `code` instead of running
// it, recording the class of each dialog shown.
#pragma once

#include <QDialog>
#include <QString>
#include <algorithm>
#include <vector>

#include "app/devices/windows/FirmwareDialogs.h"

namespace qb::devices::test {

struct ScriptedRunner {
  int code = kOKTag;
  std::vector<QString> shown;
  explicit ScriptedRunner(int answer = kOKTag) : code(answer) {
    setDeviceDialogRunner([this](QDialog& d) {
      shown.push_back(QString::fromLatin1(d.metaObject()->className()));
      return code;
    });
  }
  ~ScriptedRunner() { setDeviceDialogRunner({}); }
  ScriptedRunner(const ScriptedRunner&) = delete;
  ScriptedRunner& operator=(const ScriptedRunner&) = delete;
  int count(const char* className) const {
    return static_cast<int>(
        std::count(shown.begin(), shown.end(), QString::fromLatin1(className)));
  }
};

}  // namespace qb::devices::test
