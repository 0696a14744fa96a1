// Presets: the preset list as other property-list readers see it, export files, bad files that
// must change nothing, the manager window's add/remove/import/export, and tiles rendered with
// a preset's tags from a real codec movie.
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/DialogHooks.h"
#include "app/corrections/dialogs/ManagePresetWindowController.h"
#include "app/corrections/dialogs/PresetFilterController.h"
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "app/uikit/TemplatePaths.h"

#include "codec/testing/MovieFixtures.h"
#include "libs/common/FileUtil.h"
#include "libs/common/ValueJson.h"
#include "libs/common/ValuePlist.h"
#include "libs/common/testing/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace qb::corrections;
namespace fs = std::filesystem;

// Follows presets from a settings dictionary to disk and back, then into the manager window and
// rendered tiles. The store tests put damaged or oversized bytes in the list themselves and
// compare the file afterwards, so a refusal that still touched it would show. The window tests
// click real buttons, but answer file choices, messages and the naming dialog from fixture fields
// through hooks, which must be reset before the fixture goes. The last test instead runs the
// default hooks with real file dialogs, driven by timers because those calls block.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the caller's next line reads it. An existing file is replaced.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Standard output of a shell command (the paths it is given are quoted by the caller).
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        // An expectation, not an assertion, because gtest's fatal assertions cannot be used in a
        // function that returns a value. For a pipeline, the status is that of its last command.
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must contain
// no single quote.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Mixes flags, numbers, an array and text so that a round trip covers each kind. The primaries
// hold nine numbers, the count between the 8 and 10 that import refuses. There is deliberately no
// preset name among the settings: callers pass it separately, and one check relies on its absence.
qb::Dictionary warmSettings()
{
    return {{"applyWB", qb::Value(true)},
            {"wbR", qb::Value(1.2)},
            {"wbB", qb::Value(0.8)},
            {"applyPrimaries", qb::Value(true)},
            {"exposure", qb::Value(1.5)},
            {"primaries", qb::Value(qb::Array(9, qb::Value(1.0)))},
            {"LookName", qb::Value("Dusk")}};
}

