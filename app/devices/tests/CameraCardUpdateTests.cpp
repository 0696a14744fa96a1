// The camera card update on a temporary folder standing in for the card, with archives made
// by libzip here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "app/devices/CameraCardUpdate.h"
#include "app/devices/VolumeWatcher.h"
#include "app/devices/ZorviCameraArbitration.h"
#include "libs/common/testing/ZipMaker.h"

namespace qb::devices {
namespace {

using Status = CameraCardUpdateResult::Status;

// A file that cannot be opened reads as "<missing>", so an absent file never compares equal to an
// empty one. The checks for an empty update.cmd depend on that.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  // ASSERT_TRUE leaves only this helper, not the test that called it, and it needs a function
  // returning void. The file is flushed and closed when f goes out of scope.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// Builds n bytes that repeat every 251, so a lost, shifted or swapped block shows up in a
// comparison. Seed 1 starts with 1, 14, 27; another seed gives other contents.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, 0);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + seed) % 251);
  return s;
}

// Answers unmounts and ejects at once, recording them.
class ScriptedWatcher final : public VolumeWatcher {
 public:
  void setListener(Listener*) override {}
  // The completion runs before this returns, so an eject requested from it is recorded right after
  // its unmount, with no event loop needed in between.
  void unmountWholeDisk(const QString& bsd, Completion done) override {
    calls << "unmount " + bsd;
    done({});
  }
  void ejectWholeDisk(const QString& bsd, Completion done) override {
    calls << "eject " + bsd;
    done({});
  }
  QStringList calls;
};

// The members are initialised in the order they are declared: card and archive are paths below
// tmp, so tmp has to stay first.
struct CameraCardUpdateTest : ::testing::Test {
  QTemporaryDir tmp;
  QString card = tmp.filePath("card");
  QString archive = tmp.filePath("VX2-firmware.zip");

  // The old update.cmd is not empty, so an empty one found later can only come from the update.
  // The two version records differ in text, which shows whether one took the place of the other.
  void SetUp() override {
    QDir().mkpath(card + "/MISC");
    QDir().mkpath(card + "/DCIM");
    writeAll(card + "/update.cmd", "stale");
    writeAll(card + "/fw.bin", "old firmware");
    writeAll(card + "/MISC/version.txt", "current record");
    writeAll(card + "/MISC/verlast.txt", "older record");
  }
  // Everything on the card, name by name, "/" for folders.
  QMap<QString, QByteArray> cardFiles(const QString& root = {}) const {
    // A QMap keeps its keys sorted, so comparing two of them does not depend on the order in which
    // the file system lists the folder.
    QMap<QString, QByteArray> out;
    const QString base = root.isEmpty() ? card : root;
    QDir dir(base);
    for (const QFileInfo& fi :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
      // Links are not followed as folders, so the listing cannot wander outside the card or run in
      // a circle.
      if (fi.isDir() && !fi.isSymLink()) {
        out[fi.fileName()] = "/";
        // The inner call returns names relative to its own folder; prefixing them gives keys such
        // as "MISC/version.txt".
        const auto inner = cardFiles(fi.filePath());
        for (auto it = inner.begin(); it != inner.end(); ++it)
          out[fi.fileName() + "/" + it.key()] = it.value();
      } else {
        out[fi.fileName()] = readAll(fi.filePath());
      }
    }
    return out;
  }
  // Runs the update directly and returns its result, without start(), signals or an eject step.
  // The folder descriptor stays open for the whole run and is closed here.
  CameraCardUpdateResult runOnCard(const CameraCardUpdate::Progress& p = {}) {
    const int fd = ::open(QFile::encodeName(card).constData(), O_RDONLY | O_DIRECTORY);
    auto r = CameraCardUpdate::run(archive, fd, p);
    ::close(fd);
    return r;
  }
};

TEST_F(CameraCardUpdateTest, UnpacksMarksAndEjects) {
  const std::string fw = pattern(400000, 1), boot = pattern(1000, 2);
  ASSERT_FALSE(test::makeZip(archive.toStdString(), {{"fw.bin", fw}, {"boot.bin", boot}}).empty());

  ScriptedWatcher watcher;
  // Unmounts and ejects go to the recording watcher and the path lies in the temporary folder, so
  // the test needs no real disk.
  ZorviCameraArbitration arbitration(watcher, {tmp.filePath("sys"), {}});
  CameraCardUpdate update;
  std::vector<double> progress;
  std::optional<CameraCardUpdateResult> result;
  QObject::connect(&update, &CameraCardUpdate::progress, [&](double p) { progress.push_back(p); });
  QObject::connect(&update, &CameraCardUpdate::finished,
                   [&](const CameraCardUpdateResult& r) { result = r; });
  // The result arrives as a signal, so the loop below keeps processing events until the handler
  // has filled it in. The eject function is expected to run only for a card that was marked.
  ASSERT_TRUE(update.start(archive, card, [&] { arbitration.ejectVolume("sdb1", 7); }));
  EXPECT_FALSE(update.start(archive, card, {}));  // one at a time
  while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

  ASSERT_EQ(result->status, Status::Done) << result->message.toStdString();
  // The space needed is the sum of the unpacked sizes, here 400000 + 1000 = 401000, not the size
  // of the archive.
  EXPECT_EQ(result->spaceNeeded, fw.size() + boot.size());
  // The whole card is compared, so a leftover file would fail too. version.txt is gone because its
  // text now stands in verlast.txt, the stale update.cmd has become empty, and DCIM is untouched.
  EXPECT_EQ(cardFiles(), (QMap<QString, QByteArray>{{"DCIM", "/"},
                                                    {"MISC", "/"},
                                                    {"MISC/verlast.txt", "current record"},
                                                    {"boot.bin", QByteArray::fromStdString(boot)},
                                                    {"fw.bin", QByteArray::fromStdString(fw)},
                                                    {"update.cmd", ""}}));
  EXPECT_EQ(watcher.calls, (QStringList{"unmount sdb1", "eject sdb1"}));
  ASSERT_FALSE(progress.empty());
  // Progress is counted in percent, and the last value reported has to be the full 100.
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);
}

