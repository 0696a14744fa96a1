// The program's delegate over an empty home of its own, as a new user starts it: its alerts
// collected, no player behind its documents, the import tutorial seen, no project remembered.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/document/ZQSController.h"
#include "app/shell/DocumentController.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "libs/metadata/AlertHook.h"

namespace qb::shell::testing {

class DelegateFixture : public ::testing::Test {
 public:
  using Delegate = Zorvi_Quorbeam_StudioAppDelegate;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home().toUtf8());
    ASSERT_TRUE(QDir().mkpath(home() + "/Documents"));
    qb::document::PlayerStatics::setFunctions([] { return 0; }, [] { return 0; });
    qb::setAlertHook([this](const std::string& text) { alerts.push_back(text); });
    QSettings settings;
    settings.setValue(ZQSController::kSeenImportTutorialKey, true);
    settings.remove(ZQSController::kLastProjectKey);
    settings.remove(ZQSController::kLastProjectDirectoryKey);
    delegate = std::make_unique<Delegate>(Delegate::Environment{});
  }

  void TearDown() override {
    delegate.reset();
    settle();
    qb::shell::setOpenPanel({});
    qb::shell::setSaveAsPanel({});
    qb::setAlertHook({});
    qb::document::PlayerStatics::setFunctions({}, {});
    QSettings().remove(ZQSController::kLastProjectKey);
    qputenv("HOME", savedHome_);
  }

  // Lets closed documents go: they are deleted later, from the event loop.
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString home() const { return root.path() + "/home"; }
  std::vector<ZQSController*> documents() const { return delegate->documents().documents(); }

  QTemporaryDir root;
  std::vector<std::string> alerts;
  std::unique_ptr<Delegate> delegate;

 private:
  QByteArray savedHome_;
};

}  // namespace qb::shell::testing