TEST(PresetList, OtherReadersSeeTheListAndChangesReplaceEntries)
{
    qb::test::TempDir dir("presetlist");
    const PresetStore store(dir.path / "app" / "presets.plist");
    std::string error;
    // A missing list is made, with its folder.
    const auto empty = store.read(error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(fs::exists(store.path()));

    ASSERT_TRUE(store.store("Warm", warmSettings(), error)) << error;
    // Empty settings are a valid entry, and must come back as an empty dictionary rather than as a
    // missing one.
    ASSERT_TRUE(store.store("none", {}, error)) << error;
    qb::Dictionary cooler = warmSettings();
    cooler["wbR"] = qb::Value(0.9);
    ASSERT_TRUE(store.store("Warm", cooler, error)) << error;  // same name: one entry, replaced

    // The shell groups this as the first xmllint && (the second | tr). A list that is not
    // well-formed stops at the first command, and its failing status is reported by run(). tr
    // turns line breaks into spaces, hence the space that ends the expected text.
    EXPECT_EQ(run("xmllint --noout " + quote(store.path()) + " && xmllint --xpath '/plist/dict/key/text()' " +
                  quote(store.path()) + " | tr '\\n' ' '"),
              "Warm none ");
    // A second, independent reader converts the list to binary, so the comparison below does not
    // rest on the store reading its own output.
    run("plistutil -i " + quote(store.path()) + " -f bin -o " + quote(dir.path / "list.bin"));
    const auto binary = qb::valueFromPlist(readText(dir.path / "list.bin"));
    ASSERT_TRUE(binary);
    EXPECT_EQ(*binary, qb::Value(qb::Dictionary{{"Warm", qb::Value(cooler)}, {"none", qb::Value(qb::Dictionary{})}}));

    ASSERT_TRUE(store.remove("Warm", error));
    EXPECT_EQ(store.read(error)->size(), 1u);
}

TEST(PresetList, ADamagedListIsReportedAndNeverWrittenOver)
{
    qb::test::TempDir dir("presetlist");
    const PresetStore store(dir.path / "presets.plist");
    // A well-formed property list whose root is an array, not a dictionary: it parses, yet is no
    // preset list. The other two cases are XML cut off in the middle and a binary header with no
    // valid body.
    const std::string array = *qb::valueToPlist(qb::Value(qb::Array{qb::Value("Warm")}));
    for (const std::string& damaged : {std::string("<?xml version=\"1.0\"?><plist><dict><key>x"), array,
                                       std::string("bplist00 and then nothing")}) {
        writeText(store.path(), damaged);
        std::string error;
        EXPECT_FALSE(store.read(error));
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        // Cleared so that the next check sees a message from store() and not the one left by
        // read().
        error.clear();
        EXPECT_FALSE(store.store("Warm", warmSettings(), error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(store.remove("Warm", error));
        // Compared after the read, the store and the remove, so none of the three may have
        // replaced the damaged bytes.
        EXPECT_EQ(readText(store.path()), damaged);
    }
}

// A list far past what any user keeps is refused before it is parsed, and left as it is.
TEST(PresetList, AListOverItsBoundIsRefusedWithTheLimitAndNeverWrittenOver)
{
    qb::test::TempDir dir("presetlist");
    const PresetStore store(dir.path / "presets.plist");
    // The list is complete and well-formed, so that its size is the reason to refuse it. Each
    // element adds 14 bytes, so the loop ends 1 to 14 bytes over the bound, and the closing tags
    // add 23 more.
    std::string huge = "<?xml version=\"1.0\"?><plist><dict><key>Warm</key><array>";
    while (huge.size() <= kMaxPresetListBytes) huge += "<real>1</real>";
    huge += "</array></dict></plist>";
    writeText(store.path(), huge);
    std::string error;
    EXPECT_FALSE(store.read(error));
    EXPECT_NE(error.find("presets.plist"), std::string::npos) << error;
    EXPECT_NE(error.find("4 MB"), std::string::npos) << error;
    EXPECT_FALSE(store.store("Warm", warmSettings(), error));
    EXPECT_EQ(readText(store.path()), huge);
}

TEST(PresetFiles, ExportThenImportKeepsTheNameAndEveryValue)
{
    qb::test::TempDir dir("presetfile");
    const fs::path file = dir.path / "Warm.zvqbsp";
    std::string error;
    ASSERT_TRUE(PresetStore::exportPreset("Warm", warmSettings(), file, error)) << error;
    const auto json = qb::valueFromJson(readText(file));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json->find(kPresetNameKey), qb::Value("Warm"));

    const auto imported = PresetStore::importPreset(file, error);
    ASSERT_TRUE(imported) << error;
    qb::Dictionary expected = warmSettings();
    // The name was passed beside the settings on export; import returns it as one more entry among
    // them.
    expected[kPresetNameKey] = qb::Value("Warm");
    EXPECT_EQ(*imported, expected);
    // With no name given, the item takes it from the settings. The last check of this test makes
    // the same call without that entry and must get nothing.
    const auto item = PresetItem::make(std::nullopt, *imported);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->presetName(), "Warm");
    EXPECT_TRUE(item->presetMetadataDictionary().mainEye->count("WBAL"));
    EXPECT_FALSE(item->presetMetadata().empty());

    // Settings JSON cannot hold are refused before anything is written.
    qb::Dictionary withData = warmSettings();
    // JSON has no type for raw bytes, so this one entry makes the whole export fail.
    withData["blob"] = qb::Value(qb::Data{1, 2, 3});
    EXPECT_FALSE(PresetStore::exportPreset("Blob", withData, dir.path / "Blob.zvqbsp", error));
    EXPECT_FALSE(fs::exists(dir.path / "Blob.zvqbsp"));
    EXPECT_FALSE(PresetItem::make(std::nullopt, warmSettings())) << "no name, no preset";
}

TEST(PresetFiles, BadFilesGiveAMessage)
{
    qb::test::TempDir dir("presetfile");
    // One short of and one past the nine primaries a preset holds, so an off-by-one in the count
    // check shows on either side.
    const std::string nums8 = "[1,1,1,1,1,1,1,1]", nums10 = "[1,1,1,1,1,1,1,1,1,1]";
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    // Each case gives the file's text and a fragment its message must contain, so that being
    // refused for the wrong reason also fails. In the last case the padding alone is 65536
    // characters, exactly 64 kB, and the JSON around it takes the file over.
    for (const Case& c : {Case{"not JSON", "{\"presetName\": \"A\", ", "not a preset"},
                          Case{"an array", "[{\"presetName\": \"A\"}]", "not a preset"},
                          Case{"no name", "{\"applyWB\": true}", "no preset name"},
                          Case{"empty name", "{\"presetName\": \"\"}", "no preset name"},
                          Case{"8 primaries", "{\"presetName\": \"A\", \"primaries\": " + nums8 + "}", "primaries"},
                          Case{"10 primaries", "{\"presetName\": \"A\", \"primaries\": " + nums10 + "}", "primaries"},
                          Case{"text primaries",
                               "{\"presetName\": \"A\", \"primaries\": [1,1,1,1,\"x\",1,1,1,1]}", "primaries"},
                          Case{"text exposure", "{\"presetName\": \"A\", \"exposure\": \"high\"}", "exposure"},
                          Case{"text flag", "{\"presetName\": \"A\", \"applyWB\": \"yes\"}", "applyWB"},
                          Case{"number name", "{\"presetName\": 7}", "no preset name"},
                          // A valid preset padded past what any preset holds.
                          Case{"over 64 kB", "{\"presetName\": \"A\", \"pad\": \"" + std::string(65536, 'x') + "\"}",
                               "larger than 64 kB"}}) {
        SCOPED_TRACE(c.what);
        writeText(dir.path / "bad.zvqbsp", c.text);
        std::string error;
        EXPECT_FALSE(PresetStore::importPreset(dir.path / "bad.zvqbsp", error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The manager window over the user's preset list in the test's data folder.
class PresetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes the whole folder that holds the list, so each test starts without one. The data
        // location must therefore be the test's own before this fixture runs.
        fs::remove_all(fs::path(qb::presetPlistPath().toStdString()).parent_path());
        dialogHooks().tellUser = [this](QWidget*, const QString& m) { told.push_back(m.toStdString()); };
        // The hooks read the fixture's fields when called, so a test can change the answer between
        // two clicks. An empty value means no file was chosen.
        dialogHooks().chooseOpenFile = [this](QWidget*, const QString&, const QString&) { return chosen; };
        dialogHooks().chooseSaveFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return chosen;
        };
        window.setPresetModel(&model);
        window.refreshPresetDisplays = [this] { ++refreshed; };
        // Stands in for running the naming dialog: it fills in the name, turns on only the applyWB
        // group and answers as the dialog would, 1 for accepted and 0 for rejected. Accepting
        // depends on the OK button, so the dialog's own check of the name still decides.
        window.runFilter = [this](PresetFilterController& dialog) {
            dialog.nameField()->setText(QString::fromStdString(newName));
            for (const char* flag : PresetFilterController::kGroupFlags)
                dialog.groupBox(flag)->setChecked(std::string(flag) == "applyWB");
            return dialog.okButton()->isEnabled() ? 1 : 0;
        };
    }
    // The hooks hold a pointer to this fixture and outlive it, so they must be put back before it
    // is destroyed.
    void TearDown() override { resetDialogHooks(); }

    fs::path listPath() const { return qb::presetPlistPath().toStdString(); }
    // Reads the file anew on each call, so tests compare what is on disk and not what the model
    // shows. A list that cannot be read comes back empty.
    qb::Dictionary list() const
    {
        std::string error;
        return PresetStore(listPath()).read(error).value_or(qb::Dictionary{});
    }
    void select(int row) { window.presetList()->setCurrentIndex(model.index(row)); }

    qb::test::TempDir dir{"presetmanager"};
    // Declared before the window, so it is destroyed after the window that points to it.
    PresetListModel model;
    ManagePresetWindowController window;
    ZV_QBMetadataStateParser clip;
    std::vector<std::string> told;
    std::optional<fs::path> chosen;
    std::string newName = "Warm";
    int refreshed = 0;
};

TEST_F(PresetManagerTest, AddTakesTheClipsSettingsAndASecondAddReplaces)
{
    EXPECT_FALSE(window.addButton()->isEnabled());
    window.setCurrentEditClip(&clip);
    EXPECT_TRUE(window.addButton()->isEnabled());
    window.addButton()->click();
    window.addButton()->click();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0)).toString(), "Warm");
    // list() returns a temporary, so the dictionary is copied out within the same statement.
    const qb::Dictionary stored = *list().at("Warm").dictionary();
    // Every value of the clip is kept; only the chosen group is on.
    qb::Dictionary expected = clip.presetDictionary();
    for (const char* flag : PresetFilterController::kGroupFlags) expected[flag] = qb::Value(std::string(flag) == "applyWB");
    EXPECT_EQ(stored, expected);
    // One refresh for each of the two adds, the replacing one included.
    EXPECT_EQ(refreshed, 2);

    // No name: the dialog cannot be confirmed, nothing is added.
    newName = "  ";
    window.addButton()->click();
    EXPECT_EQ(model.rowCount(), 1);

    window.setCurrentEditClip(nullptr);
    // Taking the clip away must turn adding off again, both in the window's own answer and on the
    // button.
    EXPECT_FALSE(window.canAdd());
    EXPECT_FALSE(window.addButton()->isEnabled());
    EXPECT_TRUE(told.empty());
}

