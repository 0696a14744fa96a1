// The patcher as the installer runs it: no arguments, the rules file under $XDG_DATA_HOME,
// xmllint judging what it writes.
#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Single quotes keep the shell from expanding anything in the path; the text must hold no single
// quote itself.
std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// Returns the command's exit code, or -1 when the pipe cannot be opened or the shell does not exit
// normally. The appended 2>&1 binds to the last command of the string, which in patch() is the
// patcher, so its error messages land in `output`.
int runShell(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    std::size_t n;
    std::string out;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // The pipe is read to its end before this wait; a command with more output than the pipe holds
    // would otherwise block and never exit.
    const int rc = ::pclose(pipe);
    if (output) *output = out;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Each test gets a fresh fixture, and so its own data home. `home` must stay declared before
// `file`, whose initializer reads home.path. SetUp() makes only the directories: until write() is
// called there is no rules file.
class CodecRules : public testing::Test {
protected:
    qb::test::TempDir home{"qbrules"};
    fs::path file = home.path / "Adobe" / "Common" / "MediaCoreQTCodecRulesCS5.xml";

    void SetUp() override { fs::create_directories(file.parent_path()); }
    void write(const std::string& text)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the patcher, a separate process, opens it.
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string read() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Exit code of the patcher; `prefix` runs in the same shell first.
    int patch(const std::string& prefix = "")
    {
        std::string out;
        // The assignment stands directly before the program, so it sets XDG_DATA_HOME for that one
        // command and leaves the test's own environment alone.
        const int code = runShell(prefix + "XDG_DATA_HOME=" + shellQuote(home.path) + " " QB_CODEC_RULES_PATCHER, &out);
        if (code != 0) std::fprintf(stderr, "%s", out.c_str());
        return code;
    }
};

// An entry for another codec, which must neither count as registered nor get lost when the file is
// rewritten.
const char* kOther =
    "<QTCodec codec=\"avc1\" platform=\"mactel\" direction=\"decode\" vendor=\"****\"/>\n";

TEST_F(CodecRules, RegisteredAnywhereLeavesTheFileAsItIs)
{
    const std::string qbhd = "<QTCodec codec=\"QBHD\" platform=\"mactel\" direction=\"encode\"/>\n";
    // The QBHD entry comes first, then last, then two elements below the root. Odd spacing and a
    // missing final newline would not survive a save, so equal bytes show that the patcher did not
    // rewrite the file.
    const std::string texts[] = {
        "<MediaCoreQTCodecRules>\n" + qbhd + kOther + "</MediaCoreQTCodecRules>\n",
        "<MediaCoreQTCodecRules>\n  " + std::string(kOther) + kOther + "  " + qbhd + "</MediaCoreQTCodecRules>",
        "<?xml version=\"1.0\"?>\n<MediaCoreQTCodecRules><Group><Deeper>" + qbhd +
            "</Deeper></Group>\n\n\t<!-- odd   spacing -->" + kOther + "</MediaCoreQTCodecRules>",
    };
    for (const auto& text : texts) {
        write(text);
        EXPECT_EQ(patch(), 0);
        EXPECT_EQ(read(), text);
    }
}

TEST_F(CodecRules, AddsFourEntriesAsTheLastChildrenOnce)
{
    // The first text carries what a careless parse would drop: a doctype, comments, a foreign
    // element. The second has a self-closed root, which must open up to take children.
    const std::string texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE MediaCoreQTCodecRules>\n"
        "<!-- the editor's rules -->\n<MediaCoreQTCodecRules version=\"2\">\n" +
            std::string(kOther) + "<!-- keep me -->\n<Other/>\n</MediaCoreQTCodecRules>\n",
        "<MediaCoreQTCodecRules/>",  // no QTCodec at all
    };
    for (const auto& text : texts) {
        write(text);
        ASSERT_EQ(patch(), 0);
        const std::string patched = read();
        std::string lint;
        EXPECT_EQ(runShell("xmllint --noout " + shellQuote(file), &lint), 0) << lint;

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(patched.c_str(), pugi::parse_default | pugi::parse_comments | pugi::parse_doctype));
        const pugi::xml_node root = doc.document_element();
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c : root.children()) children.push_back(c);
        // This must stop the test, not just report: with fewer than four children the index below
        // would wrap around.
        ASSERT_GE(children.size(), 4u);
        const std::pair<const char*, const char*> expected[] = {
            {"mactel", "encode"}, {"mactel", "decode"}, {"windows", "encode"}, {"windows", "decode"}};
        for (int i = 0; i < 4; ++i) {
            // Counts back from the end. The first text ends up with seven children (an entry, a
            // comment, <Other/> and the four new ones), so indexes 3 to 6 are checked; the second
            // has just the four, 0 to 3.
            const pugi::xml_node c = children[children.size() - 4 + i];
            EXPECT_STREQ(c.name(), "QTCodec");
            EXPECT_STREQ(c.attribute("platform").value(), expected[i].first);
            EXPECT_STREQ(c.attribute("direction").value(), expected[i].second);
            EXPECT_STREQ(c.attribute("codec").value(), "QBHD");
            EXPECT_STREQ(c.attribute("vendor").value(), "****");
            EXPECT_STREQ(c.attribute("versionlow").value(), "0x00000");
            EXPECT_STREQ(c.attribute("versionhigh").value(), "*");
            EXPECT_STREQ(c.attribute("gammatag").value(), "false");
            EXPECT_STREQ(c.attribute("cvbuffertag").value(), "2.2");
            EXPECT_STREQ(c.attribute("deepdecodefourcc").value(), "b64a");
            EXPECT_STREQ(c.attribute("decodefourcc").value(), "argb");
        }
        // Only the first text contains this comment, so the checks for kept content are skipped
        // for the bare root.
        if (text.find("keep me") != std::string::npos) {
            EXPECT_NE(patched.find("<!-- keep me -->"), std::string::npos);
            EXPECT_NE(patched.find("<!-- the editor's rules -->"), std::string::npos);
            EXPECT_NE(patched.find("<!DOCTYPE MediaCoreQTCodecRules>"), std::string::npos);
            EXPECT_NE(patched.find("codec=\"avc1\""), std::string::npos);
        }
        // A second run finds the codec registered.
        EXPECT_EQ(patch(), 0);
        EXPECT_EQ(read(), patched);
    }
}

