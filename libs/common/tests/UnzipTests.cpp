// Archives are made here with libzip, and hostile ones by patching the bytes it wrote.
#include "libs/common/Unzip.h"

#include "libs/common/testing/HangBreaker.h"
#include "libs/common/testing/TempDir.h"
#include "libs/common/testing/ZipMaker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

using Item = qb::test::ZipItem;

// Writes the archive to path and also returns its bytes, which tests patch and write back. The
// check is an EXPECT because gtest's ASSERT macros return void and cannot be used in a function
// with a result.
std::string makeArchive(const fs::path& path, const std::vector<Item>& items,
                        zip_int32_t method = ZIP_CM_DEFLATE) {
  std::string bytes = qb::test::makeZip(path, items, method);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// The stream is a temporary, so it is closed and flushed at the end of the statement, before
// anything opens the file again.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing contents does not by itself
// prove that the file exists.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every occurrence of `from` becomes `to` (of the same length).
std::string patched(std::string bytes, const std::string& from, const std::string& to) {
  // Equal lengths keep the offsets stored in the archive valid. An entry's name stands in both its
  // local header and the central directory, so replacing every hit keeps the two in agreement.
  // Searching on from p + 1 ends the loop even when the new text contains the old.
  for (std::size_t p = bytes.find(from); p != std::string::npos; p = bytes.find(from, p + 1))
    bytes.replace(p, from.size(), to);
  return bytes;
}

// Everything below `root`, with the contents of files and "->" for links.
std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not descend into linked folders by default. The link test must come first,
  // since is_regular_file follows a link and would report its target.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      out[rel] = "->";
    else if (it->is_regular_file())
      out[rel] = readBytes(it->path());
    else
      out[rel] = "/";
  }
  return out;
}

// Gives each test a fresh destination holding one old file, keep.bin, whose content shows whether
// a failed extraction touched it. tmp must stay the first member, because dest and archive are
// built from its path.
struct UnzipTest : ::testing::Test {
  qb::test::TempDir tmp{"unzip"};
  fs::path dest = tmp.path / "dest";
  fs::path archive = tmp.path / "a.zip";
  void SetUp() override {
    fs::create_directory(dest);
    writeBytes(dest / "keep.bin", "old");
  }
  // Opens the archive anew on each call, so a test may rewrite it in between. A failed open is
  // turned into Refused, which means that a Refused status does not tell whether the open or the
  // extraction objected.
  qb::UnzipResult extract(const qb::UnzipOptions& options = {},
                          const qb::ZipReader::Progress& progress = {}) {
    std::string error;
    auto reader = qb::ZipReader::open(archive, error);
    // A damaged archive may be refused at the open already.
    if (!reader) return {qb::UnzipResult::Refused, {}, error, {}};
    return reader->extractAll(dest, options, progress);
  }
};

TEST_F(UnzipTest, ExtractsEntriesOverExistingFilesWithProgress) {
  std::string big(300000, 'x');
  // A pattern that repeats only every 251 bytes, so blocks of a usual power-of-two size differ and
  // a lost, repeated or swapped one changes the content.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  makeArchive(archive, {{"keep.bin", "new"}, {"fw.bin", big}, {"docs/", ""},
                        {"docs/a/readme.txt", "hello"}, {"empty", ""}});
  std::vector<double> reports;
  // Returning true lets the extraction go on; returning false cancels it.
  const auto r = extract({}, [&](double f) {
    reports.push_back(f);
    return true;
  });
  ASSERT_TRUE(r) << r.message;
  // Files are listed in archive order, including one that replaced an old file. The folder entry
  // docs/ is not listed, and docs/a, which has no entry of its own, is still created.
  EXPECT_EQ(r.written, (std::vector<std::string>{"keep.bin", "fw.bin", "docs/a/readme.txt",
                                                  "empty"}));
  EXPECT_EQ(listing(dest), (std::map<std::string, std::string>{
                               {"keep.bin", "new"}, {"fw.bin", big}, {"docs", "/"},
                               {"docs/a", "/"}, {"docs/a/readme.txt", "hello"}, {"empty", ""}}));
  ASSERT_FALSE(reports.empty());
  // Equal neighbours pass: progress may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(UnzipTest, TotalSizeIsTheDeclaredSizesAdded) {
  makeArchive(archive, {{"a", std::string(1000, 'a')}, {"b", std::string(24, 'b')}});
  std::string error;
  auto reader = qb::ZipReader::open(archive, error);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->totalUncompressedSize(), 1024u);
}

TEST_F(UnzipTest, NotAnArchiveIsAnError) {
  writeBytes(archive, "<html>404 Not Found</html>");
  std::string error;
  EXPECT_FALSE(qb::ZipReader::open(archive, error));
  EXPECT_NE(error.find("not a zip archive"), std::string::npos) << error;
  EXPECT_FALSE(qb::ZipReader::open(tmp.path / "missing.zip", error));
}