TEST_F(PresetManagerTest, RemoveExportAndImportThroughTheWindow)
{
    window.setCurrentEditClip(&clip);
    window.addButton()->click();
    newName = "Second";
    window.addButton()->click();
    ASSERT_EQ(model.rowCount(), 2);
    // Two presets exist but none is selected, and export needs a selection.
    EXPECT_FALSE(window.exportButton()->isEnabled());

    select(model.rowOf("Warm"));
    EXPECT_TRUE(window.exportButton()->isEnabled());
    // The export writes this path and the import below reads it again, so the removed preset can
    // only come back from the file.
    chosen = dir.path / "Warm.zvqbsp";
    window.exportButton()->click();
    window.removeButton()->click();
    EXPECT_EQ(model.rowOf("Warm"), -1);
    EXPECT_FALSE(list().count("Warm"));

    window.importButton()->click();
    EXPECT_GE(model.rowOf("Warm"), 0);
    const qb::Dictionary stored = *list().at("Warm").dictionary();
    // An imported preset keeps its name inside its stored settings as well as being the list's
    // key.
    EXPECT_EQ(*stored.at(kPresetNameKey).text(), "Warm");
    EXPECT_TRUE(told.empty());

    // A bad file and a damaged list: a message each, and neither the list nor the window changes.
    writeText(dir.path / "bad.zvqbsp", "{\"presetName\": \"Bad\", \"primaries\": [1, 2]}");
    chosen = dir.path / "bad.zvqbsp";
    const std::string before = readText(listPath());
    window.importButton()->click();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(readText(listPath()), before);

    writeText(listPath(), "damaged");
    // The file is a good one again, so this time the failure has to come from the damaged list.
    chosen = dir.path / "Warm.zvqbsp";
    window.importButton()->click();
    // Remove acts on the selected row, so without a selection there would be no attempt to report.
    select(0);
    window.removeButton()->click();
    newName = "Third";
    window.addButton()->click();
    // One message from the bad file, then one each from the import, the remove and the add on the
    // damaged list: 1 + 3 = 4.
    EXPECT_EQ(told.size(), 4u);
    // Still "Second" and the imported "Warm": the failed remove took no row away and the failed
    // add brought none.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowOf("Third"), -1);
    EXPECT_EQ(readText(listPath()), "damaged");
}

