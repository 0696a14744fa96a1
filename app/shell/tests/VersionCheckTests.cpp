// The version check: the version document, the dialog that offers an update, and the
// delegate's two requests against a loopback server.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/devices/testing/TestHttpServer.h"
#include "app/shell/AutoUpdateWindowController.h"
#include "app/shell/VersionDocument.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/CodecPreferences.h"

namespace qb::shell {
namespace {

using qb::devices::test::HttpResponse;
using qb::devices::test::TestHttpServer;

// The check's limit where an answer is meant to be too slow. The test's server answers on the
// main thread, and under ThreadSanitizer even a prompt answer can take seconds to get through.
#if defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kSlowAnswerLimit{10000};
#else
constexpr std::chrono::milliseconds kSlowAnswerLimit{500};
#endif

// The values are inserted unescaped, so markup in an argument becomes part of the document. The
// "\\n" in the news is a backslash followed by the letter n, as the document carries it; the
// dialog turns it into a line break.
QByteArray versionXml(const QByteArray& newest, const QByteArray& news = "Faster export.\\nNew titles.",
                      const QByteArray& download = "https://example.test/get") {
  return "<?xml version=\"1.0\"?><Updates><Versions><ZorviStudio3>" + newest +
         "</ZorviStudio3></Versions><News><ZorviStudio3>" + news +
         "</ZorviStudio3></News><DownloadFiles><ZorviStudio3>" + download +
         "</ZorviStudio3></DownloadFiles></Updates>";
}

TEST(VersionDocumentTest, NeedUpdateComparesPackedVersions) {
  const struct {
    const char* name;
    QByteArray xml;
    QString installed;
    bool needUpdate;
  } cases[] = {
      {"newer", versionXml("2.1.0.5"), "2.1.0.4", true},
      {"equal", versionXml("2.1.0.4"), "2.1.0.4", false},
      {"older", versionXml("2.0.9.9"), "2.1.0.4", false},
      {"no Versions", "<Updates><News><ZorviStudio3>x</ZorviStudio3></News></Updates>", "1.0.0.0", false},
      {"no child", "<Updates><Versions><Other>9.0.0.0</Other></Versions></Updates>", "1.0.0.0", false},
      {"newest of 3 parts packs to 0", versionXml("9.0.0"), "1.0.0.0", false},
      {"newest of 5 parts packs to 0", versionXml("9.0.0.0.1"), "1.0.0.0", false},
      {"installed of 3 parts packs to 0", versionXml("0.0.0.1"), "2.0.0", true},
      // Only the first container at any depth and its first child count.
      {"first match", "<a><b><Versions><ZorviStudio3>3.0.0.0</ZorviStudio3><ZorviStudio3>1.0.0.0</ZorviStudio3>"
                      "</Versions></b><Versions><ZorviStudio3>1.0.0.0</ZorviStudio3></Versions></a>",
       "2.0.0.0", true},
  };
  for (const auto& c : cases) {
    const auto document = VersionDocument::parse(c.xml);
    // A document without the wanted entry still has to parse; it then says that no update is
    // needed. A null document is kept for input without any element.
    ASSERT_TRUE(document) << c.name;
    EXPECT_EQ(document->needUpdate(c.installed), c.needUpdate) << c.name;
  }
}

TEST(VersionDocumentTest, ReadsTheThreeEntriesAndRepairsMalformedXml) {
  const auto document = VersionDocument::parse(versionXml("2.1.0.5", "A.\\nB.", "https://example.test/x"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->newestVersion(), QString("2.1.0.5"));
  // The news comes back as written, with the backslash and the letter n still in it.
  EXPECT_EQ(document->news(), QString("A.\\nB."));
  EXPECT_EQ(document->downloadAddress(), QString("https://example.test/x"));

  // Broken markup is read as far as it goes: a root never closed, a mismatched end tag.
  const struct {
    const char* xml;
    const char* newest;
    const char* news;
  } broken[] = {
      {"<Updates><Versions><ZorviStudio3>9.0.0.0</Versions>", "9.0.0.0", nullptr},
      {"<Updates><Versions><ZorviStudio3>9.0.0.0</ZorviStudio3></Versions><News><ZorviStudio3>Now"
       "</ZorviStudio3></News>", "9.0.0.0", "Now"},
      {"<Versions><ZorviStudio3>9.1.0.0</Versions", "9.1.0.0", nullptr},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.xml);
    const auto repaired = VersionDocument::parse(b.xml);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->newestVersion(), QString(b.newest));
    // A missing entry is nullopt, which is different from an entry that is present but empty.
    EXPECT_EQ(repaired->news(), b.news ? std::optional<QString>(b.news) : std::nullopt);
    EXPECT_TRUE(repaired->needUpdate("2.0.0.0"));
  }
  for (const char* none : {"", "not markup at all", "<?xml version=\"1.0\"?>"})
    EXPECT_FALSE(VersionDocument::parse(none)) << none;
}

TEST(VersionDocumentTest, InstalledVersionStopsAtTheFirstDash) {
  // The application version belongs to the whole process, so it is put back at the end for the
  // tests that follow.
  const QString saved = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("2.0.3.100-beta-2");
  EXPECT_EQ(installedApplicationVersion(), "2.0.3.100");
  QCoreApplication::setApplicationVersion("");
  // An empty version becomes four zeros, which still has the four parts the comparison needs.
  EXPECT_EQ(installedApplicationVersion(), "0.0.0.0");
  QCoreApplication::setApplicationVersion(saved);
}

// The dialog, its modal run answered by the test, and the addresses it opens.
class AutoUpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVersion_ = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("2.0.3.100-beta");
    // The dialog is a member and was built before this function ran, so it has to take up the
    // version that was just set.
    dialog.setAppVersion();
    // The runner stands in for the modal run, which would otherwise wait for a user. It reads
    // `answer` when it is called, so a test can change the answer between runs.
    AutoUpdateWindowController::setModalRunner([this](AutoUpdateWindowController&) {
      ++runs;
      return answer;
    });
    AutoUpdateWindowController::setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
  }
  void TearDown() override {
    // Both hooks are static and hold a pointer to this fixture. They must be cleared before it is
    // destroyed, or a later dialog would call into a dead object.
    AutoUpdateWindowController::setModalRunner({});
    AutoUpdateWindowController::setUrlOpener({});
    QCoreApplication::setApplicationVersion(savedVersion_);
  }

  AutoUpdateWindowController dialog;
  int runs = 0;
  int answer = AutoUpdateWindowController::kOKTag;
  std::vector<QUrl> opened;

 private:
  QString savedVersion_;
};

