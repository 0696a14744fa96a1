// The disk-image download: whole images saved under their plain name and opened, answers that
// break off or fail leaving nothing behind (so a retry works), an existing image left as it
// was, lists that start nothing, and Cancel.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <sys/resource.h>
#include <csignal>

#include "SoftwareHostSetting.h"
#include "app/devices/testing/TestHttpServer.h"
#include "app/shell/ZV_Download_DMG_From_Plist.h"
#include "libs/common/ValuePlist.h"

using qb::devices::test::HttpResponse;
using qb::devices::test::TestHttpServer;
using qb::shell::ZV_Download_DMG_From_Plist;
using qb::shell::test::SoftwareHostSetting;

namespace {

// An image-sized body whose every byte depends on its place.
QByteArray imageBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 x = 2463534242u;
  for (qsizetype i = 0; i < size; ++i) {
    // Each shift works on the result of the one before, and a nonzero start never reaches zero, so
    // the stream does not die out. The fixed start gives the same bytes on every run, and a lost,
    // repeated or shifted block shows up as a mismatch.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    bytes[i] = char(x);
  }
  return bytes;
}

// Gives each test a temporary folder, a local HTTP server and a record of what was opened. A test
// sets routes on the server, writes a list into the resources folder, runs the download and then
// compares the Downloads folder, the opened addresses and the error text with what it expects.
class DiskImageDownload : public ::testing::Test {
 protected:
  // Only the resources folder is made. Downloads stays absent, so a download that succeeds has had
  // to create it.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(resources()));
  }

  QString resources() const { return dir.filePath("resources"); }
  QString downloads() const { return dir.filePath("Downloads"); }
  QString saved(const QString& name) const { return downloads() + "/" + name; }

  // Opening with WriteOnly empties an earlier list, so a test can call this again for each case. A
  // failed ASSERT here leaves only this helper; the calling test carries on.
  void writeList(const std::map<std::string, QString>& entries, const QString& name = "image.plist") {
    qb::Dictionary d;
    for (const auto& [key, value] : entries) d[key] = qb::Value(value.toStdString());
    const auto bytes = qb::valueToPlist(qb::Value(std::move(d)));
    ASSERT_TRUE(bytes);
    QFile file(resources() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes->data(), qsizetype(bytes->size()));
  }
  void writeList(const QString& address, const QString& image) {
    writeList({{"DownloadPath", address}, {"NameOfDMG", image}, {"VolumeName", "Tools"},
               {"PackageName", "Tools.pkg"}});
  }

  ZV_Download_DMG_From_Plist::Services services() {
    ZV_Download_DMG_From_Plist::Services s;
    s.resourceFolder = resources();
    s.downloadsFolder = downloads();
    // Stands in for opening the image on the desktop: the address is recorded and success
    // reported.
    s.open = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    return s;
  }

  // Runs one download to its end: the result the caller was told, none when it did not start.
  std::optional<bool> download(const QString& list = "image.plist") {
    ZV_Download_DMG_From_Plist d(services());
    std::optional<bool> told;
    int tellings = 0;
    // A refused start returns no value, which keeps "never started" apart from false, "started and
    // failed". Tests rely on the difference.
    if (!d.doDownloadOfFileFromPlist(list, [&](bool ok) { told = ok, ++tellings; })) {
      error = d.errorString();
      return std::nullopt;
    }
    EXPECT_TRUE(d.sheet() && d.sheet()->isVisible());
    // The wait runs the event loop that the transfer needs. After 30 seconds without an answer the
    // expectation fails and the result is empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 30000));
    EXPECT_EQ(tellings, 1);
    EXPECT_FALSE(d.sheet());
    // Copied out because the downloader is destroyed on return.
    error = d.errorString();
    return told;
  }

  // Hidden and system entries count too, so a partial image left under a dot name would be seen. A
  // folder that does not exist gives an empty list.
  QStringList filesInDownloads() const {
    return QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  QByteArray contents(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Removes the folder itself, not just its files, and forgets the opened addresses, so the cases
  // of one loop do not see each other's results.
  void emptyDownloads() {
    QDir(downloads()).removeRecursively();
    opened.clear();
  }

  QTemporaryDir dir;
  TestHttpServer server;
  QList<QUrl> opened;
  QString error;
  // 3 << 20 is 3,145,728 bytes, twelve times the file size limit set in the failed-write test.
  const QByteArray image = imageBytes(3 << 20);
};

TEST_F(DiskImageDownload, WholeImageIsSavedUnderItsNameOpenedAndReported) {
  // Needed by the case whose list holds only a path, which has no host of its own.
  SoftwareHostSetting host(server.url(QString()));
  server.route("/images/tools.dmg", {200, image});
  server.route("/images/chunked.dmg", {200, image, -1, false, {}, true});
  server.route("/images/moved.dmg", {302, {}, -1, false, server.url("/images/tools.dmg").toUtf8()});
  struct Case {
    const char* what;
    QString address;
    QString name;
  };
  const Case cases[] = {
      {"an address of its own", server.url("/images/tools.dmg"), "Studio Tools.dmg"},
      {"a path on the software host", "/images/tools.dmg", "tools.dmg"},
      {"no length given", server.url("/images/chunked.dmg"), "tools.dmg"},
      {"an http redirect", server.url("/images/moved.dmg"), "tools.dmg"},
      {"shell characters in the name", server.url("/images/tools.dmg"), "a;b $(touch x) `y` 'q' |c&.dmg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyDownloads();
    writeList(c.address, c.name);
    EXPECT_EQ(download(), std::optional<bool>(true)) << error.toStdString();
    EXPECT_EQ(filesInDownloads(), QStringList{c.name});
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of image.
    EXPECT_TRUE(contents(saved(c.name)) == image);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(saved(c.name))});
  }
}

