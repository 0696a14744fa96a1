// The firmware fetch against a loopback server of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/devices/FirmwareDownloader.h"
#include "app/devices/testing/TestHttpServer.h"

namespace qb::devices {
namespace {

using test::HttpResponse;
using test::TestHttpServer;
using Outcome = FirmwareDownloader::Outcome;

// A file that cannot be opened reads as "<missing>", so a failed comparison tells it apart from an
// empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, as QFile does not. A failed ASSERT leaves only this helper,
// not the test that called it.
void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(path.section(u'/', 0, -2));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Repeatable bytes that depend on position and seed: seed 1 starts 1, 32, 63, and at i = 9 wraps
// to 280 % 253 = 27. The run repeats only after 253 bytes, so shifted, cut or swapped content
// shows in a comparison.
QByteArray pattern(qsizetype n, int seed) {
  QByteArray b(n, 0);
  for (qsizetype i = 0; i < n; ++i) b[i] = static_cast<char>((i * 31 + seed) % 253);
  return b;
}

// Gives each test its own cache folder, loopback server and downloader, and copies what the
// downloader signals into plain members. `outcome` stays empty until finished arrives, which is
// what waitForEnd watches. A test that fetches more than once has to reset it in between.
struct FirmwareDownloaderTest : ::testing::Test {
  QTemporaryDir tmp;
  TestHttpServer server;
  std::unique_ptr<FirmwareDownloader> downloader;
  std::optional<Outcome> outcome;
  QString message;
  QStringList files;
  std::vector<std::pair<int, double>> progress;  // file index, percent
  int fileIndex = -1;