// A FIFO (no writer) or a device named as the archive is refused at once, never waited on.
TEST_F(UnzipTest, ArchiveThatIsNoRegularFileIsRefusedWithoutBlocking) {
  const fs::path fifo = tmp.path / "t.zvtz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end, so
  // both would hang a reader that did not check the file type first.
  for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
    qb::test::HangBreaker breaker;
    std::string error;
    EXPECT_FALSE(qb::ZipReader::open(p, error)) << p;
    EXPECT_NE(error.find(p.string() + " is not a regular file"), std::string::npos) << error;
  }
  // A folder is refused too, but the message must not blame the archive format.
  std::string error;
  EXPECT_FALSE(qb::ZipReader::open(tmp.path, error));
  EXPECT_EQ(error.find("not a zip archive"), std::string::npos) << error;
}

// The reason given is the archive's fault, not a missing file.
TEST_F(UnzipTest, HeaderClaimingFourGigabytesSaysSo) {
  // Stored, so the payload is the plain word hello and the first match of the signature is the
  // central directory header.
  const std::string bytes = makeArchive(archive, {{"x.txt", "hello"}}, ZIP_CM_STORE);
  const std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (std::size_t field : {20u, 24u}) {  // compressed, uncompressed size
    // A new copy each time, so just one of the two sizes is hostile. All ones in a size field is
    // the zip format's mark for a value kept in a 64-bit extra field.
    std::string hostile = bytes;
    hostile.replace(central + field, 4, "\xff\xff\xff\xff");
    writeBytes(archive, hostile);
    std::string error;
    EXPECT_FALSE(qb::ZipReader::open(archive, error));
    EXPECT_EQ(error.find("No such file"), std::string::npos) << error;
    EXPECT_NE(error.find("4 GB"), std::string::npos) << error;
    // The same bytes from memory must give the same reason as from a file.
    EXPECT_FALSE(qb::ZipReader::openBuffer(
        {reinterpret_cast<const std::uint8_t*>(hostile.data()), hostile.size()}, error));
    EXPECT_NE(error.find("4 GB"), std::string::npos) << error;
  }
}