TEST_F(AutoUpdateDialogTest, NewerVersionShowsNewsLineByLineAndOffersUpdate) {
  dialog.setVersions(VersionDocument::parse(versionXml("2.0.4.0", "Faster export.\\nNew titles.")));
  EXPECT_TRUE(dialog.needUpdate());
  EXPECT_EQ(styledText(dialog.installedField()).text, "2.0.3.100");
  EXPECT_EQ(styledText(dialog.availableField()).text, "2.0.4.0");
  // The two characters backslash and n become a real line break, and the last line gets one as
  // well, hence the trailing "\n".
  EXPECT_EQ(dialog.newsView()->toPlainText(), "Faster export.\nNew titles.\n");
  EXPECT_TRUE(dialog.newsView()->isReadOnly());
  // isHidden() is used and not isVisible(), because the dialog is never shown here and a child of
  // an unshown window is never visible.
  EXPECT_FALSE(dialog.newsView()->isHidden());
  EXPECT_FALSE(dialog.newsLabel()->isHidden());
  EXPECT_FALSE(dialog.updateButton()->isHidden());
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_TRUE(dialog.updateButton()->isDefault());
  EXPECT_FALSE(dialog.okButton()->isDefault());
}

TEST_F(AutoUpdateDialogTest, NothingOfferedForTheSameVersionOrNoDocument) {
  // The second element is a null pointer, which stands for a check that produced no document. It
  // must also empty the field of the available version.
  for (const auto& document : {VersionDocument::parse(versionXml("2.0.3.100")), std::shared_ptr<const VersionDocument>()}) {
    dialog.setVersions(VersionDocument::parse(versionXml("9.0.0.0")));  // a previous offer is cleared
    dialog.setVersions(document);
    EXPECT_FALSE(dialog.needUpdate());
    EXPECT_EQ(styledText(dialog.availableField()).text, document ? "2.0.3.100" : "");
    EXPECT_TRUE(dialog.updateButton()->isHidden());
    EXPECT_TRUE(dialog.newsView()->isHidden());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_FALSE(dialog.updateButton()->isDefault());
  }
}

