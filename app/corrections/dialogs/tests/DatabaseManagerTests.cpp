// The colour database manager: its naming rules, the current database following a rename or a
// removal, folders that cannot be made or copied, and the window's buttons, files and questions.
#include "app/corrections/dialogs/ColorDatabaseList.h"
#include "app/corrections/dialogs/DialogHooks.h"
#include "app/corrections/dialogs/ManageDatabaseController.h"

#include "libs/common/FileUtil.h"
#include "libs/metadata/CodecPreferences.h"
#include "libs/common/testing/TempDir.h"
#include "platform/PreferenceDomain.h"
#include "platform/notify/NotificationCenter.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qb::corrections;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* kGuid = "01234567-89ab-cdef-0123-456789abcdef";

void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void setTime(const fs::path& file, std::time_t t)
{
    const timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// A database root of the test's own, set in the codec's preferences with no current database.
class DatabaseManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path / "LUTs";
        setPreference(qb::CodecPreferences::kLUTsPathKey, qb::Value(root.string()));
        setPreference(qb::CodecPreferences::kCurrentDBPathKey, qb::Value());
        token = qb::platform::NotificationCenter::defaultCenter().addObserver(
            kColorDatabaseImportedNotification, nullptr, [this](const qb::platform::Notification&) { ++posts; });
    }
    void TearDown() override
    {
        qb::platform::NotificationCenter::defaultCenter().removeObserver(token);
        resetDialogHooks();
    }

    static void setPreference(std::string_view key, const qb::Value& value)
    {
        qb::platform::PreferenceDomain domain{std::string(qb::CodecPreferences::kDomain)};
        std::error_code ec;
        ASSERT_TRUE(domain.setValue(key, value, ec)) << ec.message();
    }
    static std::string current() { return qb::CodecPreferences().currentDBPath(); }

    // Database folders in this order, each with one clip file holding its own name.
    void makeDatabases(const Names& names)
    {
        for (const auto& name : names) {
            fs::create_directories(root / name);
            writeText(root / name / (std::string(kGuid) + ".colr"), "clip data of " + name);
        }
    }

    qb::test::TempDir dir{"dbmanager"};
    fs::path root;
    int posts = 0;
    qb::platform::NotificationCenter::Token token = 0;
};

TEST_F(DatabaseManagerTest, NewNamesFollowTheNamingRules)
{
    ColorDatabaseList list;
    EXPECT_TRUE(list.names().empty()) << "a root that does not exist lists nothing";
    auto outcome = list.add();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.name, "Untitled");
    EXPECT_TRUE(fs::is_directory(root / "Untitled"));

    fs::create_directories(root / "db");
    list.reload();
    ASSERT_EQ(list.names().size(), 2u);
    // Two listed: the count starts at 2, and an entry of that name (a plain file too) is skipped.
    writeText(root / "Untitled 2", "a file");
    EXPECT_EQ(list.add().name, "Untitled 3");

    makeDatabases({"Week 1", "Week 1 1"});
    list.reload();
    const std::size_t db = std::size_t(std::find(list.names().begin(), list.names().end(), "db") - list.names().begin());
    writeText(root / "db" / "note.txt", "kept in the copy");
    EXPECT_EQ(list.duplicate(db).name, "db Copy");
    EXPECT_EQ(list.duplicate(db).name, "db Copy 1");
    EXPECT_EQ(readText(root / "db Copy 1" / "note.txt"), "kept in the copy");

    const fs::path archive = dir.path / "Week 1.cdb";
    ASSERT_TRUE(list.exportArchive(std::size_t(std::find(list.names().begin(), list.names().end(), "Week 1") -
                                               list.names().begin()),
                                   archive)
                    .ok);
    outcome = list.importArchive(archive);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.name, "Week 1 2");
    EXPECT_EQ(readText(root / "Week 1 2" / (std::string(kGuid) + ".colr")), "clip data of Week 1");
    EXPECT_EQ(list.names().back(), "Week 1 2");
    EXPECT_EQ(posts, 5);
}

TEST_F(DatabaseManagerTest, FoldersThatCannotBeMadeOrCopiedAreReportedAndNotListed)
{
    // The root's parent is a file: no folder can be made under it.
    writeText(dir.path / "blocked", "");
    setPreference(qb::CodecPreferences::kLUTsPathKey, qb::Value((dir.path / "blocked" / "LUTs").string()));
    ColorDatabaseList blocked;
    auto outcome = blocked.add();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("Untitled"), std::string::npos) << outcome.message;
    EXPECT_TRUE(blocked.names().empty());

    setPreference(qb::CodecPreferences::kLUTsPathKey, qb::Value(root.string()));
    makeDatabases({"db"});
    // A FIFO is no file a database can be copied with.
    ASSERT_EQ(::mkfifo((root / "db" / "pipe").c_str(), 0600), 0);
    ColorDatabaseList list;
    outcome = list.duplicate(0);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(list.names(), Names{"db"});
    EXPECT_FALSE(fs::exists(root / "db Copy")) << "no half copy is left";
    EXPECT_EQ(posts, 0);
}

