// Hostile projects, templates and presets, each opened in a child process of its own under an
// address-space bound: each is refused with the limit it broke, or opens within the bound, and
// every file outside it stays byte for byte as it was.
//
// The child is this program started again on one test (HostileChild.Open) with the file and
// its kind in the environment, so that it is a whole process of its own (no fork of a process
// with threads) and the bound holds for it alone.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/ReadText.h"

#include "libs/corrections/ColorDatabaseRecord.h"
#include "app/corrections/dialogs/DialogHooks.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "app/document/ZQSController.h"
#include "app/document/ZQSProjectPackage.h"
#include "app/uikit/TemplateMainFile.h"
#include "app/uikit/ZVTemplateArray.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "libs/common/TerminationRequest.h"
#include "libs/common/Unzip.h"
#include "libs/common/testing/HangBreaker.h"
#include "libs/common/testing/ZipMaker.h"
#include "libs/metadata/CodecPreferences.h"

#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::document;

// What the child may allocate beyond what it had when it was ready to open the file. Before
// the bounds, each case below took well over a gigabyte.
constexpr std::uint64_t kChildBound = std::uint64_t{768} << 20;

void writeText(const fs::path& p, std::string_view text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file of `size` bytes that takes no room: the reader must refuse it by its size.
void writeSparse(const fs::path& p, off_t size)
{
    fs::create_directories(p.parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every file under `root` but those under `skip`, with its bytes ("<dir>" for folders, "<fifo>"
// for FIFOs, never opened).
std::map<std::string, std::string> outside(const fs::path& root, const fs::path& skip)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const auto status = it->symlink_status();
        files[fs::relative(it->path(), root).string()] = fs::is_regular_file(status) ? readText(it->path())
                                                         : fs::is_directory(status)  ? "<dir>"
                                                                                     : "<other>";
    }
    return files;
}

std::uint64_t addressSpaceNow()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

qb::Data sidecarOf(const std::string& name, const std::string& content, std::uint16_t year)
{
    corrections::ColorDatabaseRecord r;
    r.name = name;
    r.date = {year, 6, 30, 14, 5, 9};
    r.data = qb::Data(content.begin(), content.end());
    qb::Data out;
    corrections::appendRecord(r, out);
    return out;
}

}  // namespace

// The child: opens one file as its kind says, under the bound, and writes what happened.
TEST(HostileChild, Open)
{
    const char* kind = std::getenv("QB_HOSTILE_KIND");
    const char* path = std::getenv("QB_HOSTILE_PATH");
    const char* result = std::getenv("QB_HOSTILE_RESULT");
    if (!kind || !path || !result) GTEST_SKIP() << "run by the HostileFiles tables";
    qb::setUpStudioSettings(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
    std::vector<std::string> alerts;
    qb::setAlertHook([&](const std::string& text) { alerts.push_back(text); });
    // No panel asks for media the records name: the test answers no file.
    qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
    // The user keeps his newer files when asked.
    corrections::dialogHooks().overwriteNewer = [](QWidget*, const QString&) { return false; };
    const std::string k = kind;

    // Everything the open needs of the program is loaded: the bound is for the open itself.
    ZQSController document;
    const rlimit bound{addressSpaceNow() + kChildBound, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &bound), 0);
    qb::test::HangBreaker breaker(20);

    bool opened = false;
    std::string said;
    if (k == "project") {
        opened = document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(path)), ZQSController::kProjectType);
    } else if (k == "template") {
        const auto t = readTemplatePackage(QString::fromStdString(path));
        opened = t != nullptr;
        if (t) said = std::to_string(t->templateThumbnail().width()) + "x" + std::to_string(t->templateThumbnail().height());
    } else if (k == "zip") {
        opened = ZipReader::open(path, said) != nullptr;
    } else if (k == "preset") {
        opened = corrections::PresetStore::importPreset(path, said).has_value();
    } else if (k == "presetlist") {
        opened = corrections::PresetStore(path).read(said).has_value();
    }
    for (const auto& a : alerts) said += (said.empty() ? "" : "\n") + a;
    std::ofstream(result) << (opened ? "opened\n" : "refused\n") << said;
    // No exit handlers or leak checks under the bound.
    std::fflush(nullptr);
    ::_exit(0);
}

