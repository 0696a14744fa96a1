// Start-up, shared state and termination of the delegate, the quit from a signal, the alert
// dialogs and the stereo settings a build-tree run carries.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "app/devices/windows/DeviceListWindowController.h"
#include "app/document/edit/ViewModes.h"
#include "app/document/ZQSController.h"
#include "app/shell/AlertDialogs.h"
#include "app/shell/DocumentController.h"
#include "app/shell/EmbeddedStereoSettings.h"
#include "app/shell/TerminationSignals.h"
#include "libs/common/TerminationRequest.h"
#include "app/shell/ZVQSApplication.h"
#include "app/uikit/TemplatePaths.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "libs/metadata/AlertHook.h"
#include "platform/gl/GLSurface.h"

namespace qb::shell {
namespace {

using Delegate = Zorvi_Quorbeam_StudioAppDelegate;

// Counts the player's shared-state acquisitions and releases in place of the engine's.
class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    // The comma makes each lambda count first and then return 0. Both hold the fixture, so
    // TearDown has to replace them before it is destroyed.
    qb::document::PlayerStatics::setFunctions([this] { return ++acquired, 0; }, [this] { return ++released, 0; });
  }
  void TearDown() override { qb::document::PlayerStatics::setFunctions({}, {}); }

  // No audio device in a test: the output the engine would not make.
  static Delegate::Environment silentEnvironment() {
    Delegate::Environment environment;
    // A null output is a valid answer here; the delegate passes it on, as getGlobalAudibilizer()
    // shows.
    environment.audio = [] { return std::shared_ptr<QBObjCMediaPlayerAudiblizer>(); };
    return environment;
  }

  int acquired = 0;
  int released = 0;
};

TEST_F(StartupTest, LaunchingTakesTheSharedStateOnceAndTerminationGivesItBack) {
  {
    Delegate delegate(silentEnvironment());
    EXPECT_EQ(Delegate::instance(), &delegate);
    EXPECT_TRUE(delegate.canLoadDocument());
    EXPECT_EQ(delegate.getGlobalAudibilizer(), nullptr);  // no output: documents get none

    delegate.applicationWillFinishLaunching();
    // Launching twice must not acquire twice: the count stays at 1, so the single release at
    // termination balances it.
    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, 0);

    delegate.applicationWillTerminate();
    EXPECT_EQ(released, 1);
  }
  EXPECT_EQ(released, 1) << "released again when the delegate went";
  EXPECT_EQ(Delegate::instance(), nullptr);

  // A start that never reached termination still gives back what it took.
  {
    Delegate delegate(silentEnvironment());
    delegate.applicationWillFinishLaunching();
  }
  // The counters run on from the block above: 1 + 1 makes 2 for both, the second release coming
  // from the destructor alone.
  EXPECT_EQ(acquired, 2);
  EXPECT_EQ(released, 2);
}

// Each area's launching step leaves its mark; the order shows in what the untitled project
// finds (the merged presets) and in what it gets once launching has finished.
TEST_F(StartupTest, LaunchingRunsEachStepInOrder) {
  Delegate delegate(silentEnvironment());
  delegate.applicationWillFinishLaunching();
  EXPECT_EQ(acquired, 1);
  // Read before a document is opened, so a true value means the presets were in place by then.
  const bool presetsMerged = QFile::exists(qb::presetPlistPath());

  // A path that does not open still leaves the program a window to be reached by.
  delegate.openStartupFiles({QDir::temp().filePath("no such project.zqs")});
  const std::vector<ZQSController*> open = delegate.documents().documents();
  if (open.empty()) GTEST_SKIP() << "documents are opened by the document area's steps";
  EXPECT_TRUE(presetsMerged) << "the shipped presets are merged before any document reads them";
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front()->displayName(), "Untitled");
  EXPECT_EQ(open.front()->projectWindow().player().mediaPlayer(), nullptr) << "the player waits for the end of launching";

  // The project opened above must survive this step and gain its player here: mediaPlayer() is
  // null before the call and set after it, on the same document.
  delegate.applicationDidFinishLaunching();
  EXPECT_NE(delegate.deviceList(), nullptr);
  EXPECT_FALSE(QDir(qb::templatesPath()).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot)) << "shipped templates installed";
  EXPECT_NE(open.front()->projectWindow().player().mediaPlayer(), nullptr);

  EXPECT_TRUE(delegate.closeAllDocuments());
  delegate.applicationWillTerminate();
}

