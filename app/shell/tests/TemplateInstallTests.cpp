// Compressed templates: names, installation at launch and from outside, hostile and broken
// archives, interrupted installs; and the shipped presets merged into the user's list.
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/export/EditTemplatePackage.h"
#include "app/document/ZQSController.h"
#include "app/shell/PresetMerge.h"
#include "app/shell/TemplateInstall.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVTemplateArray.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/ValuePlist.h"
#include "libs/common/testing/TempDir.h"
#include "libs/common/testing/ZipMaker.h"
#include "libs/metadata/AlertHook.h"

namespace {

namespace fs = std::filesystem;
using qb::test::TempDir;
using qb::test::ZipItem;
using namespace qb::shell;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// An unopenable file gives an empty string, because the iterators are then at their end from the
// start. A missing file and an empty one look alike here, so tests that care compare contents or
// use tree().
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Large contents by size and digest, so that a failure prints readably.
std::string summary(const std::string& bytes) {
  // Up to 100 bytes are compared as they are. A 300000 byte movie turns into "300000 bytes, digest
  // N" instead. std::hash promises the same value only within one run of the program, so a summary
  // can be compared with another from the same run but not stored as an expected constant.
  if (bytes.size() <= 100) return bytes;
  return std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file and folder under `root` (hidden ones too), with the contents of the files.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  // The error code overloads keep a missing root from throwing: ec is set, the loop does not run
  // and the map is empty. Tests use that to state "nothing written" whether or not the templates
  // folder was made.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    // is_directory() follows links, so the second test keeps a link to a folder from being noted
    // as a folder. Folders are stored as "/", which makes an empty leftover folder show up in a
    // comparison too.
    if (it->is_directory() && !it->is_symlink()) {
      found[name] = "/";
      continue;
    }
    found[name] = summary(readFile(it->path()));
  }
  return found;
}

// The items of a template package "<package>" as our writer lays it out; `media` bytes in a
// movie of its Media folder.
std::vector<ZipItem> package(const std::string& package, const std::string& media = "frames") {
  // The cut is at the first "_V": "Surf_V2.zvt" gives the stem "Surf", which becomes the
  // TemplateName in the description. Without "_V" find() returns npos and the whole name is the
  // stem.
  const std::string stem = package.substr(0, package.find("_V"));
  return {{package + "/", ""},
          {package + "/" + package,
           R"({"TemplateDescription": {"TemplateName": ")" + stem + R"(", "NumberOfClips": "1"}})"},
          {package + "/Media/", ""},
          {package + "/Media/clip.mp4", media}};
}

// Bytes that do not compress, so that an archive of them is as large as they are.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // The fixed seed makes the bytes the same in each run, so an offset into an archive built from
  // them points to the same kind of data every time. The unsigned state wraps at 32 bits by
  // design.
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top eight bits are taken because the low bits of such a generator repeat after short
    // periods, which a compressor could make use of.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The left list is taken by value and extended, so the items of b follow those of a in the