namespace {

class HostileFiles : public DocumentFixture {
protected:
    fs::path dir() const { return fs::path(root.path().toStdString()); }

    struct Outcome {
        bool finished = false;  // the child wrote its answer
        bool opened = false;
        std::string said;
    };

    void runTable(bool projects);

    Outcome openInChild(const std::string& kind, const fs::path& file)
    {
        const fs::path answer = dir() / "answer.txt";
        fs::remove(answer);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QB_HOSTILE_KIND", kind.c_str(), 1);
            ::setenv("QB_HOSTILE_PATH", file.c_str(), 1);
            ::setenv("QB_HOSTILE_RESULT", answer.c_str(), 1);
            // Freed memory goes back at once: the bound is on what is held.
            std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            asan += ":quarantine_size_mb=8:detect_leaks=0:allocator_may_return_null=1";
            ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::execl("/proc/self/exe", "child", "--gtest_filter=HostileChild.Open", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A child that hangs is stopped: a bounded wait, polled.
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 120000 && !ended; waited += 20) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended) ::usleep(20000);
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        Outcome o;
        const std::string text = readText(answer);
        const auto newline = text.find('\n');
        o.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline != std::string::npos;
        if (o.finished) {
            o.opened = text.substr(0, newline) == "opened";
            o.said = text.substr(newline + 1);
        }
        return o;
    }
};