// Each archive is refused before anything is written: the destination is as it was and
// nothing appears beside it.
TEST_F(UnzipTest, HostileArchivesAreRefusedWholesale) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::pair<std::string, std::string> patch;  // applied to the written bytes
    bool plain = false;
  };
  // The valid entry ok comes first in each archive: code that checked names only while extracting
  // would already have written it. For the duplicate, evim is written as a distinct name and then
  // patched to evil. The two plain-mode names are acceptable otherwise and are refused only
  // because of the option.
  const std::vector<Case> cases = {
      {"absolute name", {{"ok", "1"}, {"/tmp/evil", "x"}}, {}},
      {"parent folder", {{"ok", "1"}, {"../evil", "x"}}, {}},
      {"parent inside", {{"ok", "1"}, {"a/../../evil", "x"}}, {}},
      {"backslash", {{"ok", "1"}, {"..\\evil", "x"}}, {}},
      {"empty component", {{"ok", "1"}, {"a//b", "x"}}, {}},
      {"link", {{"ok", "1"}, {"evil", "/etc/passwd", S_IFLNK | 0777}}, {}},
      {"device", {{"ok", "1"}, {"evil", "", S_IFCHR | 0666}}, {}},
      {"duplicate", {{"ok", "1"}, {"evil", "x"}, {"evim", "y"}}, {"evim", "evil"}},
      {"duplicate by case", {{"ok", "1"}, {"EVIL", "x"}, {"evil", "y"}}, {}},
      {"file and folder", {{"ok", "1"}, {"evil", "x"}, {"evil/b", "y"}}, {}},
      {"folder in plain mode", {{"ok", "1"}, {"sub/evil", "x"}}, {}, true},
      {"folder entry in plain mode", {{"ok", "1"}, {"sub/", ""}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = makeArchive(archive, c.items);
    if (!c.patch.first.empty()) writeBytes(archive, patched(bytes, c.patch.first, c.patch.second));
    qb::UnzipOptions options;
    options.plainNamesOnly = c.plain;
    const auto r = extract(options);
    EXPECT_EQ(r.status, qb::UnzipResult::Refused) << r.message;
    // Lists the parent of dest, so that an entry escaping through ../ would show up as a new file
    // beside it.
    EXPECT_EQ(listing(tmp.path), (std::map<std::string, std::string>{
                                     {"a.zip", readBytes(archive)}, {"dest", "/"},
                                     {"dest/keep.bin", "old"}}));
  }
}

// Damage found while reading stops the extraction and takes back what was written.
TEST_F(UnzipTest, LyingSizesAndDamagedDataStopAndLeaveNoTemporaries) {
  // The undamaged first entry precedes the damaged one, so it may already be written when the
  // damage is found and must then be removed again.
  const std::string payload(5000, 'p');
  const std::string tail = "TAILDATA";
  struct Case {
    const char* what;
    std::string from, to;
  };
  // Stored entries keep their bytes as they are, so the size and the data can be patched.
  std::string bytes = makeArchive(archive, {{"first", payload}, {"keep.bin", tail}},
                                  ZIP_CM_STORE);
  // The explicit length is needed because the zero bytes would end a C string. These are
  // little-endian 32-bit sizes, and a header holds the compressed size directly before the
  // uncompressed one, so two of them joined match that pair for the 8-byte tail.
  const std::string size8(reinterpret_cast<const char*>("\x08\x00\x00\x00"), 4);
  const std::string size7(reinterpret_cast<const char*>("\x07\x00\x00\x00"), 4);
  const std::string size9(reinterpret_cast<const char*>("\x09\x00\x00\x00"), 4);
  const std::vector<Case> cases = {
      {"crc error", tail, "TAILDATB"},
      {"declared smaller", size8 + size8, size8 + size7},
      {"declared larger", size8 + size8, size9 + size9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string hostile = patched(bytes, c.from, c.to);
    // Proves that the patch hit something; an unchanged archive would test nothing here.
    ASSERT_NE(hostile, bytes);
    writeBytes(archive, hostile);
    EXPECT_EQ(extract().status, qb::UnzipResult::Refused);
    EXPECT_EQ(listing(dest), (std::map<std::string, std::string>{{"keep.bin", "old"}}));
  }
}

TEST_F(UnzipTest, SizeAndCountCapsRefuseBeforeWriting) {
  makeArchive(archive, {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  struct Case {
    const char* what;
    qb::UnzipOptions options;
  };
  // Each cap is one below what the archive needs: 600 bytes per entry, 1200 in total, two entries.
  // The other limits keep their defaults, so only the named one can refuse.
  qb::UnzipOptions entry, total, count;
  entry.maxEntrySize = 599;
  total.maxTotalSize = 1199;
  count.maxEntries = 1;
  for (const Case& c : {Case{"entry", entry}, Case{"total", total}, Case{"count", count}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(extract(c.options).status, qb::UnzipResult::Refused);
    EXPECT_EQ(listing(dest).size(), 1u);
  }
  // The caps are inclusive: exactly reaching all three is allowed.
  qb::UnzipOptions exact;
  exact.maxEntrySize = 600;
  exact.maxTotalSize = 1200;
  exact.maxEntries = 2;
  EXPECT_TRUE(extract(exact));
}

TEST_F(UnzipTest, LinkInTheDestinationIsNotFollowed) {
  const fs::path outside = tmp.path / "outside";
  fs::create_directory(outside);
  // The entry's name is harmless in itself; only the link already in the destination would carry
  // the write outside.
  fs::create_directory_symlink(outside, dest / "sub");
  makeArchive(archive, {{"sub/evil", "x"}});
  EXPECT_EQ(extract().status, qb::UnzipResult::Refused);
  EXPECT_TRUE(fs::is_empty(outside));

  // A link with an entry's name is replaced, never written through.
  fs::create_symlink(outside / "target", dest / "file");
  makeArchive(archive, {{"file", "data"}});
  ASSERT_TRUE(extract());
  EXPECT_FALSE(fs::is_symlink(dest / "file"));
  EXPECT_EQ(readBytes(dest / "file"), "data");
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(UnzipTest, CancelLeavesTheDestinationAsItWas) {
  makeArchive(archive, {{"keep.bin", std::string(200000, 'n')}, {"other", "x"}});
  int calls = 0;
  // The first report continues and the second cancels, so the test relies on at least two reports
  // arriving before the extraction ends.
  const auto r = extract({}, [&](double) { return ++calls < 2; });
  EXPECT_EQ(r.status, qb::UnzipResult::Cancelled);
  EXPECT_EQ(listing(dest), (std::map<std::string, std::string>{{"keep.bin", "old"}}));
}

TEST(UnzipNames, Checks) {
  // Only whole components of one or two dots are refused, so "..." and "a..b" pass. One trailing
  // slash marks a folder and is accepted, except with the plain-names flag set.
  for (const char* good : {"a", "a.b", "dir/", "a/b/c.txt", "...", "a..b"})
    EXPECT_TRUE(qb::isSafeArchiveName(good, false)) << good;
  for (const char* bad : {"", "/", "/a", "..", ".", "a/..", "./a", "a\\b", "a//b", "a\nb"})
    EXPECT_FALSE(qb::isSafeArchiveName(bad, false)) << bad;
  EXPECT_TRUE(qb::isSafeArchiveName("update.bin", true));
  EXPECT_FALSE(qb::isSafeArchiveName("a/b", true));
  EXPECT_FALSE(qb::isSafeArchiveName("a/", true));
}

}  // namespace