TEST_F(DiskImageDownload, AnswersThatFailLeaveNothingAndARetryWorks) {
  // Announces 3,149,824 bytes but holds 3,145,728, so the answer ends 4096 bytes short.
  server.route("/cut.dmg", {200, image, image.size() + 4096});
  server.route("/missing.dmg", {404, "no such image"});
  server.route("/to-file.dmg", {302, {}, -1, false, "file:///etc/passwd"});
  server.route("/to-ftp.dmg", {301, {}, -1, false, "ftp://127.0.0.1/tools.dmg"});
  server.route("/whole.dmg", {200, image});
  for (const char* path : {"/cut.dmg", "/missing.dmg", "/to-file.dmg", "/to-ftp.dmg"}) {
    SCOPED_TRACE(path);
    emptyDownloads();
    writeList(server.url(path), "tools.dmg");
    EXPECT_EQ(download(), std::optional<bool>(false));
    EXPECT_EQ(filesInDownloads(), QStringList{});
    EXPECT_TRUE(opened.isEmpty());
    // The retry uses the same name. As an image already there is refused, anything left under that
    // name would make this fail.
    writeList(server.url("/whole.dmg"), "tools.dmg");
    EXPECT_EQ(download(), std::optional<bool>(true)) << error.toStdString();
    EXPECT_TRUE(contents(saved("tools.dmg")) == image);
  }
}

// A disk that fills up mid-image: the partial image goes, and the next try saves it whole.
TEST_F(DiskImageDownload, AWriteThatFailsLeavesNoPartialImage) {
  server.route("/tools.dmg", {200, image});
  writeList(server.url("/tools.dmg"), "tools.dmg");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the downloader can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, to 262,144 bytes. The hard limit stays, so the old value can be put
  // back without privileges.
  small.rlim_cur = 256 << 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = download();
  // Restored before the checks and the retry, because the limit covers every file this process
  // writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, std::optional<bool>(false));
  EXPECT_EQ(filesInDownloads(), QStringList{});
  EXPECT_EQ(download(), std::optional<bool>(true)) << error.toStdString();
  // The local rlimit hides the fixture's method of the same name, hence this->.
  EXPECT_TRUE(contents(this->saved("tools.dmg")) == image);
}