TEST(PresetTiles, ATileRenderedWithAPresetDiffersFromAPlainOne)
{
    qb::test::TempDir dir("presettiles");
    const std::string movie = (dir.path / "clip.mov").string();
    qbfixture::MovieSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = 2;
    ASSERT_TRUE(qbfixture::writeMovie(movie, spec));

    PresetListModel model;
    model.loadList({{"Bright", qb::Value(qb::Dictionary{{"applyPrimaries", qb::Value(true)},
                                                         {"exposure", qb::Value(1.5)}})},
                    {"Plain", qb::Value(qb::Dictionary{})},
                    {"none", qb::Value(qb::Dictionary{})},
                    {"broken", qb::Value("not settings")}});
    // Four entries go in and three rows come out: "broken" holds text instead of a dictionary and
    // is dropped. "none" comes first although it was not given first.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.items()[0].presetName(), "none");
    // Nothing has been rendered yet, so an item already carries a picture of tile size.
    EXPECT_EQ(model.items()[0].presetThumbnail().size(), QSize(240, 135));

    // Frames count from 0, so this is the second of the two, and its colour is the one asked of
    // the fixture below.
    model.renderTiles(movie, 1);
    const QImage bright = model.items()[std::size_t(model.rowOf("Bright"))].presetThumbnail();
    const QImage plain = model.items()[std::size_t(model.rowOf("Plain"))].presetThumbnail();
    ASSERT_FALSE(bright.isNull());
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(240, 135));
    // The plain tile is the frame's own colour everywhere; the preset's exposure brightens every
    // pixel of it.
    const auto bgra = qbfixture::colourOf(1);
    // The tile has 240 x 135 = 32,400 pixels; counting the bad ones gives one result in place of
    // thousands of failures.
    int plainOff = 0, notBrighter = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QColor p = plain.pixelColor(x, y), b = bright.pixelColor(x, y);
            // The fixture's colour is in blue, green, red order, so red is compared with index 2
            // and blue with index 0. A difference of up to 3 per channel is allowed.
            plainOff += std::abs(p.red() - bgra[2]) > 3 || std::abs(p.green() - bgra[1]) > 3 ||
                        std::abs(p.blue() - bgra[0]) > 3;
            // Red and blue must each rise by more than 10, so a plain red of 100 needs at least
            // 111; green only must not fall.
            notBrighter += !(b.red() > p.red() + 10 && b.blue() > p.blue() + 10 && b.green() >= p.green());
        }
    EXPECT_EQ(plainOff, 0);
    EXPECT_EQ(notBrighter, 0);
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isNull());

    // No movie: empty tiles, the frame kept; a frame past the end: no picture.
    model.renderTiles(movie, 7);
    EXPECT_TRUE(model.items()[0].presetThumbnail().isNull());
    model.renderTiles({}, 0);
    // The call passed 0, yet the number stays at the 7 of the call before it, so the order of
    // these two calls matters.
    EXPECT_EQ(model.items()[0].frameNumber(), 7);
    EXPECT_TRUE(model.data(model.index(0), Qt::DecorationRole).isNull());
}

}  // namespace