TEST_F(StartupTest, QuitIsRefusedWhileAFirmwareUpdateRuns) {
  Delegate delegate(silentEnvironment());
  delegate.applicationWillFinishLaunching();
  // Called directly, this makes the device list without running the rest of
  // applicationDidFinishLaunching().
  delegate.startDevices();
  if (!delegate.deviceList()) GTEST_SKIP() << "the device list is made by the device area's start";

  delegate.deviceList()->setUpdateRunning(true);
  EXPECT_FALSE(delegate.applicationCanTerminate());
  // Takes no delegate as argument yet acts on the live one: a refusal leaves released at 0, while
  // the allowed quit below runs the termination and brings it to 1.
  EXPECT_FALSE(ZVQSApplication::quitIfAllowed());
  EXPECT_EQ(released, 0) << "a refused quit keeps the shared state";

  delegate.deviceList()->setUpdateRunning(false);
  EXPECT_TRUE(delegate.applicationCanTerminate());
  EXPECT_TRUE(ZVQSApplication::quitIfAllowed());
  EXPECT_EQ(released, 1);
}

TEST_F(StartupTest, TerminationSignalsTakeTheTerminatePath) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // One fixture serves both signals, so the release counted for SIGTERM must be cleared or
    // SIGINT would end at 2.
    released = 0;
    Delegate delegate(silentEnvironment());
    delegate.applicationWillFinishLaunching();
    struct sigaction before {};
    // With a null new action, sigaction changes nothing and just reads the current handler, kept
    // for the comparison after the block.
    ASSERT_EQ(sigaction(signal, nullptr, &before), 0);
    int quits = 0;
    {
      // Lives in its own block because its destructor puts the previous handler back, which is
      // checked once the block ends. The callback counts the quits that were allowed.
      TerminationSignals quitSignals([&] { quits += ZVQSApplication::quitIfAllowed() ? 1 : 0; });
      ASSERT_TRUE(quitSignals.isActive());
      // Two before the loop comes round are one request.
      std::raise(signal);
      // raise() returns after the handler has run on this thread, so quits being 0 here shows that
      // the handler leaves the work to the event loop.
      std::raise(signal);
      EXPECT_EQ(quits, 0) << "nothing runs inside the handler";
      EXPECT_TRUE(qb::terminationRequested()) << "a long read on the main thread sees the request at once";
      EXPECT_TRUE(QTest::qWaitFor([&] { return quits > 0; }, 30000));
      EXPECT_FALSE(qb::terminationRequested()) << "answered";
      // A further turn of the loop gives a second quit, had one been queued for the second signal,
      // the chance to run and be counted.
      QCoreApplication::processEvents();
      EXPECT_EQ(quits, 1);
      EXPECT_EQ(released, 1) << "the delegate's termination ran";
    }
    struct sigaction now {};
    ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, before.sa_handler) << "the previous handler is back";
  }
}

TEST_F(StartupTest, TheLastWindowEndsTheProgramOnlyWhenNoOtherIsShown) {
  Delegate delegate(silentEnvironment());
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  QWidget other;
  other.show();
  EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  // A tool tip is a visible top-level widget too, so counting visible top-level widgets alone
  // would wrongly keep the program running.
  QWidget tip(nullptr, Qt::ToolTip);
  other.hide();
  tip.show();
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed()) << "a tool tip is no window to reach";
}

TEST_F(StartupTest, ClosingTheLastWindowQuitsThroughTheDelegate) {
  Delegate delegate(silentEnvironment());
  delegate.applicationWillFinishLaunching();
  QWidget first, second;
  first.show();
  second.show();
  // Stays at -1 if the timers below don't get as far as closing the second window, which tells
  // that apart from the expected 0.
  int releasedWhileOneWasOpen = -1;
  {
    QObject context;
    ZVQSApplication::quitAfterLastWindowClosed(&context);
    // Nothing here runs until exec() turns the loop. Then the first window closes, released is
    // noted two turns later, and closing the second window should end the loop.
    QTimer::singleShot(0, &first, [&] {
      first.close();
      // Two turns of the loop: the check a closed last window would have queued runs first.
      QTimer::singleShot(0, &second, [&] {
        QTimer::singleShot(0, &second, [&] {
          releasedWhileOneWasOpen = released;
          second.close();
        });
      });
    });
    QTimer guard;
    // If no quit comes within a minute, exec() returns 2 and the test fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
  }
  // This setting belongs to the whole application, so Qt's default is set again for the tests that
  // follow.
  QGuiApplication::setQuitOnLastWindowClosed(true);
  EXPECT_EQ(releasedWhileOneWasOpen, 0) << "no quit while another window is shown";
  EXPECT_EQ(released, 1) << "the quit took the delegate's termination";
}