// Nesting the flat rules file never has: saving it indented would cost the square of its depth.
std::string deeplyNested(int depth)
{
    // Opening and closing tags balance, so the text is well-formed, has the right root and no QBHD
    // entry. At depth 3000 only the nesting check can refuse it.
    std::string text = "<MediaCoreQTCodecRules>";
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text + "</MediaCoreQTCodecRules>";
}

TEST_F(CodecRules, RefusedFilesStayUnchanged)
{
    // The texts fail at different stages: the nesting check, the parser, and the test of the
    // root's name.
    const std::string texts[] = {
        deeplyNested(3000),
        "this is not XML <",
        "<MediaCoreQTCodecRules><QTCodec codec=\"avc1\">",  // unclosed
        "<SomethingElse>" + std::string(kOther) + "</SomethingElse>",
        "",
    };
    for (const auto& text : texts) {
        write(text);
        EXPECT_EQ(patch(), 1) << text;
        EXPECT_EQ(read(), text);
    }
    // A missing file is a failure too, and the patcher must not create one in its place.
    fs::remove(file);
    EXPECT_EQ(patch(), 1);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CodecRules, AFailedWriteKeepsTheOldFile)
{
    const std::string text = "<MediaCoreQTCodecRules>" + std::string(kOther) + "</MediaCoreQTCodecRules>";
    write(text);
    // No file may grow: the write fails as on a full disk (the signal ignored, so write() says so).
    EXPECT_NE(patch("trap '' XFSZ; ulimit -f 0; "), 0);
    // The limit applies to regular files, not to the pipe, so the patcher can still report its
    // error while the rules file keeps its old bytes.
    EXPECT_EQ(read(), text);
    // Exactly one directory entry means that the failed write left no temporary sibling behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

}  // namespace