TEST_F(AutoUpdateDialogTest, UpdateOpensOnlyWebAddresses) {
  const struct {
    const char* name;
    QByteArray xml;
    int answer;
    QString opened;  // empty: nothing opened
  } cases[] = {
      {"update", versionXml("3.0.0.0", "n", "https://example.test/get"), 1, "https://example.test/get"},
      {"http", versionXml("3.0.0.0", "n", " http://example.test/get "), 1, "http://example.test/get"},
      {"ok", versionXml("3.0.0.0", "n", "https://example.test/get"), 0, ""},
      {"file address", versionXml("3.0.0.0", "n", "file:///etc/passwd"), 1, ""},
      {"command", versionXml("3.0.0.0", "n", "x-terminal:rm -rf"), 1, ""},
      {"no DownloadFiles", "<u><Versions><ZorviStudio3>3.0.0.0</ZorviStudio3></Versions></u>", 1, ""},
  };
  // An address is opened only when the answer is 1 and its scheme is http or https. The spaces
  // around the second address are dropped before it is opened. With the answer 0 nothing opens,
  // though the address is good.
  for (const auto& c : cases) {
    opened.clear();
    answer = c.answer;
    dialog.setVersions(VersionDocument::parse(c.xml));
    EXPECT_EQ(dialog.runModal(), c.answer) << c.name;
    if (c.opened.isEmpty()) {
      EXPECT_TRUE(opened.empty()) << c.name;
    } else {
      ASSERT_EQ(opened.size(), 1u) << c.name;
      EXPECT_EQ(opened[0], QUrl(c.opened)) << c.name;
    }
  }
}

// The delegate against a loopback server, with a home folder, settings and codec domain of
// the test's own.
class VersionCheckTest : public ::testing::Test {
 protected:
  static constexpr const char* kVersionPath = "/Mac/ZVQSMacVersion.xml";
  static constexpr const char* kCataloguePath = "/Firmware/firmware.xml";
  static inline const QByteArray kCatalogue =
      "<Catalogue><CameraDescriptions><CameraDescription><CameraType>WiFiTessel</CameraType>"
      "<FirmwareVersion>1.4.2</FirmwareVersion><FirmwareURL>https://example.test/tq.bin</FirmwareURL>"
      "</CameraDescription></CameraDescriptions></Catalogue>";