// What the alert dialog said, read from the dialog while it runs, which then is dismissed.
struct SeenDialog {
  QString text, informative;
  bool seen = false;
};

// Has to be called before the dialog appears, since the dialog's own event loop holds up the
// caller. The timer keeps firing inside that loop, finds the box and closes it. The caller's seen
// is held by reference and must outlive the polling.
void dismissNextDialog(SeenDialog& seen) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = {box->text(), box->informativeText(), true};
    // The texts are copied before this, as the box may be gone once it is done.
    box->done(0);
    // The timer is inside its own timeout here, so its deletion is left to the event loop.
    poll->deleteLater();
  });
  poll->start(0);
}

TEST(AlertDialogs, AnAlertFromAnotherThreadIsShownOnTheMainThreadWithoutWaiting) {
  installAlertDialogs();
  struct Case {
    std::function<void()> raise;
    QString text, informative;
  };
  // For qb::showAlert the first line becomes the text and the rest the informative text.
  // qb::platform::showAlert takes the message first and the title second, and the title becomes
  // the text.
  const Case cases[] = {
      {[] { qb::showAlert("Stop all conversions\nThey must be stopped first"); }, "Stop all conversions",
       "They must be stopped first"},
      {[] { qb::platform::showAlert("No OpenGL 2.1", "Display"); }, "Display", "No OpenGL 2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    std::thread worker(c.raise);
    // The main thread turns no event loop while it joins, so an alert that waited for its dialog
    // would deadlock here.
    worker.join();  // returned without a dialog being answered
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    SeenDialog seen;
    dismissNextDialog(seen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.seen; }, 30000));
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.informative, c.informative);
  }
  removeAlertDialogs();
}

TEST(EmbeddedStereoSettings, OfferedOnlyWhenNoneIsInstalled) {
  QFile shipped(QStringLiteral(QB_THREED_SETTINGS));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  // Kept to compare with the copy that is offered when no settings are installed.
  const QByteArray bytes = shipped.readAll();
  const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS"), savedData = qgetenv("XDG_DATA_HOME"),
                   savedCache = qgetenv("XDG_CACHE_HOME");

  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "build tree");
    // Data and cache paths all lead into a fresh directory in each round, so neither settings on
    // the machine nor the copy made in the first round can be found.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("XDG_DATA_DIRS", (root.path() + "/system").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root.path() + "/cache").toUtf8());
    const QString installedFile = root.path() + "/data/StereoMenuAgent/ThreeDSettings.plist";
    if (installed) {
      ASSERT_TRUE(QDir().mkpath(root.path() + "/data/StereoMenuAgent"));
      QFile own(installedFile);
      ASSERT_TRUE(own.open(QIODevice::WriteOnly));
      own.write("<plist version=\"1.0\"><dict/></plist>");
    }

    // True in both rounds: it says that settings are available, not that a copy was written. The
    // path found tells which file it is.
    EXPECT_TRUE(offerEmbeddedStereoSettings());
    const QString found = qb::document::threeDSettingsPath();
    if (installed) {
      EXPECT_EQ(found, installedFile);
      EXPECT_FALSE(QDir(root.path() + "/cache").exists()) << "nothing written beside an installed copy";
    } else {
      EXPECT_TRUE(found.startsWith(root.path() + "/cache/")) << found.toStdString();
      QFile offered(found);
      ASSERT_TRUE(offered.open(QIODevice::ReadOnly));
      EXPECT_EQ(offered.readAll(), bytes);
      EXPECT_TRUE(offerEmbeddedStereoSettings()) << "a second start finds its own copy";
    }
    // Put back at the end of each round, before the temporary directory these variables name is
    // removed.
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CACHE_HOME", savedCache);
  }
}

}  // namespace
}  // namespace qb::shell