  void SetUp() override {
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorbeamStudio"));
    // Keeps settings written by the test out of the user's own. setPath counts only for QSettings
    // objects made after it, so it comes before the downloader is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("config"));
    downloader = std::make_unique<FirmwareDownloader>(FirmwareCache(tmp.filePath("cache")));
    QObject::connect(downloader.get(), &FirmwareDownloader::finished,
                     [this](Outcome o, const QString& m, const QStringList& f) {
                       outcome = o;
                       message = m;
                       files = f;
                     });
    // The progress signal carries no file index, so the latest one is kept here and paired with
    // each percentage.
    QObject::connect(downloader.get(), &FirmwareDownloader::fileStarted,
                     [this](int i, int) { fileIndex = i; });
    QObject::connect(downloader.get(), &FirmwareDownloader::progress,
                     [this](double p) { progress.emplace_back(fileIndex, p); });
  }
  // Call only after fetch() returned Downloading: there is no deadline here, and an `outcome` left
  // from an earlier fetch ends the wait at once.
  void waitForEnd() {
    while (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  // Without `path2` the FirmwareURL2 key is left out altogether rather than set to an empty
  // address.
  QVariantMap entry(Version v, const QString& path1, const QString& path2 = {}) {
    QVariantMap e{{QStringLiteral("version"), QVariant::fromValue(v)},
                  {QStringLiteral("FirmwareURL"), server.url(path1)}};
    if (!path2.isEmpty()) e[QStringLiteral("FirmwareURL2")] = server.url(path2);
    return e;
  }
  const FirmwareCache& cache() const { return downloader->cache(); }
};

// A hit needs both the cached file and the matching recorded version, so both are set up. It is
// told by the return value alone: finished is not signalled, and `outcome` stays empty.
TEST_F(FirmwareDownloaderTest, CacheHitAsksNothing) {
  const Version v(1, 2, 3, kAccessory);
  writeAll(cache().files(kAccessory)[0], "cached");
  cache().recordVersion(kAccessory, v);
  EXPECT_EQ(downloader->fetch(kAccessory, entry(v, "/tq.bin")),
            FirmwareDownloader::Start::CacheHit);
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_FALSE(outcome);
}

TEST_F(FirmwareDownloaderTest, RemoteChainFetchesBothFilesAndRecordsTheVersion) {
  // Different sizes and seeds, so files stored in each other's place would fail the comparisons
  // below.
  const QByteArray flash = pattern(300000, 1), bitmaps = pattern(200000, 2);
  server.route("/flash.bin", {200, flash});
  server.route("/bitmaps.bin", {200, bitmaps});
  const Version v(2, 0, 7, kRemote);
  // Nothing recorded reads as 0.0.0, so both files are fetched.
  ASSERT_EQ(downloader->fetch(kRemote, entry(v, "/flash.bin", "/bitmaps.bin")),
            FirmwareDownloader::Start::Downloading);
  // A second press while it runs is ignored.
  EXPECT_EQ(downloader->fetch(kRemote, entry(v, "/flash.bin", "/bitmaps.bin")),
            FirmwareDownloader::Start::Busy);
  waitForEnd();
  ASSERT_EQ(*outcome, Outcome::Done) << message.toStdString();
  // The order matters too: the second file is asked for after the first.
  EXPECT_EQ(server.requests(), (QList<QByteArray>{"/flash.bin", "/bitmaps.bin"}));
  EXPECT_EQ(files, cache().files(kRemote));
  EXPECT_EQ(readAll(files[0]), flash);
  EXPECT_EQ(readAll(files[1]), bitmaps);
  EXPECT_EQ(cache().cachedVersion(kRemote).compare(&v), 0);
  EXPECT_TRUE(cache().isCurrent(kRemote, v));

  // Progress runs 0 to 100 for each file in turn.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().first, 0);
  EXPECT_EQ(progress.back(), std::make_pair(1, 100.0));
  // Finds the first report of the second file; the one just before it must be the first file's
  // 100.
  auto second =
      std::find_if(progress.begin(), progress.end(), [](const auto& p) { return p.first == 1; });
  // Fatal, because the lines below dereference `second`.
  ASSERT_NE(second, progress.end());
  EXPECT_EQ(std::prev(second)->second, 100.0);
  EXPECT_EQ(second->second, 0.0);
  // Compares neighbours within one file only, since the percentage drops from 100 to 0 where the
  // second file begins.
  for (auto it = progress.begin(); std::next(it) != progress.end(); ++it) {
    if (it->first == std::next(it)->first) {
      EXPECT_LE(it->second, std::next(it)->second);
    }
  }
}

// Whatever goes wrong, the old cache stays byte for byte and no version is recorded.
TEST_F(FirmwareDownloaderTest, FailuresLeaveTheCacheAndVersionUntouched) {
  // The recorded version differs from the offered one, so each fetch really starts instead of
  // being a cache hit.
  const Version old(1, 0, 0, kAccessory), latest(1, 1, 0, kAccessory);
  const QString file = cache().files(kAccessory)[0];
  writeAll(file, "old firmware");
  cache().recordVersion(kAccessory, old);
  downloader->setTimeout(300);  // the stall case only; any value shows the same result

  const QByteArray body = pattern(5000, 3);
  struct Case {
    const char* what;
    HttpResponse response;
  };
  // The cut body gives 9000 as its length for 5000 bytes of content. The size cases are 1048577
  // bytes, the smallest length above 1 MiB, once with and once without the size being told. The
  // redirect loop points /tq.bin back at itself.
  const std::vector<Case> cases = {
      {"404 with a body", {404, "<html>not found</html>", -1, false, {}}},
      {"server error", {500, body, -1, false, {}}},
      {"cut body", {200, body, 9000, false, {}}},
      {"stall", {200, body, -1, true, {}}},
      {"one byte over 1 MiB", {200, pattern((1 << 20) + 1, 4), -1, false, {}}},
      {"over 1 MiB without saying so", {200, pattern((1 << 20) + 1, 4), -1, false, {}, true}},
      {"empty body", {200, "", -1, false, {}}},
      {"redirect to another scheme", {302, "", -1, false, "ftp://127.0.0.1/x", false}},
      {"redirect loop", {302, "", -1, false, "/tq.bin", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/tq.bin", c.response);
    // Otherwise waitForEnd would return at once with the outcome of the case before.
    outcome.reset();
    ASSERT_EQ(downloader->fetch(kAccessory, entry(latest, "/tq.bin")),
              FirmwareDownloader::Start::Downloading);
    waitForEnd();
    EXPECT_EQ(*outcome, Outcome::Failed);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(readAll(file), "old firmware");
    EXPECT_EQ(cache().cachedVersion(kAccessory).compare(&old), 0);
    // count() includes "." and "..", so an existing empty folder would give 2; 0 means the folder
    // itself is not there.
    EXPECT_EQ(QDir(tmp.filePath("cache/com.zorvi.quorbeamStudio/WiFiTessel")).count(), 0)
        << "temporaries left";
    // Hidden files are listed as well, so a partial download under a dot name beside the cached
    // file would show.
    EXPECT_EQ(QDir(file.section(u'/', 0, -2)).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("TQ-firmware-app.bin")});
  }
}

TEST_F(FirmwareDownloaderTest, HttpsIsNeverRedirectedDownToHttp) {
  const auto tls = test::TestTls::make();
  if (!tls) GTEST_SKIP() << "the openssl tool could not make a certificate";
  test::TrustedTls trust(tls->certificate);
  // Takes a pointer to `tls`, which is declared earlier and so outlives the server.
  TestHttpServer secure(&*tls);
  const Version old(1, 0, 0, kAccessory), latest(1, 1, 0, kAccessory);
  const QString file = cache().files(kAccessory)[0];
  writeAll(file, "old firmware");
  cache().recordVersion(kAccessory, old);
  const QByteArray body = pattern(5000, 9);
  server.route("/tq.bin", {200, body});
  secure.route("/tq.bin", {200, body});
  // The two redirects differ in where they lead: the same path and body wait on the plain server
  // and on the secure one, so a refusal cannot be put down to a missing target.
  secure.route("/down.bin", {302, "", -1, false, server.url("/tq.bin").toUtf8()});
  secure.route("/across.bin", {302, "", -1, false, secure.url("/tq.bin").toUtf8()});
  struct Case {
    const char* path;
    bool fetched;
  };
  // The refusal first: the whole fetch after it proves the secure server answers.
  for (const Case& c : {Case{"/down.bin", false}, Case{"/across.bin", true}}) {
    SCOPED_TRACE(c.path);
    outcome.reset();
    // Built by hand because entry() makes addresses of the plain server.
    const QVariantMap e{{QStringLiteral("version"), QVariant::fromValue(latest)},
                        {QStringLiteral("FirmwareURL"), secure.url(c.path)}};
    // Downloading is expected both times because the refused pass records nothing. In the other
    // order `latest` would already be cached and the second fetch would be a cache hit.
    ASSERT_EQ(downloader->fetch(kAccessory, e), FirmwareDownloader::Start::Downloading);
    waitForEnd();
    EXPECT_EQ(*outcome, c.fetched ? Outcome::Done : Outcome::Failed) << message.toStdString();
    EXPECT_EQ(readAll(file), c.fetched ? body : QByteArray("old firmware"));
    EXPECT_EQ(cache().cachedVersion(kAccessory).compare(c.fetched ? &latest : &old), 0);
  }
  // Not only was the body turned down: the plain server was never asked.
  EXPECT_TRUE(server.requests().isEmpty());
}

// The first file's response stalls, which keeps the fetch inside that file until it is cancelled.
TEST_F(FirmwareDownloaderTest, CancelInTheFirstFileAsksNoSecond) {
  server.route("/flash.bin", {200, pattern(4000, 5), -1, true});
  server.route("/bitmaps.bin", {200, "b"});
  ASSERT_EQ(
      downloader->fetch(kRemote, entry(Version(1, 0, 0, kRemote), "/flash.bin", "/bitmaps.bin")),
      FirmwareDownloader::Start::Downloading);
  // Waits until the request has reached the server, so the cancel meets a transfer under way and
  // not one still to be sent.
  while (server.requests().isEmpty())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  downloader->cancel();
  // No event loop runs in between: cancel() has to signal finished before it returns.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, Outcome::Cancelled);
  // Gives a request for the second file time to arrive, if one was sent after all.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(server.requests(), QList<QByteArray>{"/flash.bin"});
  // With nothing recorded the version reads as 0.0.0, for which nonZero() is false.
  EXPECT_FALSE(cache().cachedVersion(kRemote).nonZero());
  EXPECT_FALSE(QFile::exists(cache().files(kRemote)[0]));
  EXPECT_FALSE(downloader->isRunning());
}

TEST(FirmwareAddress, OnlyWebAddressesAndOneZipExtension) {
  auto e = [](const char* url) {
    return QVariantMap{{QStringLiteral("FirmwareURL"), QString::fromLatin1(url)}};
  };
  EXPECT_TRUE(FirmwareDownloader::sourceAddress(kAccessory, e("file:///etc/passwd"), 0).isEmpty());
  EXPECT_TRUE(FirmwareDownloader::sourceAddress(kAccessory, e("ftp://h/x"), 0).isEmpty());
  EXPECT_TRUE(FirmwareDownloader::sourceAddress(kAccessory, e("http:///x"), 0).isEmpty());
  EXPECT_EQ(FirmwareDownloader::sourceAddress(kSecondGenerationCamera, e("https://h/fw"), 0),
            QUrl("https://h/fw.zip"));
  EXPECT_EQ(FirmwareDownloader::sourceAddress(kSecondGenerationCamera, e("https://h/fw.ZIP"), 0),
            QUrl("https://h/fw.ZIP"));
  EXPECT_EQ(FirmwareDownloader::sourceAddress(kAccessory, e("http://h/a.bin"), 0),
            QUrl("http://h/a.bin"));
}

// The refusal comes back from fetch() itself, so no event loop is needed and nothing is left
// running.
TEST(FirmwareFetchRefusal, FileAddressIsNeverFetched) {
  QTemporaryDir tmp;
  FirmwareDownloader d(FirmwareCache(tmp.path()));
  const QVariantMap entry{{QStringLiteral("version"), QVariant::fromValue(Version(1, 0, 0, 3))},
                          {QStringLiteral("FirmwareURL"), QStringLiteral("file:///etc/passwd")}};
  EXPECT_EQ(d.fetch(kAccessory, entry), FirmwareDownloader::Start::Refused);
  EXPECT_FALSE(d.isRunning());
  // A second cache object over the same folder gives the path where the file would have been
  // stored.
  EXPECT_FALSE(QFile::exists(FirmwareCache(tmp.path()).files(kAccessory)[0]));
}

}  // namespace
}  // namespace qb::devices