TEST_F(DiskImageDownload, AnImageAlreadyThereIsLeftAsItWas) {
  server.route("/tools.dmg", {200, image});
  writeList(server.url("/tools.dmg"), "tools.dmg");
  ASSERT_TRUE(QDir().mkpath(downloads()));
  {
    // The inner scope closes the file, so its bytes are on disk before the download starts.
    QFile old(saved("tools.dmg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own image");
  }
  // False rather than no value: the download starts, and the refusal arrives through the callback.
  EXPECT_EQ(download(), std::optional<bool>(false));
  EXPECT_TRUE(error.contains("already")) << error.toStdString();
  EXPECT_EQ(filesInDownloads(), QStringList{"tools.dmg"});
  EXPECT_EQ(contents(saved("tools.dmg")), "the user's own image");
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DiskImageDownload, ListsThatCannotBeFollowedStartNothing) {
  server.route("/tools.dmg", {200, image});
  const QString good = server.url("/tools.dmg");
  struct Case {
    const char* what;
    std::map<std::string, QString> list;
    QString listName = "image.plist";
  };
  const Case cases[] = {
      {"a name that climbs out", {{"DownloadPath", good}, {"NameOfDMG", "../tools.dmg"}}},
      {"a name with a folder", {{"DownloadPath", good}, {"NameOfDMG", "sub/tools.dmg"}}},
      {"a name of the folder itself", {{"DownloadPath", good}, {"NameOfDMG", ".."}}},
      {"no name", {{"DownloadPath", good}}},
      {"no address", {{"NameOfDMG", "tools.dmg"}}},
      {"a file address", {{"DownloadPath", "file:///etc/passwd"}, {"NameOfDMG", "tools.dmg"}}},
      {"an ftp address", {{"DownloadPath", "ftp://127.0.0.1/tools.dmg"}, {"NameOfDMG", "tools.dmg"}}},
      {"a relative address", {{"DownloadPath", "tools.dmg"}, {"NameOfDMG", "tools.dmg"}}},
      {"a path and no software host", {{"DownloadPath", "/tools.dmg"}, {"NameOfDMG", "tools.dmg"}}},
      {"a list named with a folder", {{"DownloadPath", good}, {"NameOfDMG", "tools.dmg"}}, "../image.plist"},
      {"no list", {{"DownloadPath", good}, {"NameOfDMG", "tools.dmg"}}, "missing.plist"},
      {"no list name", {{"DownloadPath", good}, {"NameOfDMG", "tools.dmg"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Always written as image.plist, so the cases with another list name also show that there is
    // no falling back to it.
    writeList(c.list);
    EXPECT_EQ(download(c.listName), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
  }
  {
    SCOPED_TRACE("not a property list");
    QFile garbage(resources() + "/image.plist");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The top value is an array, so there are no keys to look up.
    garbage.write("<plist><array><string>x</string></array></plist>");
    // Closed by hand because the download below reads the file while this object is still in
    // scope.
    garbage.close();
    EXPECT_EQ(download(), std::nullopt);
  }
  // Gives a request sent by mistake time to reach the server before the check that none came.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(filesInDownloads(), QStringList{});
  EXPECT_TRUE(opened.isEmpty());
}

// The list shipped with the program names no host: nothing is fetched until one is set.
TEST_F(DiskImageDownload, TheShippedListAsksOnlyTheSoftwareHost) {
  // Only the resource folder changes, to the one built into the program; downloads still go to the
  // temporary folder.
  auto s = services();
  s.resourceFolder = QStringLiteral(":/shell");
  {
    ZV_Download_DMG_From_Plist d(s);
    EXPECT_FALSE(d.doDownloadOfFileFromPlist("X11Download.plist", [](bool) {}));
    EXPECT_TRUE(d.errorString().contains("VersionCheckServer")) << d.errorString().toStdString();
  }
  SoftwareHostSetting host(server.url(QString()));
  ZV_Download_DMG_From_Plist d(s);
  std::optional<bool> told;
  // No route is set for this address, so the test checks what was asked for and not whether the
  // download succeeded.
  ASSERT_TRUE(d.doDownloadOfFileFromPlist("X11Download.plist", [&](bool ok) { told = ok; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 30000));
  EXPECT_EQ(server.requests(), QList<QByteArray>{"/downloads/XQuartz-X11.dmg"});
  EXPECT_EQ(d.fileNameOfDMG(), "XQuartz-X11.dmg");
}

TEST_F(DiskImageDownload, CancelEndsTheTransferAndRemovesThePartialImage) {
  server.route("/tools.dmg", {200, image, -1, true});  // half the image, then silence
  writeList(server.url("/tools.dmg"), "tools.dmg");
  ZV_Download_DMG_From_Plist d(services());
  std::optional<bool> told;
  ASSERT_TRUE(d.doDownloadOfFileFromPlist("image.plist", [&](bool ok) { told = ok; }));
  // Waits for exactly 1,572,864 bytes, the half the server sends, so Cancel comes with a transfer
  // under way and the bar at 50.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.totalBytesDownloaded() == image.size() / 2; }, 30000));
  ASSERT_TRUE(d.sheet());
  EXPECT_EQ(d.sheet()->findChild<QLabel*>()->text(), "Downloading XQuartz-X11");
  EXPECT_EQ(d.sheetDownloadProgressBar()->value(), 50);
  QTest::mouseClick(d.sheetCancelButton(), Qt::LeftButton);
  // Checked without a wait: the click must report the result, close the sheet and remove the
  // partial image before it returns.
  EXPECT_EQ(told, std::optional<bool>(false));
  EXPECT_FALSE(d.sheet());
  EXPECT_EQ(filesInDownloads(), QStringList{});
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