// With no version.txt to move into its place, verlast.txt has to be deleted; otherwise the card
// would keep "older record" as if it were the previous version.
TEST_F(CameraCardUpdateTest, CardWithoutVersionRecordLosesItsOldOne) {
  QFile::remove(card + "/MISC/version.txt");
  test::makeZip(archive.toStdString(), {{"fw.bin", "new"}});
  ASSERT_EQ(runOnCard().status, Status::Done);
  EXPECT_FALSE(QFile::exists(card + "/MISC/verlast.txt"));
  EXPECT_EQ(readAll(card + "/update.cmd"), "");
}

// Folders inside the card are the firmware's own: a folder entry and the files in it are
// written where they belong, and the card is marked.
TEST_F(CameraCardUpdateTest, FoldersInTheArchiveGoOntoTheCard) {
  const std::string body = pattern(5000, 4);
  // An entry whose name ends in a slash is a folder without data. It comes before the file inside
  // it.
  ASSERT_FALSE(test::makeZip(archive.toStdString(), {{"FW/", ""}, {"FW/body.bin", body}, {"fw.bin", "new"}}).empty());
  const auto r = runOnCard();
  ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
  const auto files = cardFiles();
  EXPECT_EQ(files.value("FW"), "/");
  EXPECT_EQ(files.value("FW/body.bin"), QByteArray::fromStdString(body));
  EXPECT_EQ(files.value("fw.bin"), "new");
  EXPECT_EQ(files.value("update.cmd"), "");
  // value() also gives an empty array for a missing key, so the line above would pass without any
  // update.cmd. This one proves the file is there.
  EXPECT_TRUE(files.contains("update.cmd"));
}

// A refused, unreadable or cancelled update leaves no mark, no half files and nothing
// outside the card; the card is not ejected.
TEST_F(CameraCardUpdateTest, BadArchivesAndCancelLeaveNoMark) {
  struct Case {
    const char* what;
    std::vector<test::ZipItem> items;  // none: not an archive
    Status status;
    bool cancel = false;
  };
  // A good fw.bin comes before the bad entry in the first three cases, so an update that wrote
  // files before checking all names would be caught by the changed fw.bin.
  const std::vector<Case> cases = {
      {"parent folder", {{"fw.bin", "x"}, {"../evil", "x"}}, Status::Refused},
      {"absolute name", {{"fw.bin", "x"}, {"/tmp/evil", "x"}}, Status::Refused},
      {"parent inside a folder", {{"fw.bin", "x"}, {"FW/../../evil", "x"}}, Status::Refused},
      {"link", {{"fw.bin", "/etc/passwd", S_IFLNK | 0777}}, Status::Refused},
      {"not an archive", {}, Status::NotOpenable},
      {"cancelled", {{"fw.bin", pattern(300000, 3)}, {"b", "b"}}, Status::Cancelled, true},
  };
  // All cases share one card and none may change its firmware or its records, so damage done by
  // one case would also show in those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.items.empty())
      writeAll(archive, "<html>error</html>");
    else
      ASSERT_FALSE(test::makeZip(archive.toStdString(), c.items).empty());
    // Returning false from the progress function asks the update to stop. Only the cancelled case
    // does so, from its first call on.
    const auto r = runOnCard([&](double) { return !c.cancel; });
    EXPECT_EQ(r.status, c.status) << r.message.toStdString();
    const auto files = cardFiles();
    // An empty update.cmd is the mark. The stale one may remain or be gone; both count as
    // unmarked.
    EXPECT_FALSE(files.contains("update.cmd") && files["update.cmd"].isEmpty());
    EXPECT_EQ(files.value("fw.bin"), "old firmware");
    EXPECT_EQ(files.value("MISC/version.txt"), "current record");
    for (const QString& name : files.keys())
      EXPECT_FALSE(name.contains("qbunzip")) << name.toStdString();
    // The card is a folder inside tmp, so an entry that climbed out with ".." would appear here
    // beside it. Sorting puts the capital V before the small c.
    QStringList beside = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    beside.sort();
    EXPECT_EQ(beside, (QStringList{"VX2-firmware.zip", "card"}));
  }
}