  void SetUp() override {
    // HOME is redirected because the check looks there for the debug file; a file in the real home
    // folder would change the results. The old value is restored in TearDown().
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home_.path.string()));
    savedVersion_ = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("2.0.3.100-beta");
    // This dialog is shared by the whole process and may still hold the version of an earlier
    // test.
    AutoUpdateWindowController::sharedInstance().setAppVersion();
    AutoUpdateWindowController::setModalRunner([this](AutoUpdateWindowController&) {
      ++dialogs;
      return AutoUpdateWindowController::kOKTag;
    });
    // Settings and the host preference outlast a test, so both are cleared before and after each
    // one.
    QSettings().remove(kKey);
    setHost(std::nullopt);
    server.route(kCataloguePath, HttpResponse{200, kCatalogue});
  }
  void TearDown() override {
    AutoUpdateWindowController::setModalRunner({});
    QSettings().remove(kKey);
    setHost(std::nullopt);
    QCoreApplication::setApplicationVersion(savedVersion_);
    qputenv("HOME", savedHome_);
  }

  static void setHost(const std::optional<QString>& host) {
    std::error_code ec;
    platform::PreferenceDomain domain{std::string(CodecPreferences::kDomain)};
    // An empty Value stands for "no host"; with it the check asks no server for a version. ASSERT
    // leaves just this helper on failure, so the calling test goes on.
    ASSERT_TRUE(domain.setValue("VersionCheckServer", host ? Value(host->toStdString()) : Value(), ec))
        << ec.message();
  }
  void writeDebugFile(const QString& address) {
    QFile file(QDir(QString::fromStdString(home_.path.string())).filePath("com.zorvi.debugxml.text"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file ends in a newline, which the reader has to strip, or the address would not match
    // the route.
    file.write(address.toLatin1() + "\n");
  }

  // A fresh launch's state with the host answering `version`; the count of requests so far.
  qsizetype serveVersion(const HttpResponse& version) {
    // A completed check stores the catalogue's address, so it is removed to make each case start
    // like a first launch.
    QSettings().remove(kKey);
    dialogs = 0;
    catalogues.clear();
    server.route(kVersionPath, version);
    setHost(server.url(""));
    // The server keeps its log through all cases of a test. With this count a case can look at
    // requests().mid(before) and see its own requests alone.
    return server.requests().size();
  }

  // Runs the whole check and waits for its end.
  void runCheck(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    Zorvi_Quorbeam_StudioAppDelegate::Environment environment;
    // A new delegate stands for a new launch, since one delegate runs the check a single time.
    delegate = std::make_unique<Zorvi_Quorbeam_StudioAppDelegate>(std::move(environment));
    delegate->setVersionCheckTimeout(timeout);
    QObject::connect(delegate.get(), &Zorvi_Quorbeam_StudioAppDelegate::firmwareCatalogueReceived,
                     [this](const devices::FirmwareCatalogue& c) { catalogues.push_back(c); });
    // The spy and the connection are made before the start, so a check that ends at once is still
    // counted.
    QSignalSpy finished(delegate.get(), &Zorvi_Quorbeam_StudioAppDelegate::versionCheckFinished);
    delegate->startVersionCheck();
    // The count is looked at first because wait() waits for a further signal. If the check had
    // already finished, it would sit out the full 120 seconds and fail.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(120000));
    delegate->startVersionCheck();  // once per launch
    // Pending events are delivered so that a second run, if the repeated call had started one,
    // gets the chance to show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
  }

  static inline const QString kKey = QStringLiteral("com.zorvi.firmwareVersionXML");
  TestHttpServer server;
  // Declared after the server and so destroyed before it: the delegate is gone by the time the
  // server it talks to closes.
  std::unique_ptr<Zorvi_Quorbeam_StudioAppDelegate> delegate;
  int dialogs = 0;
  std::vector<devices::FirmwareCatalogue> catalogues;

 private:
  test::TempDir home_{"shell_home"};
  QByteArray savedHome_;
  QString savedVersion_;
};

TEST_F(VersionCheckTest, AnswerDecidesTheDialogThenTheCatalogueIsFetchedAndStored) {
  const struct {
    const char* name;
    HttpResponse version;
    int dialogs;
  } cases[] = {
      {"newer", HttpResponse{200, versionXml("2.0.4.0")}, 1},
      {"equal", HttpResponse{200, versionXml("2.0.3.100")}, 0},
      {"malformed, repaired", HttpResponse{200, "<Versions><ZorviStudio3>9.0.0.0</Versions"}, 1},
      {"no markup", HttpResponse{200, "9.0.0.0"}, 0},
      {"no length", HttpResponse{200, versionXml("2.0.4.0"), -1, false, {}, true}, 1},
      {"redirect on the host", HttpResponse{302, {}, -1, false, "/Mac/moved.xml"}, 1},
  };
  server.route("/Mac/moved.xml", HttpResponse{200, versionXml("3.0.0.0")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = serveVersion(c.version);
    runCheck();
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(delegate->applicationIsUpToDate(), c.dialogs == 0);
    // The catalogue arrives in every case, even for "no markup", where the answer holds no
    // document. A delivered answer is enough for the second request; its content decides about the
    // dialog alone.
    ASSERT_EQ(catalogues.size(), 1u);
    ASSERT_TRUE(catalogues[0].tessel);
    EXPECT_EQ(catalogues[0].tessel->value("FirmwareURL").toString(), "https://example.test/tq.bin");
    // Only the last request is compared because the redirect case makes one more than the others.
    // It also fixes the order: version first, catalogue after it.
    EXPECT_EQ(server.requests().mid(before).back(), kCataloguePath);
    EXPECT_EQ(QSettings().value(kKey).toString(), server.url(kCataloguePath));
  }
}

TEST_F(VersionCheckTest, FailedVersionAnswerIsSilentAndFetchesNoCatalogue) {
  const struct {
    const char* name;
    HttpResponse version;
  } cases[] = {
      {"slow", HttpResponse{200, versionXml("9.0.0.0"), -1, true}},
      {"over 1 MiB", HttpResponse{200, versionXml("9.0.0.0") + QByteArray((1 << 20) + 1, ' ')}},
      {"over 1 MiB, no length", HttpResponse{200, versionXml("9.0.0.0") + QByteArray(3 << 20, ' '), -1, false, {}, true}},
      {"redirect to a file", HttpResponse{302, {}, -1, false, "file:///etc/passwd"}},
      {"redirect to another scheme", HttpResponse{302, {}, -1, false, "ftp://127.0.0.1/x.xml"}},
      {"not found", HttpResponse{404, versionXml("9.0.0.0")}},
      {"cut short", HttpResponse{200, versionXml("9.0.0.0"), 4096}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = serveVersion(c.version);
    runCheck(kSlowAnswerLimit);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(delegate->applicationIsUpToDate());
    EXPECT_TRUE(catalogues.empty());
    // Exactly one request: the refused redirects are not followed, and the catalogue is not asked
    // for after a failed version answer.
    EXPECT_EQ(server.requests().mid(before), QList<QByteArray>{kVersionPath});
    EXPECT_FALSE(QSettings().contains(kKey));
  }
}

TEST_F(VersionCheckTest, WithoutHostOnlyAnAddressSetByHandIsFetched) {
  // With neither host nor stored address the check still has to report its end, or runCheck()
  // would fail on its wait.
  runCheck();
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_FALSE(QSettings().contains(kKey));

  server.route("/stored.xml", HttpResponse{200, kCatalogue});
  QSettings().setValue(kKey, server.url("/stored.xml"));
  runCheck();
  EXPECT_EQ(server.requests(), QList<QByteArray>{"/stored.xml"});
  EXPECT_EQ(catalogues.size(), 1u);

  // The debug file wins for this launch and leaves the stored address as it was.
  server.route("/debug.xml", HttpResponse{200, kCatalogue});
  writeDebugFile(server.url("/debug.xml"));
  runCheck();
  // The log still holds the request of the run before. Its one new entry shows that the debug
  // address was asked instead of the stored one and not in addition to it.
  EXPECT_EQ(server.requests(), (QList<QByteArray>{"/stored.xml", "/debug.xml"}));
  EXPECT_EQ(catalogues.size(), 2u);
  EXPECT_EQ(QSettings().value(kKey).toString(), server.url("/stored.xml"));
  EXPECT_EQ(dialogs, 0);
}

TEST_F(VersionCheckTest, HostOrCatalogueAddressThatIsNoWebAddressIsNotAsked) {
  setHost(QString("file:///tmp"));
  runCheck();
  // The host from above is still set, so this run has two unusable addresses, and neither may lead
  // to a request or a catalogue.
  QSettings().setValue(kKey, "file:///etc/passwd");
  runCheck();
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_TRUE(catalogues.empty());
}

TEST_F(VersionCheckTest, OversizedCatalogueIsNotHandedOn) {
  server.route(kVersionPath, HttpResponse{200, versionXml("2.0.3.100")});
  // The catalogue is well formed and is followed by 2 << 20 spaces, 2097152 bytes, sent without a
  // length. The limit must therefore act on what arrives and cannot rely on a header.
  server.route(kCataloguePath, HttpResponse{200, kCatalogue + QByteArray(2 << 20, ' '), -1, false, {}, true});
  setHost(server.url(""));
  runCheck();
  // Both requests were made, so the missing catalogue is due to its size and not to a check that
  // stopped early.
  EXPECT_EQ(server.requests(), (QList<QByteArray>{kVersionPath, kCataloguePath}));
  EXPECT_TRUE(catalogues.empty());
}

}  // namespace
}  // namespace qb::shell