// archive. The refusal tests rely on this: the offending item comes after a complete, valid
// package, and the whole archive must still be refused.
std::vector<ZipItem> operator+(std::vector<ZipItem> a, const std::vector<ZipItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Captures alerts while it lives.
struct Alerts {
  std::vector<std::string> texts;
  Alerts() {
    // The hook holds a pointer to this object, so the object has to stay where it is while the
    // hook is set, and the destructor has to clear the hook before `texts` goes away.
    qb::setAlertHook([this](const std::string& text) { texts.push_back(text); });
  }
  ~Alerts() { qb::setAlertHook({}); }
};

struct HookReset {
  ~HookReset() { setTemplateUnpackHookForTesting(nullptr); }
};

TEST(TemplateNames, VersionAndUnversionedNameOfCompressedTemplates) {
  struct Case {
    const char* name;
    int version;
    const char* unversioned;  // null: none
    const char* package;
  };
  // The three answers follow separate rules. The version needs a .zvtz ending in either case and a
  // capital "_V", and takes the leading digits: "Beach_V3b.zvtz" gives 3, a number too large for
  // int gives 0. The unversioned name is cut at "_V" whatever the ending. The package name is the
  // file name without its last character, so "Beach_V12.zvt" becomes "Beach_V12.zv".
  const Case cases[] = {
      {"Beach_V12.zvtz", 12, "Beach.zvt", "Beach_V12.zvt"},
      {"My_Video_V2.zvtz", 2, "My.zvt", "My_Video_V2.zvt"},  // last "_V" for the version, first for the name
      {"Beach.zvtz", 0, nullptr, "Beach.zvt"},
      {"Beach_V12.zvt", 0, "Beach.zvt", "Beach_V12.zv"},
      {"Beach_V12.ZVTZ", 12, "Beach.zvt", "Beach_V12.ZVT"},
      {"Beach_v12.zvtz", 0, nullptr, "Beach_v12.zvt"},
      {"Beach_Vx.zvtz", 0, "Beach.zvt", "Beach_Vx.zvt"},
      {"Beach_V3b.zvtz", 3, "Beach.zvt", "Beach_V3b.zvt"},
      {"Beach_V.zvtz", 0, "Beach.zvt", "Beach_V.zvt"},
      {"Beach_V99999999999.zvtz", 0, "Beach.zvt", "Beach_V99999999999.zvt"},
      {"A.zvtz_V3", 0, "A.zvtz.zvt", "A.zvtz_V"},
      {".zvtz_V3", 0, ".zvtz.zvt", ".zvtz_V"},
      {"_V4.zvtz", 4, ".zvt", "_V4.zvt"},
      {"/home/x_Vids/Beach_V2.zvtz", 2, "/home/x_Vids/Beach.zvt", "Beach_V2.zvt"},
      {"/home/x_V9/Beach.zvtz", 0, nullptr, "Beach.zvt"},
      {"", 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(templateVersionFromCompressedTemplateName(name), c.version);
    const QString unversioned = compressedTemplateUnversionedNameFromTemplateName(name);
    // Null is checked apart from the text because QString compares a null string equal to an empty
    // one. Null means that the file name has no "_V"; a "_V" in a folder name, as in
    // "/home/x_V9/Beach.zvtz", does not count.
    EXPECT_EQ(unversioned.isNull(), c.unversioned == nullptr);
    if (c.unversioned) {
      EXPECT_EQ(unversioned, QString::fromUtf8(c.unversioned));
    }
    EXPECT_EQ(packageNameOfCompressedTemplate(name), QString::fromUtf8(c.package));
  }
  // By default the folder stays in front of the unversioned name, as the table's
  // "/home/x_Vids/Beach.zvt" shows. With the second argument true, the file name alone is
  // returned.
  EXPECT_EQ(compressedTemplateUnversionedNameFromTemplateName("/home/x/Beach_V2.zvtz", true), "Beach.zvt");
}

class TemplateUnpack : public testing::Test {
 protected:
  TempDir dir{"shell_templates"};
  // Declared after `dir` because its initializer reads dir.path, and members are initialized in
  // declaration order. The folder itself is not created here, so the first install in a test also
  // has to make it.
  fs::path templates = dir.path / "Templates";

  fs::path zip(const std::string& name, const std::vector<ZipItem>& items) {
    const fs::path p = dir.path / name;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a path. A failed build of the archive is reported under its name and
    // the test goes on.
    EXPECT_FALSE(qb::test::makeZip(p, items).empty()) << name;
    return p;
  }
};

TEST_F(TemplateUnpack, UnpacksThePackageDropsMacFolderAndTheListSeesIt) {
  const fs::path archive = zip("Surf_V2.zvtz", package("Surf_V2.zvt") + std::vector<ZipItem>{
                                                   {"__MACOSX/", ""},
                                                   {"__MACOSX/Surf_V2.zvt/._Surf_V2.zvt", "resource fork"}});
  const TemplateUnpackResult result = unpackCompressedTemplate(archive, templates);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.installed, std::vector<std::string>{"Surf_V2.zvt"});
  const std::map<std::string, std::string> want = {
      {"Surf_V2.zvt", "/"},
      {"Surf_V2.zvt/Surf_V2.zvt", R"({"TemplateDescription": {"TemplateName": "Surf", "NumberOfClips": "1"}})"},
      {"Surf_V2.zvt/Media", "/"},
      {"Surf_V2.zvt/Media/clip.mp4", "frames"}};
  // The whole tree is compared, hidden entries included, so a __MACOSX folder or a leftover
  // temporary would appear as an extra key and fail the test.
  EXPECT_EQ(tree(templates), want);

  const auto listed = qb::scanTemplatesFolder(q(templates));
  ASSERT_EQ(listed.size(), 1u);
  // The description says "Surf"; the list gives the name in capitals.
  EXPECT_EQ(listed[0]->templateName(), "SURF");
  EXPECT_TRUE(isCompressedTemplateInstalled(q(archive), q(templates)));
  // The check goes by the versioned package name: an installed Surf_V2.zvt does not count for
  // Surf_V3.zvtz. That archive is never created here, so the answer cannot come from its contents.
  EXPECT_FALSE(isCompressedTemplateInstalled(q(dir.path / "Surf_V3.zvtz"), q(templates)));
}

// Cancelling through the progress callback leaves nothing behind.
TEST_F(TemplateUnpack, ACancelledUnpackWritesNothing) {
  const fs::path archive = zip("Long_V1.zvtz", package("Long_V1.zvt", noise(300000)));
  std::vector<double> heard;
  const TemplateUnpackResult result = unpackCompressedTemplate(archive, templates, {}, [&heard](double fraction) {
    heard.push_back(fraction);
    // The first call leaves one entry and returns true, the second leaves two and returns false.
    // Exactly two entries afterwards show that the callback is not called again once it has
    // refused.
    return heard.size() < 2;
  });
  EXPECT_FALSE(result);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(tree(templates).empty());

  heard.clear();
  ASSERT_TRUE(unpackCompressedTemplate(archive, templates, {}, [&heard](double fraction) {
    heard.push_back(fraction);
    return true;
  }));
  ASSERT_GE(heard.size(), 2u);
  // Progress must not go backwards, and a finished install must report exactly 1.0 at the end, so
  // a progress display can rely on both.
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), 1.0);
}