// The payload is in place but the card cannot be marked: a failure, not ejected.
TEST_F(CameraCardUpdateTest, MarkingFailureIsReportedAndNotEjected) {
  QFile::remove(card + "/MISC/verlast.txt");
  // The folder inside makes verlast.txt a folder that is not empty, so a rename of version.txt
  // onto it fails.
  QDir().mkpath(card + "/MISC/verlast.txt/inside");  // a folder cannot be replaced by a file
  test::makeZip(archive.toStdString(), {{"fw.bin", "new"}});
  CameraCardUpdate update;
  bool ejected = false;
  std::optional<CameraCardUpdateResult> result;
  QObject::connect(&update, &CameraCardUpdate::finished,
                   [&](const CameraCardUpdateResult& r) { result = r; });
  ASSERT_TRUE(update.start(archive, card, [&] { ejected = true; }));
  while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(result->status, Status::Failed);
  EXPECT_FALSE(result->message.isEmpty());
  EXPECT_FALSE(ejected);
  // Even the stale command file has to be gone after the failure, while version.txt keeps its text
  // because it could not be moved.
  EXPECT_FALSE(QFile::exists(card + "/update.cmd"));
  EXPECT_EQ(readAll(card + "/MISC/version.txt"), "current record");
}

// A card that fills up: the file size limit of a child process stands in for it.
TEST_F(CameraCardUpdateTest, FullCardReportsTheSpaceAndLeavesNoHalfFiles) {
  const std::string fw = pattern(600000, 4);
  test::makeZip(archive.toStdString(), {{"boot.bin", "small"}, {"fw.bin", fw}});
  // The limit set below holds for the child alone, but both processes see the same folder, so the
  // parent can inspect what the child left on the card.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Each file may grow to 200000 bytes: boot.bin with 5 fits, fw.bin with 600000 does not. With
    // SIGXFSZ ignored the write returns an error instead of killing the child.
    const rlimit limit{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto r = runOnCard();
    // Needed are 600000 + 5 bytes, shown as 1 megabyte. The child reports through its exit code
    // and leaves by _exit, which skips the destructors; otherwise tmp would delete the folder the
    // parent still has to check.
    const bool expected = r.status == Status::Failed && r.cardFull &&
                          r.spaceNeeded == fw.size() + 5 && megabytesNeeded(r.spaceNeeded) == 1;
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so a normal exit is established first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto files = cardFiles();
  // boot.bin had room but must not stay, since a card holds either the whole payload or none of
  // it. The old firmware and both records are as before; only the stale update.cmd is gone.
  EXPECT_EQ(files, (QMap<QString, QByteArray>{{"DCIM", "/"},
                                              {"MISC", "/"},
                                              {"MISC/verlast.txt", "older record"},
                                              {"MISC/version.txt", "current record"},
                                              {"fw.bin", "old firmware"}}));
}

TEST(CameraCardUpdateSpace, MegabytesNeeded) {
  struct Case {
    std::uint64_t bytes, megabytes;
  };
  // The result is bytes / 1000000 + 1, so an exact million already gives 2 and zero gives 1.
  // Dividing before adding keeps the largest 64-bit value from overflowing.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{999999, 1}, Case{1000000, 2}, Case{2500000, 3},
                        Case{UINT64_MAX, UINT64_MAX / 1000000 + 1}})
    EXPECT_EQ(megabytesNeeded(c.bytes), c.megabytes) << c.bytes;
}

}  // namespace
}  // namespace qb::devices