TEST_F(DatabaseManagerTest, TheCurrentDatabaseFollowsRenamesAndRemovals)
{
    makeDatabases({"a", "b", "c", "d"});
    ColorDatabaseList list;
    ASSERT_EQ(list.names().size(), 4u);
    const Names listed = list.names();  // listing order, which the rows keep

    // Renaming the current database takes "CurrentDBPath" along; others leave it alone.
    setPreference(qb::CodecPreferences::kCurrentDBPathKey, qb::Value(listed[1]));
    ASSERT_TRUE(list.rename(1, "renamed").ok);
    EXPECT_EQ(current(), "renamed");
    EXPECT_TRUE(fs::is_directory(root / "renamed"));
    ASSERT_TRUE(list.rename(2, "other").ok);
    EXPECT_EQ(current(), "renamed");

    // Refused names change nothing and say why.
    for (const std::string& bad : Names{"renamed", listed[3], "", ".", "..", "x/../y", "a\xff"}) {
        SCOPED_TRACE(bad);
        const auto outcome = list.rename(0, bad);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_EQ(list.names()[0], listed[0]);
        EXPECT_TRUE(fs::is_directory(root / listed[0]));
    }

    // Removing: row 3 while current makes row 2 current; row 0 while current makes row 1 current.
    Names rows = list.names();
    setPreference(qb::CodecPreferences::kCurrentDBPathKey, qb::Value(rows[3]));
    ASSERT_TRUE(list.remove(3).ok);
    EXPECT_EQ(current(), rows[2]);
    EXPECT_FALSE(fs::exists(root / rows[3]));
    setPreference(qb::CodecPreferences::kCurrentDBPathKey, qb::Value(rows[0]));
    ASSERT_TRUE(list.remove(0).ok);
    EXPECT_EQ(current(), rows[1]);
    // Not current: the preference stays; the last database is never removed.
    ASSERT_TRUE(list.remove(1).ok);
    EXPECT_EQ(current(), rows[1]);
    ASSERT_EQ(list.names(), Names{rows[1]});
    EXPECT_FALSE(list.remove(0).ok);
    EXPECT_TRUE(fs::is_directory(root / rows[1]));
}

TEST_F(DatabaseManagerTest, WindowButtonsFilesAndQuestions)
{
    makeDatabases({"db"});
    fs::create_directories(root / "empty");
    std::vector<QString> told, asked;
    std::optional<fs::path> chosen;
    dialogHooks().tellUser = [&](QWidget*, const QString& m) { told.push_back(m); };
    dialogHooks().overwriteNewer = [&](QWidget*, const QString& name) {
        asked.push_back(name);
        return false;
    };
    dialogHooks().chooseSaveFile = [&](QWidget*, const QString&, const QString& suffix, const QString&) {
        EXPECT_EQ(suffix, "cdb");
        return chosen;
    };
    dialogHooks().chooseOpenFile = [&](QWidget*, const QString&, const QString&) { return chosen; };

    ManageDatabaseController window;
    window.show();
    QListWidget* names = window.databaseList();
    ASSERT_EQ(names->count(), 2);
    for (QPushButton* b : {window.removeButton(), window.duplicateButton(), window.exportButton(),
                           window.importSidecarButton()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(window.addButton()->isEnabled());
    EXPECT_TRUE(window.importButton()->isEnabled());

    const int db = names->row(names->findItems("db", Qt::MatchExactly).first());
    names->setCurrentRow(db);
    EXPECT_TRUE(window.removeButton()->isEnabled());
    EXPECT_TRUE(window.exportButton()->isEnabled());

    // Export, then import as a new database.
    chosen = dir.path / "saved.cdb";
    window.exportButton()->click();
    ASSERT_TRUE(fs::exists(*chosen));
    window.importButton()->click();
    ASSERT_EQ(names->count(), 3);
    EXPECT_EQ(names->item(2)->text(), "saved");
    EXPECT_EQ(readText(root / "saved" / (std::string(kGuid) + ".colr")), "clip data of db");

    // An empty database exports nothing and says so.
    names->setCurrentRow(names->row(names->findItems("empty", Qt::MatchExactly).first()));
    chosen = dir.path / "empty.cdb";
    window.exportButton()->click();
    EXPECT_FALSE(fs::exists(*chosen));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told.back().contains("no clip files")) << told.back().toStdString();

    // A sidecar whose file is older than the one in the database asks, and "Cancel" keeps it.
    const fs::path clip = root / "db" / (std::string(kGuid) + ".colr");
    setTime(clip, 1700000000);
    qb::Data sidecar;
    ASSERT_TRUE(appendDatabase(clip, sidecar));
    std::error_code ec;
    ASSERT_TRUE(qb::writeFileAtomically(dir.path / "clip.fdb", sidecar, ec));
    writeText(clip, "edited since");
    setTime(clip, 1800000000);
    names->setCurrentRow(db);
    chosen = dir.path / "clip.fdb";
    window.importSidecarButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].toStdString(), std::string(kGuid) + ".colr");
    EXPECT_EQ(readText(clip), "edited since");

    // A garbage sidecar and a cancelled chooser: a message, then nothing.
    writeText(dir.path / "junk.fdb", std::string(30, 'x'));
    chosen = dir.path / "junk.fdb";
    window.importSidecarButton()->click();
    EXPECT_EQ(told.size(), 2u);
    chosen.reset();
    window.importButton()->click();
    EXPECT_EQ(names->count(), 3);

    // Editing a name renames the folder; a taken name goes back to the folder's own, with a word.
    QListWidgetItem* item = names->item(db);
    item->setText("graded");
    EXPECT_TRUE(fs::is_directory(root / "graded"));
    item->setText("saved");
    EXPECT_EQ(item->text(), "graded");
    EXPECT_EQ(told.size(), 3u);

    // Removing the selected database drops its row; one left cannot be removed.
    names->setCurrentRow(db);
    window.removeButton()->click();
    EXPECT_EQ(names->count(), 2);
    EXPECT_FALSE(fs::exists(root / "graded"));
}

}  // namespace