// Hostile, broken or unusable archives: refused, the templates folder exactly as it was, no
// temporary left behind.
TEST_F(TemplateUnpack, RefusedArchivesWriteNothing) {
  // One package is installed first, so that each refusal is checked against a folder with
  // something to lose. The last case offers the same package again and must leave the installed
  // copy as it is.
  ASSERT_TRUE(unpackCompressedTemplate(zip("Old_V1.zvtz", package("Old_V1.zvt")), templates));
  const auto before = tree(templates);

  // 8 << 20 is 8388608 zero bytes. They shrink to very little in the archive, so the refusal has
  // to come from the unpacked size and not from the size of the archive file.
  const std::string bomb(8 << 20, '\0');
  // Incompressible contents keep this archive about 300000 bytes long, so offset 150000 falls
  // inside the movie's data. "garbage" replaces exactly seven bytes, 150000 to 150006, which
  // leaves the length and the directory at the archive's end intact. Cutting the archive in half
  // loses that directory, hence the different cause.
  const std::string good = readFile(zip("Good_V1.zvtz", package("Good_V1.zvt", noise(300000))));
  struct Case {
    const char* what;
    std::vector<ZipItem> items;  // empty: `bytes` are the archive
    std::string bytes;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"parent folder", package("A_V1.zvt") + std::vector<ZipItem>{{"A_V1.zvt/../../evil", "x"}}, "", "not allowed"},
      {"absolute name", package("A_V1.zvt") + std::vector<ZipItem>{{"/Absolute_V1.zvt/evil", "x"}}, "", "not allowed"},
      {"symbolic link", package("A_V1.zvt") + std::vector<ZipItem>{{"A_V1.zvt/Media/link.mp4", "../../../outside", S_IFLNK | 0777}},
       "", "link"},
      {"size bomb", package("A_V1.zvt", bomb), "", "too large"},
      {"truncated", {}, good.substr(0, good.size() / 2), "cannot be opened"},
      {"damaged data", {}, good.substr(0, 150000) + "garbage" + good.substr(150007), "damaged"},
      {"not a zip", {}, "PK not really", "cannot be opened"},
      {"no package", {{"readme.txt", "hello"}, {"Folder/", ""}}, "", "no template package"},
      {"the installed package again, too large", package("Old_V1.zvt", bomb), "", "too large"},
  };
  TemplateUnpackLimits limits;
  // 1 << 20 is 1048576 bytes: below the 8 MiB entry, above the 300000 byte movie. The damaged
  // archive is therefore refused for its damage and not for its size.
  limits.maxEntrySize = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path archive = dir.path / "A_V1.zvtz";
    if (c.items.empty())
      writeFile(archive, c.bytes);
    else
      archive = zip("A_V1.zvtz", c.items);
    const TemplateUnpackResult result = unpackCompressedTemplate(archive, templates, limits);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
    EXPECT_EQ(tree(templates), before);
  }
}