TEST(PresetFiles, OpenAndSaveDialogsStartInTheFolderUsedLastNeverTheWorkingFolder)
{
    qb::test::TempDir dir("preset_dialog_folders");
    const QString used = QString::fromStdString((dir.path / "presets").string());
    ASSERT_TRUE(QDir().mkpath(used));
    // This test needs the hooks that open real dialogs, not answers set by another test.
    resetDialogHooks();
    // The folder each dialog shows, read when it is up; then it is closed unanswered.
    const auto shownFolder = [](const std::function<void()>& open) {
        QString shown;
        // Queued before the blocking call, it fires inside the dialog's own event loop, where the
        // dialog can be found among the top-level windows. Rejecting it lets open() return; if
        // none is found, the folder stays empty.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    shown = dialog->directory().absolutePath();
                    dialog->reject();
                }
        });
        open();
        return shown;
    };
    // Forgets any folder remembered from earlier, so the first dialog has to fall back on its
    // default.
    QSettings().remove("LastCorrectionPresetFolder");
    const QString first = shownFolder([] { dialogHooks().chooseOpenFile(nullptr, "Import Preset", "zvqbsp"); });
    // Needed beside the next check: an empty string also differs from the working folder, so that
    // check alone would pass with no dialog seen.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, QDir::currentPath()) << "a first dialog opens in the user's folders";

    // A file chosen in a folder makes it the next dialogs' start, for opening and saving alike.
    const QString chosen = used + "/look.zvqbsp";
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                dialog->selectFile(chosen);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            }
    });
    const auto saved = dialogHooks().chooseSaveFile(nullptr, "Export Preset", "zvqbsp", "look.zvqbsp");
    ASSERT_TRUE(saved);
    EXPECT_EQ(QString::fromStdString(saved->string()), chosen);
    // These two dialogs are closed unanswered, so the folder they show is the one the save
    // remembered, shared by opening and saving.
    EXPECT_EQ(shownFolder([] { dialogHooks().chooseOpenFile(nullptr, "Import Preset", "zvqbsp"); }), used);
    EXPECT_EQ(shownFolder([] { dialogHooks().chooseSaveFile(nullptr, "Export Preset", "zvqbsp", "x.zvqbsp"); }), used);
    // Application settings outlast the test, and the folder remembered here is a temporary one.
    QSettings().remove("LastCorrectionPresetFolder");
}