// Projects, then templates and presets: two halves, each well inside a test's time.
void HostileFiles::runTable(bool projects)
{
    const fs::path cases = dir() / "cases";
    const std::string clip = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    const std::string other = "0A1B2C3D-0000-4000-8000-00000000000B";
    // The user's own metadata of two clips, newer than any sidecar below.
    const fs::path db = CodecPreferences().lutsPath() / "db";
    writeText(db / (clip + ".colr"), "the user's newer metadata of the clip");
    writeText(db / (other + ".colr"), "the user's newer metadata of the other clip");

    // A project package "<name>.zqs" with `main` as its main file.
    auto project = [&](const std::string& name, const std::string& main) {
        const fs::path p = cases / (name + ".zqs");
        writeText(p / (name + ".zqs"), main);
        for (const char* f : kProjectFolders) fs::create_directories(p / f);
        return p;
    };
    auto records = [](std::size_t n, const std::string& record) {
        std::string bin;
        for (std::size_t i = 0; i < n; ++i) bin += (i ? "," : "") + record;
        return bin;
    };
    auto importRecord = [](const std::string& source, const std::string& extra = "") {
        return "{\"Path\": [\"file:///nowhere/" + source + "\"]" + extra + "}";
    };

    struct Case {
        std::string name, kind;
        fs::path file;
        bool opens;
        std::string says;  // part of the answer
    };
    std::vector<Case> table;

    table.push_back({"30,000 empty import records", "project",
                     project("Empty", "{\"fileversion\": 1, \"ImportBin\": [" + records(30000, "{}") + "]}"), true,
                     "30000 record(s)"});
    table.push_back({"3,000 import records", "project",
                     project("Many", "{\"fileversion\": 1, \"ImportBin\": [" +
                                         records(3000, importRecord("a.mp4")) + "]}"),
                     false, "more than the 2000"});
    {
        // Refused by its size, before a byte of it is read.
        const fs::path p = project("Large", "");
        writeSparse(p / "Large.zqs", off_t(kMainFileMaxBytes) + 1);
        table.push_back({"a main file past its bound", "project", p, false, "larger than 64 MB"});
    }
    {
        const fs::path p = project("Fifo", "");
        fs::remove(p / "Fifo.zqs");
        ASSERT_EQ(::mkfifo((p / "Fifo.zqs").c_str(), 0600), 0);
        table.push_back({"a main file that is a FIFO", "project", p, false, "not a regular file"});
    }
    {
        // One 8000 x 8000 picture named by eight records: decoded once, scaled.
        const fs::path p = project("Picture", "{\"fileversion\": 1, \"ImportBin\": [" +
                                                  records(8, importRecord("a.mp4", ", \"thumbnailpath\": \"big.jpg\"")) +
                                                  "]}");
        std::vector<std::uint8_t> grey(std::size_t(8000) * 8000 * 4, 128);
        const auto jpeg = encodeJpeg(grey.data(), 8000, 8000, 8000 * 4, 50);
        ASSERT_TRUE(jpeg);
        writeText(p / entry::kImportThumbnails / "big.jpg", std::string(jpeg->begin(), jpeg->end()));
        table.push_back({"one huge thumbnail named eight times", "project", p, true, ""});
    }
    {
        const fs::path p = project("Thumb", "{\"fileversion\": 1, \"ImportBin\": [" + importRecord("a.mp4") + "]}");
        writeSparse(p / entry::kImportThumbnails / "a.jpg", 3 << 20);
        table.push_back({"a thumbnail file past its bound", "project", p, false, "larger than 2 MB"});
    }
    {
        const std::string names = "\"referencemoviepath\": [" + records(8, "\"file:///x/sparse.mov\"") + "]";
        const fs::path p = project("Movie", "{\"fileversion\": 1, \"ImportBin\": [" +
                                                importRecord("a.mp4", ", " + names) + "]}");
        writeSparse(p / entry::kReferenceMovies / "sparse.mov", 200 << 20);
        table.push_back({"a 200 MB reference movie named eight times", "project", p, false, "larger than 16 MB"});
    }
    {
        const fs::path p = project("Eyes", "{\"fileversion\": 1, \"ImportBin\": [" +
                                               importRecord("a.mp4", ", \"referencemoviepath\": [\"l.mov\", \"r.mov\", "
                                                                     "\"x.mov\"]") +
                                               "]}");
        table.push_back({"three reference movies for two eyes", "project", p, false, "one for each eye"});
    }
    {
        std::string bin;
        for (int i = 0; i < 5; ++i) {
            const std::string l = "l" + std::to_string(i) + ".mov", r = "r" + std::to_string(i) + ".mov";
            bin += (i ? "," : "") + importRecord("a" + std::to_string(i) + ".mp4",
                                                 ", \"referencemoviepath\": [\"" + l + "\", \"" + r + "\"]");
        }
        const fs::path p = project("Total", "{\"fileversion\": 1, \"ImportBin\": [" + bin + "]}");
        for (int i = 0; i < 5; ++i)
            for (const char* eye : {"l", "r"})
                writeSparse(p / entry::kReferenceMovies / (eye + std::to_string(i) + ".mov"), 15 << 20);
        table.push_back({"reference movies past their total", "project", p, false, "64 MB together"});
    }
    {
        // Filed under one clip, carrying the other's file; and the clip's own, older than the user's.
        auto editRecord = [](const std::string& guid) {
            return "{\"itemType\": 1024, \"GUID\": \"" + guid + "\"}";
        };
        const fs::path p = project("Sidecars", "{\"fileversion\": 1, \"EditBin\": [" + editRecord(clip) + "," +
                                                   editRecord(other) + "]}");
        writeText(p / entry::kSidecarFiles / (clip + ".fdb"),
                  [&] { auto d = sidecarOf(other + ".colr", "replaced by a stranger's package", 2030); return std::string(d.begin(), d.end()); }());
        writeText(p / entry::kSidecarFiles / (other + ".fdb"),
                  [&] { auto d = sidecarOf(other + ".colr", "older metadata of the other clip", 2020); return std::string(d.begin(), d.end()); }());
        table.push_back({"sidecars of another clip or older than the user's files", "project", p, true, ""});
    }
    {
        const fs::path p = cases / "Big.zvt";
        writeText(p / "Big.zvt", "{\"TemplateDescription\": {\"TemplateName\": \"Big\"}}");
        QImage picture(4000, 4000, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(picture.save(QString::fromStdString((p / "Big.jpg").string()), "JPG"));
        table.push_back({"a template with a 4000 x 4000 thumbnail", "template", p, true, "512x512"});
    }
    {
        const fs::path p = cases / "Fifo.zvt";
        writeText(p / "Fifo.zvt", "{\"TemplateDescription\": {\"TemplateName\": \"Fifo\"}}");
        ASSERT_EQ(::mkfifo((p / "Fifo.jpg").c_str(), 0600), 0);
        table.push_back({"a template whose thumbnail is a FIFO", "template", p, true, "0x0"});
    }
    {
        const fs::path p = cases / "Fifo_V1.zvtz";
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        table.push_back({"a compressed template that is a FIFO", "zip", p, false, "not a regular file"});
    }
    {
        const fs::path p = cases / "Claims_V1.zvtz";
        std::string bytes = qb::test::makeZip(p, {{"x.txt", "hello"}}, ZIP_CM_STORE);
        const std::size_t central = bytes.find("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        bytes.replace(central + 24, 4, "\xff\xff\xff\xff");
        writeText(p, bytes);
        table.push_back({"a zip whose header claims 4 GB", "zip", p, false, "4 GB"});
    }
    {
        const fs::path p = cases / "Numbers.zvqbsp";
        std::string numbers = "{\"presetName\": \"N\", \"pad\": [";
        while (numbers.size() < (20u << 20)) numbers += "1,";
        writeText(p, numbers + "1]}");
        table.push_back({"a preset file of 20 MB of numbers", "preset", p, false, "larger than 64 kB"});
    }
    {
        const fs::path p = cases / "presets.plist";
        std::string list = "<?xml version=\"1.0\"?><plist><dict><key>A</key><array>";
        while (list.size() < (20u << 20)) list += "<real>1</real>";
        writeText(p, list + "</array></dict></plist>");
        table.push_back({"a preset list of 20 MB", "presetlist", p, false, "4 MB"});
    }

    // The user's files (settings, data, the colour databases) are what a hostile file must not
    // reach; the other cases' files are left out of the comparison.
    for (const Case& c : table) {
        if ((c.kind == "project") != projects) continue;
        SCOPED_TRACE(c.name);
        const auto before = outside(dir(), cases);
        const Outcome o = openInChild(c.kind, c.file);
        ASSERT_TRUE(o.finished) << "the child did not answer: it ran out of its bound, crashed or hung";
        EXPECT_EQ(o.opened, c.opens) << o.said;
        if (!c.says.empty()) {
            EXPECT_NE(o.said.find(c.says), std::string::npos) << o.said;
        }
        fs::remove(dir() / "answer.txt");
        EXPECT_EQ(outside(dir(), cases), before);
    }
}

TEST_F(HostileFiles, ProjectsAreRefusedOrOpenWithinTheBound) { runTable(true); }

TEST_F(HostileFiles, TemplatesAndPresetsAreRefusedOrOpenWithinTheBound) { runTable(false); }

// A large project read while the program is asked to quit ends at once and takes nothing in.
TEST_F(HostileFiles, AReadEndsWhenTheProgramIsAskedToQuit)
{
    const fs::path p = dir() / "Big.zqs";
    std::string bin;
    for (int i = 0; i < 1500; ++i) bin += (i ? "," : "") + std::string("{\"Path\": [\"file:///nowhere/a.mp4\"]}");
    writeText(p / "Big.zqs", "{\"fileversion\": 1, \"ImportBin\": [" + bin + "]}");
    qb::requestTermination();
    ZQSController document;
    const bool read = document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(p.string())),
                                           ZQSController::kProjectType);
    qb::clearTerminationRequest();
    EXPECT_FALSE(read);
    EXPECT_TRUE(alerts.empty());
    EXPECT_LE(document.bins().sourceItems().size(), 1u);
    EXPECT_FALSE(document.isNamedFile());
}

}  // namespace