// killAt() is given just the point reached, so the point to die at is handed over through this
// global. It is set in the child after the fork, which leaves the parent's copy untouched.
TemplateUnpackPoint gKillAt;
void killAt(TemplateUnpackPoint point);

// An archive of a package that is installed replaces it whole: the old package's files are
// gone, none of the new one's missing. When the install fails after the swap, the old package
// is back as it was; a killed install leaves the old or the new one, never a mix.
TEST_F(TemplateUnpack, AnInstalledPackageIsReplacedWhole) {
  // dropped.mp4 has no counterpart in the newer package. If an install merged files into the old
  // folder instead of replacing it, this file would survive.
  const std::vector<ZipItem> older =
      package("Old_V1.zvt", "old frames") + std::vector<ZipItem>{{"Old_V1.zvt/Media/dropped.mp4", "gone"}};
  ASSERT_TRUE(unpackCompressedTemplate(zip("Old_V1.zvtz", older), templates));
  const auto before = tree(templates);

  // The second package is taken out of the temporary folder once the first went in: its
  // move fails, and the replaced package is put back.
  static fs::path gTemplates;
  // Assigned apart from the declaration because a static's initializer runs once per process,
  // while the folder is a new one for each run of the test. Being static, the path can be used by
  // the lambda without a capture.
  gTemplates = templates;
  setTemplateUnpackHookForTesting([](TemplateUnpackPoint point) {
    // The hook is called at several points of an install. Acting earlier would make the first move
    // fail as well, and there would be no finished swap to undo.
    if (point != TemplateUnpackPoint::packageMovedIn) return;
    for (const auto& e : fs::directory_iterator(gTemplates))
      if (e.path().filename().string().rfind(".zvtz-unpack-", 0) == 0) fs::remove_all(e.path() / "Zed_V1.zvt");
  });
  const TemplateUnpackResult failed =
      unpackCompressedTemplate(zip("Two_V1.zvtz", package("Old_V1.zvt", "new frames") + package("Zed_V1.zvt")), templates);
  // The hook outlives the call it was set for, so it is cleared before the next install.
  setTemplateUnpackHookForTesting(nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(tree(templates), before);

  const TemplateUnpackResult result =
      unpackCompressedTemplate(zip("Old_V1.zvtz", package("Old_V1.zvt", "new frames") + package("New_V1.zvt")), templates);
  ASSERT_TRUE(result) << result.error;
  // The archive has Old_V1 before New_V1, yet the result lists New_V1 first: the names come back
  // sorted, not in archive order.
  EXPECT_EQ(result.installed, (std::vector<std::string>{"New_V1.zvt", "Old_V1.zvt"}));
  const auto after = tree(templates);
  // This listing includes hidden entries, so it also shows that neither the temporary folder nor
  // the set-aside old package is left.
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(templates)) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"New_V1.zvt", "Old_V1.zvt"}));
  EXPECT_EQ(after.at("Old_V1.zvt/Media/clip.mp4"), "new frames");
  EXPECT_EQ(after.count("Old_V1.zvt/Media/dropped.mp4"), 0u);
  EXPECT_EQ(after.at("New_V1.zvt/Media/clip.mp4"), "frames");

  // Killed before the swap: the installed package is whole and the next install replaces it.
  const std::string media(300000, 'r');
  const fs::path archive = zip("Old_V1.zvtz", package("Old_V1.zvt", media));
  const pid_t child = ::fork();
  // The child ends through _exit(), which skips destructors and exit handlers. Otherwise it would
  // run the clean-up of objects it shares with the parent's test, such as the temporary folder.
  if (child == 0) {
    gKillAt = TemplateUnpackPoint::beforeMovingIn;
    setTemplateUnpackHookForTesting(killAt);
    ::_exit(unpackCompressedTemplate(archive, templates) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // If the install never reached the chosen point, the child would exit with 0 or 1 and this would
  // fail, so the checks below cannot pass without a real kill.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  std::map<std::string, std::string> installed;
  // "Old_V1.zvt/" has 11 characters, so "Old_V1.zvt/Media/clip.mp4" becomes "Media/clip.mp4", the
  // form tree() gives when started at the package. The package is compared alone because a killed
  // install may leave its hidden temporary beside it.
  for (const auto& [name, contents] : after)
    if (name.rfind("Old_V1.zvt/", 0) == 0) installed[name.substr(11)] = contents;
  EXPECT_EQ(tree(templates / "Old_V1.zvt"), installed);
  ASSERT_TRUE(unpackCompressedTemplate(archive, templates));
  EXPECT_EQ(tree(templates).at("Old_V1.zvt/Media/clip.mp4"), summary(media));
}

// What the user sees: an alert naming the file and the cause; nothing added to the list.
TEST_F(TemplateUnpack, OpeningABadTemplateAlertsWithItsNameAndCause) {
  // The delegate installs into qb::templatesPath(), not into the fixture's own folder. That path
  // is shared by the tests of this program, so it is emptied first.
  fs::remove_all(qb::templatesPath().toStdString());
  Alerts alerts;
  Zorvi_Quorbeam_StudioAppDelegate delegate{Zorvi_Quorbeam_StudioAppDelegate::Environment{}};
  const fs::path archive = zip("Evil_V1.zvtz", package("Evil_V1.zvt") + std::vector<ZipItem>{{"../escape", "x"}});
  EXPECT_FALSE(delegate.upackAndCopyTemplate(q(archive)));
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_NE(alerts.texts[0].find("\"Evil_V1.zvtz\""), std::string::npos) << alerts.texts[0];
  EXPECT_NE(alerts.texts[0].find("\"../escape\" is not allowed"), std::string::npos) << alerts.texts[0];
  EXPECT_TRUE(tree(qb::templatesPath().toStdString()).empty());

  EXPECT_TRUE(delegate.upackAndCopyTemplate(q(zip("Fine_V1.zvtz", package("Fine_V1.zvt")))));
  // Still one: the count covers the whole test, so the good archive has raised no alert of its
  // own.
  EXPECT_EQ(alerts.texts.size(), 1u);
  ASSERT_EQ(qb::ZVTemplateArray::sharedInstance().templates().size(), 1u);
  EXPECT_EQ(qb::ZVTemplateArray::sharedInstance().templates()[0]->templateName(), "FINE");
}

// A template counts as installed by its exact versioned name: the same version is left alone
// (even when its archive would not unpack), a newer one is installed beside the older.
TEST_F(TemplateUnpack, InstalledVersionIsKeptAndANewerOneGoesBesideIt) {
  const fs::path installed = qb::templatesPath().toStdString();
  fs::remove_all(installed);
  Alerts alerts;
  Zorvi_Quorbeam_StudioAppDelegate delegate{Zorvi_Quorbeam_StudioAppDelegate::Environment{}};
  ASSERT_TRUE(delegate.templateInstallDefaultTemplate(q(zip("Intro_V2.zvtz", package("Intro_V2.zvt", "v2")))));
  const auto v2 = tree(installed);

  // The archive is overwritten with text that cannot be unpacked. Success with an unchanged tree
  // therefore shows that the installed name settles the matter before the archive is read.
  writeFile(dir.path / "Intro_V2.zvtz", "not an archive");
  EXPECT_TRUE(delegate.templateInstallDefaultTemplate(q(dir.path / "Intro_V2.zvtz")));
  EXPECT_EQ(tree(installed), v2);

  EXPECT_TRUE(delegate.templateInstallDefaultTemplate(q(zip("Intro_V3.zvtz", package("Intro_V3.zvt", "v3")))));
  const auto both = tree(installed);
  EXPECT_EQ(both.at("Intro_V2.zvt/Media/clip.mp4"), "v2");
  EXPECT_EQ(both.at("Intro_V3.zvt/Media/clip.mp4"), "v3");
  EXPECT_TRUE(alerts.texts.empty());

  EXPECT_FALSE(delegate.templateInstallDefaultTemplate(q(dir.path / "Missing_V1.zvtz")));
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_NE(alerts.texts[0].find("No default templates were installed"), std::string::npos);
  EXPECT_NE(alerts.texts[0].find("\"Missing_V1.zvtz\""), std::string::npos);
  EXPECT_FALSE(delegate.templateInstallDefaultTemplate(QString()));
}

// Under a file size limit an install either puts the whole package in or nothing; the next
// install without the limit succeeds.
TEST_F(TemplateUnpack, AFileSizeLimitLeavesTheWholePackageOrNone) {
  const std::string media(200000, 'm');
  const fs::path archive = zip("Big_V1.zvtz", package("Big_V1.zvt", media));
  // The limit applies to each file written, and the movie is the largest at 200000 bytes. 199999
  // is one byte short and must fail; 200000 just fits. An unpacker that wrote any single file
  // larger than the movie would fail the last case.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{199999}, rlim_t{200000}}) {
    SCOPED_TRACE(std::to_string(limit) + " bytes");
    fs::remove_all(templates);
    const pid_t child = ::fork();
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privilege and would hinder the rest of the tests. SIGXFSZ is ignored so that a write past
    // the limit returns an error the installer can handle, instead of ending the process.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::_exit(unpackCompressedTemplate(archive, templates) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const bool installed = WEXITSTATUS(status) == 0;
    EXPECT_EQ(installed, limit >= media.size());
    const auto after = tree(templates);
    if (installed)
      EXPECT_EQ(after.at("Big_V1.zvt/Media/clip.mp4"), summary(media));
    else
      EXPECT_TRUE(after.empty()) << after.begin()->first;
    // After a failure the same archive is installed without the limit, which shows that the failed
    // attempt left nothing that blocks the next one.
    if (!installed) {
      ASSERT_TRUE(unpackCompressedTemplate(archive, templates));
      EXPECT_EQ(tree(templates).at("Big_V1.zvt/Media/clip.mp4"), summary(media));
    }
  }
}

void killAt(TemplateUnpackPoint point) {
  // SIGKILL cannot be caught, so no destructor or clean-up of the installer runs after this line.
  // At other points the function returns and the install goes on.
  if (point == gKillAt) ::raise(SIGKILL);
}

// A killed install leaves no package under its name, only a hidden temporary that the next
// install removes.
TEST_F(TemplateUnpack, AKilledInstallLeavesNoPackageAndTheNextOneSucceeds) {
  const std::string media(300000, 'k');
  const fs::path archive = zip("Cut_V1.zvtz", package("Cut_V1.zvt", media));
  // The first point is reached while contents are being written to the temporary, the second when
  // they are complete but nothing has its final name yet. In both the package must be absent, not
  // partial.
  for (const TemplateUnpackPoint point : {TemplateUnpackPoint::dataWritten, TemplateUnpackPoint::beforeMovingIn}) {
    SCOPED_TRACE(point == TemplateUnpackPoint::dataWritten ? "while writing" : "before moving in");
    fs::remove_all(templates);
    const pid_t child = ::fork();
    if (child == 0) {
      gKillAt = point;
      setTemplateUnpackHookForTesting(killAt);
      ::_exit(unpackCompressedTemplate(archive, templates) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the install was not stopped there";
    EXPECT_FALSE(fs::exists(templates / "Cut_V1.zvt"));
    // The hidden temporary may still hold a complete package at this moment; the template list
    // must not offer it.
    EXPECT_TRUE(qb::scanTemplatesFolder(q(templates)).empty());

    ASSERT_TRUE(unpackCompressedTemplate(archive, templates));
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(templates)) top.insert(e.path().filename().string());
    // The equality covers the clean-up too: the temporary of the killed install would be a second
    // name here.
    EXPECT_EQ(top, std::set<std::string>{"Cut_V1.zvt"});
    EXPECT_EQ(summary(readFile(templates / "Cut_V1.zvt/Media/clip.mp4")), summary(media));
  }
}

// The program's own shipped template installs into an empty data folder, once.
TEST(ShippedData, ShippedTemplateInstallsAndTheTemplateListSeesIt) {
  fs::remove_all(qb::templatesPath().toStdString());
  Alerts alerts;
  Zorvi_Quorbeam_StudioAppDelegate delegate{Zorvi_Quorbeam_StudioAppDelegate::Environment{}};
  delegate.doTemplateInstall();
  // The message part of EXPECT_TRUE is evaluated on failure alone, so front() is not called on an
  // empty list.
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts.front();
  const auto& listed = qb::ZVTemplateArray::sharedInstance().templates();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->templateName(), "STARTER");
  // What a project reads when the template is chosen: a storyboard and its description.
  std::string error;
  const auto main = qb::document::EditTemplatePackage(qb::templatesPath().toStdString() + "/Starter_V1.zvt")
                        .readMainFile(error);
  ASSERT_TRUE(main) << error;
  EXPECT_TRUE(main->playlist.has_value());
  EXPECT_FALSE(listed[0]->templateThumbnail().isNull());
  // It shows what a template is: cuts to fill, with their length.
  EXPECT_EQ(listed[0]->clipTimeAndCount(), " 0:12  |  3 cuts");
  QSettings().setValue(QLatin1String(ZQSController::kSeenEditTutorialKey), true);
  qb::document::PlayerStatics::setFunctions([] { return 0; }, [] { return 0; });
  {
    ZQSController project;
    project.projectWindow().templates().loadTemplateIntoPlaylist(listed[0]);
    EXPECT_TRUE(alerts.texts.empty()) << alerts.texts.front();
    const auto board = project.storyboard();
    ASSERT_TRUE(board);
    // Both counts start at 0, so a call that leaves its argument alone fails the comparisons
    // below. For the second, 4 seconds at 29.97 make 119.88 frames, 120 when rounded, and three
    // cuts make 360.
    unsigned cuts = 0, frames = 0;
    board->getPlayListTrackVisualNumEntries(0, &cuts);
    board->getTotalNumPlayableFrames(&frames);
    EXPECT_EQ(cuts, 3u);
    EXPECT_EQ(frames, 360u) << "four seconds each at 29.97 frames a second";
    EXPECT_TRUE(board->isTemplateLocked());
  }
  // Cleared after the inner block, so the project is destroyed while the player functions are
  // still in place.
  qb::document::PlayerStatics::setFunctions({}, {});

  // Installed already: the next launch leaves it as it is.
  const auto before = tree(qb::templatesPath().toStdString());
  // The unchanged tree and the single list entry show that a second launch neither unpacks again
  // nor lists the template twice.
  delegate.doTemplateInstall();
  EXPECT_EQ(tree(qb::templatesPath().toStdString()), before);
  EXPECT_EQ(qb::ZVTemplateArray::sharedInstance().templates().size(), 1u);
}

// The gain tells entries of the same name apart: in the tables below a user's "Warm" has 2.0 and
// the shipped one 1.1, so the result shows which side was kept.
qb::Dictionary preset(double gain) { return {{"applyWB", true}, {"wbR", gain}}; }

TEST(PresetMerge, ShippedEntriesReplaceSameNamedOnesAndUserOnlyEntriesStay) {
  struct Case {
    const char* what;
    qb::Dictionary user, shipped, want;
  };
  const Case cases[] = {
      {"first launch", {}, {{"Warm", preset(1.1)}}, {{"Warm", preset(1.1)}}},
      {"same name", {{"Warm", preset(2.0)}}, {{"Warm", preset(1.1)}}, {{"Warm", preset(1.1)}}},
      {"user only",
       {{"Mine", preset(3.0)}, {"Warm", preset(2.0)}},
       {{"Warm", preset(1.1)}, {"Cool", preset(0.9)}},
       {{"Mine", preset(3.0)}, {"Warm", preset(1.1)}, {"Cool", preset(0.9)}}},
      {"nothing shipped", {{"Mine", preset(3.0)}}, {}, {{"Mine", preset(3.0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The order of the arguments matters: the user's list comes first and the shipped one second,
    // and the second wins for a shared name. Swapped, "Warm" would keep 2.0.
    EXPECT_EQ(mergePresets(c.user, c.shipped), c.want);
  }
}

std::string plist(const qb::Dictionary& d) { return *qb::valueToPlist(qb::Value(d)); }

// The span points into the string and copies nothing, so the string must outlive its use. A
// temporary, as in bytes("garbage"), lasts until the end of the full expression and so covers the
// call it is passed to.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PresetMerge, TheUserListIsCreatedMergedOrLeftAloneWhenUnreadable) {
  TempDir dir{"shell_presets"};
  const std::string shipped = plist({{"Warm", preset(1.1)}});

  // First launch: folder and file made.
  const fs::path list = dir.path / "new" / "folder" / "presets.plist";
  ASSERT_EQ(mergeShippedPresetList(bytes(shipped), list).status, PresetMergeResult::Merged);
  // Parsed values are compared, not bytes, so the layout of the written list is free to change.
  EXPECT_EQ(qb::valueFromPlist(readFile(list)), qb::Value(qb::Dictionary{{"Warm", preset(1.1)}}));

  // Binary lists are read too; the merged list is written whole.
  const fs::path binary = dir.path / "binary.plist";
  writeFile(binary, *qb::valueToPlist(qb::Value(qb::Dictionary{{"Mine", preset(3.0)}}), qb::PlistFormat::Binary));
  ASSERT_EQ(mergeShippedPresetList(bytes(shipped), binary).status, PresetMergeResult::Merged);
  EXPECT_EQ(qb::valueFromPlist(readFile(binary)),
            qb::Value(qb::Dictionary{{"Mine", preset(3.0)}, {"Warm", preset(1.1)}}));

  // A list that exists but cannot be read stays byte for byte; a folder in its place too.
  for (const std::string& damaged : {std::string("<plist><dict><key>Mine</key>"), std::string("[1,2]"),
                                    *qb::valueToPlist(qb::Value(qb::Array{qb::Value(1)}))}) {
    const fs::path file = dir.path / "damaged.plist";
    writeFile(file, damaged);
    // The three inputs fail for different reasons: XML that breaks off, text that is no property
    // list, and a valid list whose root is an array and not a dictionary. Merging into any of them
    // would replace data the user might still recover.
    EXPECT_EQ(mergeShippedPresetList(bytes(shipped), file).status, PresetMergeResult::UserUnreadable);
    EXPECT_EQ(readFile(file), damaged);
  }
  fs::create_directories(dir.path / "folder.plist");
  EXPECT_EQ(mergeShippedPresetList(bytes(shipped), dir.path / "folder.plist").status, PresetMergeResult::UserUnreadable);

  // Nothing shipped that reads: nothing written, not even a new file.
  const fs::path untouched = dir.path / "untouched.plist";
  EXPECT_EQ(mergeShippedPresetList(bytes("garbage"), untouched).status, PresetMergeResult::ShippedUnreadable);
  EXPECT_FALSE(fs::exists(untouched));
}

TEST(ShippedData, ShippedPresetsMergeIntoTheUsersList) {
  const fs::path list = qb::presetPlistPath().toStdString();
  fs::remove_all(list.parent_path());
  Zorvi_Quorbeam_StudioAppDelegate delegate{Zorvi_Quorbeam_StudioAppDelegate::Environment{}};
  delegate.mergeShippedPresets();
  QFile shipped(":/shell/presets.plist");
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  const QByteArray shippedBytes = shipped.readAll();
  const auto want = qb::valueFromPlist(std::string_view(shippedBytes.constData(), shippedBytes.size()));
  // Without this check two lists that both fail to parse would compare equal below, and the test
  // would pass with no presets at all.
  ASSERT_TRUE(want && want->isDictionary() && !want->dictionary()->empty());
  EXPECT_EQ(qb::valueFromPlist(readFile(list)), want);
}

}  // namespace
