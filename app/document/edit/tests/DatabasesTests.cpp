// The colour-database side of the project window: the pop-up of database folders, switching and
// managing them, the sidecar export of a codec clip, the preset tiles and the split reset.
#include "app/document/tests/support/DocumentFixture.h"

#include "ui_ZQSProjectDocument.h"
#include "app/corrections/dialogs/ColorDatabaseList.h"
#include "app/corrections/dialogs/ManageDatabaseController.h"
#include "app/corrections/dialogs/ManagePresetWindowController.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/document/edit/ClipSidecars.h"
#include "app/document/ZQSController.h"
#include "app/document/edit/ColourDatabases.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/ValuePlist.h"
#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QAbstractItemView>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Plain = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using qb::Value;

namespace {

// Serves both as the clip's GUID and as the stem of its database file names, which is how the
// export tests tie the two together.
constexpr const char* kGuid = "12345678-9ABC-DEF0-0123-456789ABCDEF";

void writeFile(const fs::path& file, const std::string& bytes, std::time_t mtime = 0)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    if (mtime) {
        // The temporary stream above is closed at the end of its statement, so the bytes are on
        // file before the time is set; a later write would replace it. An mtime of 0 leaves the
        // natural time.
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
}

std::string readFile(const fs::path& file)
{
    // A file that cannot be opened reads as an empty string, so a missing export shows up as a
    // failed comparison with the expected bytes.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put16(std::string& out, unsigned v)
{
    // Low byte first: 300, or 0x012C, is written as 2C 01.
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}

// One sidecar record as the other machine reads it: the name in 42 bytes, version 1, length,
// the local date of `mtime`, the data.
std::string record(const std::string& name, const std::string& data, std::time_t mtime)
{
    std::string out = name;
    // Pads with zero bytes, or cuts a longer name. A GUID of 36 characters plus ".col1" makes 41,
    // which leaves one zero.
    out.resize(42, '\0');
    put16(out, 1);
    // The length is 32 bits wide, written as two halves with the lower one first, so 300 bytes
    // give 2C 01 00 00.
    put16(out, unsigned(data.size() & 0xFFFF));
    put16(out, unsigned(data.size() >> 16));
    std::tm t{};
    ::localtime_r(&mtime, &t);
    // Six 16-bit values. The year counts from 1900 and the month from 0 in std::tm, hence the two
    // additions. With name, version and length the header comes to 42 + 2 + 4 + 12 = 60 bytes.
    for (int v : {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}) put16(out, unsigned(v));
    return out + data;
}

}  // namespace

// Each test gets its own controller, while the preset and database managers are shared instances
// that outlive it. A test that needs a clip calls editCodecClip, which fills board and source; the
// others leave both empty.
class DatabasesTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        luts = qb::CodecPreferences().lutsPath();
        doc = std::make_unique<ZQSController>();
        // Set up as the window opens, which reads the presets.
        doc->windowControllerDidLoadNib();
        ui = doc->ui();
    }
    void TearDown() override
    {
        // The order matters: the edit room and the bin let go of the clip first, then the
        // storyboard takes back what was extracted, while source still keeps the clip alive. A
        // test that did this itself resets source to skip the block.
        if (source) {
            clearEditItem();
            editBin().clear();
            board->releaseAssetEditingPlayList(source.get());
        }
        doc.reset();
        // Shared dialogs would stay open into the next test, where a visibility check could then
        // pass without the command having done anything.
        for (QDialog* d : {static_cast<QDialog*>(&qb::corrections::ManageDatabaseController::sharedInstance()),
                           static_cast<QDialog*>(&qb::corrections::ManagePresetWindowController::sharedInstance())})
            d->hide();
        DocumentFixture::TearDown();
    }

    // A codec clip of a real storyboard whose movie is `movie` and whose GUID is kGuid, put in the
    // edit bin and chosen there for editing.
    CodecClip* editCodecClip(const fs::path& movie)
    {
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        // Kept because release() below hands the engine to the board, and visualAt still needs to
        // reach it afterwards.
        Storyboard* s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
        Plain plain;
        // The storyboard fills a local item, and the codec clip then takes over its contents, so
        // plain is only a carrier and may go out of scope.
        EXPECT_EQ(board->extractAssetEditingPlayList(&plain, 10, visualAt(*s, 0, 0)), 0);
        source = CodecClip::CreateByStealingContentsOfAEPLVideo(&plain, mainThread);
        if (!source || !source->metadataStateParser()) {
            ADD_FAILURE() << "no codec clip";
            return nullptr;
        }
        // The movie path goes in as a file URL, while the sidecar test expects the plain path back
        // under "Filename".
        source->metadataStateParser()->readDictionaryKeys(
            {{"moviepath", Value(QUrl::fromLocalFile(QString::fromStdString(movie.string())).toString().toStdString())},
             {"GUID", Value(kGuid)}});
        // The clip must be in the bin before editSource, which finds its row by looking for this
        // same pointer.
        editBin().push_back(source);
        editSource();
        return source.get();
    }

    std::vector<std::string> menuTitles() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < ui->_databaseChoice->count(); ++i)
            out.push_back(ui->_databaseChoice->itemText(i).toStdString());
        return out;
    }
    std::string selectedTitle() const { return ui->_databaseChoice->currentText().toStdString(); }
    // Changing the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand. A title that is not listed ends only this helper, with a
    // failure recorded; the test goes on.
    void choose(const std::string& title)
    {
        const int index = ui->_databaseChoice->findText(QString::fromStdString(title));
        ASSERT_GE(index, 0) << title;
        ui->_databaseChoice->setCurrentIndex(index);
        emit ui->_databaseChoice->activated(index);
    }
    // Writes the preference behind the pop-up's back, so a test has to load the menu again before
    // it looks at the selection.
    static void setCurrent(const std::string& name)
    {
        qb::platform::PreferenceDomain domain{std::string(qb::CodecPreferences::kDomain)};
        std::error_code ec;
        ASSERT_TRUE(domain.setValue(qb::CodecPreferences::kCurrentDBPathKey, Value(name), ec)) << ec.message();
    }
    std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>& editBin() { return doc->bins().editBinItems(); }
    void clearEditItem() { doc->projectWindow().editRoom().releaseEditedBinItem(); }
    void editSource()
    {
        const auto row = std::find(editBin().begin(), editBin().end(), source) - editBin().begin();
        doc->projectWindow().editRoom().editBinEntry(std::size_t(row));
        EXPECT_EQ(doc->projectWindow().editRoom().editedItem(), source);
    }

    fs::path luts;
    std::unique_ptr<ZQSController> doc;
    // Borrowed from doc, so it is not to be used once doc has been reset.
    Ui::ZQSProjectDocument* ui = nullptr;
    // Holds the storyboard that source was extracted from, and has to live until the clip is
    // released to it.
    Board::Wrapper board;
    std::shared_ptr<CodecClip> source;
};

TEST_F(DatabasesTest, ThePopUpListsTheDatabaseFoldersThenTheTwoCommands)
{
    fs::create_directories(luts / "db");
    fs::create_directories(luts / "Beach");
    writeFile(luts / "notes.txt", "not a database");
    fs::create_directories(luts.parent_path() / "elsewhere");
    fs::create_directory_symlink(luts.parent_path() / "elsewhere", luts / "Linked");
    setCurrent("Beach");
    doc->projectWindow().databases().setUpDatabaseControls();

    // Folder iteration has no promised order, so the contents are checked on a sorted copy, and
    // the menu is compared with the unsorted list further down.
    std::vector<std::string> folders = qb::document::databaseFolderNames(luts);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"Beach", "db"})) << "no file, and no link to a folder elsewhere";
    auto titles = menuTitles();
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.end() - 2), qb::document::databaseFolderNames(luts))
        << "in listing order";
    EXPECT_EQ(std::vector<std::string>(titles.end() - 2, titles.end()),
              (std::vector<std::string>{"Export Sidecar...", "Manage..."}));
    EXPECT_EQ(selectedTitle(), "Beach");

    // A database the manager adds shows at once, before the commands.
    fs::create_directories(luts / "Snow");
    // The notification alone has to refresh the menu; no load is called here.
    qb::platform::NotificationCenter::defaultCenter().post(qb::corrections::kColorDatabaseImportedNotification);
    titles = menuTitles();
    ASSERT_EQ(titles.size(), 5u);
    // The search ends before the two commands, so a miss returns titles.end() - 2, the value
    // compared against.
    EXPECT_NE(std::find(titles.begin(), titles.end() - 2, "Snow"), titles.end() - 2);
    EXPECT_EQ(selectedTitle(), "Beach");

    // A current name that lists nothing, a command's title included, selects nothing.
    for (const char* current : {"Gone", "Manage...", "../elsewhere"}) {
        setCurrent(current);
        doc->projectWindow().databases().loadDatabaseMenu();
        EXPECT_EQ(ui->_databaseChoice->currentIndex(), -1) << current;
    }
}

TEST_F(DatabasesTest, AMissingLutsFolderLeavesOnlyTheCommands)
{
    doc->projectWindow().databases().setUpDatabaseControls();
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"Export Sidecar...", "Manage..."}));
    EXPECT_EQ(ui->_databaseChoice->currentIndex(), -1);
}

TEST_F(DatabasesTest, ChoosingADatabaseMakesItCurrentAndManageKeepsTheCurrentOne)
{
    fs::create_directories(luts / "db");
    fs::create_directories(luts / "Beach");
    doc->projectWindow().databases().setUpDatabaseControls();
    // The test has set no current name, so this fixes which folder is selected to begin with and
    // makes the later move to "Beach" a real change.
    ASSERT_EQ(selectedTitle(), "db");

    choose("Beach");
    EXPECT_EQ(qb::CodecPreferences().currentDBPath(), "Beach");
    EXPECT_FALSE(doc->window()->isWindowModified()) << "no clip is being edited";

    // The command occupies a row of the same pop-up, so the row just chosen has to give way to the
    // current database again, with the preference unchanged.
    choose("Manage...");
    EXPECT_EQ(qb::CodecPreferences().currentDBPath(), "Beach");
    EXPECT_EQ(selectedTitle(), "Beach");
    EXPECT_TRUE(qb::corrections::ManageDatabaseController::sharedInstance().isVisible());
    EXPECT_TRUE(alerts.empty());

    // The same through the pop-up's own list, clicked as a person clicks it.
    qb::corrections::ManageDatabaseController::sharedInstance().hide();
    QComboBox* box = ui->_databaseChoice;
    doc->window()->show();
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The click needs a list that is really on screen, and the scroll below brings the row into
    // the viewport so that its rectangle is one that can be hit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex manage = list->model()->index(box->findText("Manage..."), 0);
    list->scrollTo(manage);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(manage).center());
    pump();
    EXPECT_EQ(selectedTitle(), "Beach");
    EXPECT_TRUE(qb::corrections::ManageDatabaseController::sharedInstance().isVisible());
}

TEST_F(DatabasesTest, SwitchingTheDatabaseWhileEditingMarksTheDocumentEdited)
{
    fs::create_directories(luts / "db");
    fs::create_directories(luts / "Beach");
    doc->projectWindow().databases().setUpDatabaseControls();
    CodecClip* clip = editCodecClip(root.path().toStdString() + "/A.mov");
    ASSERT_TRUE(clip);
    // Opening the clip must leave the document unmodified, otherwise the final check would not
    // prove that the switch set the flag.
    ASSERT_FALSE(doc->window()->isWindowModified());
    choose("Beach");
    EXPECT_EQ(qb::CodecPreferences().currentDBPath(), "Beach");
    EXPECT_TRUE(doc->window()->isWindowModified());
}

TEST_F(DatabasesTest, SidecarsCarryTheClipsSettingsAndItsDatabaseFilesInListingOrder)
{
    const fs::path movies = root.path().toStdString() + "/movies";
    fs::create_directories(movies);
    const fs::path movie = movies / "A.mov";
    const std::time_t when = 1700000000;  // 14 November 2023
    const fs::path db = luts / "db";
    writeFile(db / (std::string(kGuid) + ".col1"), std::string(20, '\x11'), when);
    // A suffix in capitals, a length above 255 that uses the second length byte, and a time one
    // hour later, so a record that borrowed its neighbour's size or date would not match.
    writeFile(db / (std::string(kGuid) + ".COLR"), std::string(300, '\x22'), when + 3600);
    writeFile(db / (std::string(kGuid) + ".txt1"), std::string(40, '\x33'), when);   // not a colour file
    writeFile(db / (std::string(kGuid) + ".col2"), std::string(11, '\x44'), when);   // too short
    // Long enough and with a colour suffix, but under another GUID, so only the name keeps it out.
    writeFile(db / "00000000-0000-0000-0000-000000000000.col1", std::string(40, '\x55'), when);
    doc->projectWindow().databases().setUpDatabaseControls();
    CodecClip* clip = editCodecClip(movie);
    ASSERT_TRUE(clip);
    qb::corrections::EyeMetadataSet set;
    set.mainEye = qb::Dictionary{{"SATU", Value(1.25)}, {"REEL", Value("A001")}};
    set.leftEye = qb::Dictionary{{"EXPS", Value(0.5)}};
    clip->metadataStateParser()->setCurrentMetadata(set);
    // Read back after setting, so the expected property list starts from the parser's own form of
    // the settings, not from the set built above.
    const auto metadata = clip->metadataStateParser()->currentMetadata();

    choose("Export Sidecar...");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(selectedTitle(), "db") << "the current database stays selected";

    std::string fdb;
    // Walks the folder just as it stands, because the records are expected in listing order, which
    // may differ between file systems. Only the two files that qualify add a record.
    for (const auto& entry : fs::directory_iterator(db)) {
        const std::string name = entry.path().filename().string();
        if (name == std::string(kGuid) + ".col1") fdb += record(name, std::string(20, '\x11'), when);
        if (name == std::string(kGuid) + ".COLR") fdb += record(name, std::string(300, '\x22'), when + 3600);
    }
    EXPECT_EQ(readFile(movies / "A.mov.fdb"), fdb);

    // The property list as an outside tool reads it.
    const fs::path binary = movies / "A.bplist";
    // Needs the plistutil command on the machine. It turns the exported XML into a binary list, so
    // the file must be readable by a parser other than the project's own.
    ASSERT_EQ(std::system(("plistutil -i '" + (movies / "A.mov.cxml").string() + "' -o '" + binary.string() +
                           "' -f bin")
                              .c_str()),
              0);
    const auto read = qb::valueFromPlist(readFile(binary));
    ASSERT_TRUE(read);
    // The export is the clip's metadata plus these two keys. The whole dictionaries are compared,
    // so an additional key would fail too.
    qb::Dictionary expected = *metadata.toValue().dictionary();
    expected["Filename"] = Value(movie.string());
    expected["GUID"] = Value(kGuid);
    EXPECT_EQ(*read, Value(expected));
}

TEST_F(DatabasesTest, NothingIsExportedWithoutAClipOrItsDatabaseFiles)
{
    const fs::path movies = root.path().toStdString() + "/movies";
    fs::create_directories(movies);
    const fs::path outside = luts.parent_path() / "outside";
    // At 20 bytes this is long enough to export, as the test before shows, so a sidecar would
    // appear if the lookup ever reached this folder.
    writeFile(outside / (std::string(kGuid) + ".col1"), std::string(20, '\x11'));
    fs::create_directories(luts / "db");
    writeFile(luts / "db" / (std::string(kGuid) + ".col1"), std::string(11, '\x11'));  // too short to export
    doc->projectWindow().databases().setUpDatabaseControls();
    doc->projectWindow().databases().exportSidecar();  // nothing being edited

    ASSERT_TRUE(editCodecClip(movies / "A.mov"));
    // Neither a link nor a current name that leaves the LUTs folder reaches the folder outside.
    fs::create_directory_symlink(outside, luts / "Linked");
    // "db" lies inside but holds only the short file; the other three lead out of the LUTs folder
    // by a link or by dots.
    for (const char* current : {"db", "Linked", "../outside", ".."}) {
        setCurrent(current);
        doc->projectWindow().databases().loadDatabaseMenu();
        doc->projectWindow().databases().exportSidecar();
    }
    EXPECT_TRUE(fs::is_empty(movies));
    // Having nothing to export is no error: no file and no alert.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(DatabasesTest, ASidecarThatCannotBeWrittenRaisesAnAlert)
{
    const fs::path movies = root.path().toStdString() + "/movies";
    // A file fit for export, so the missing .fdb at the end comes from the failed first write and
    // not from a lack of data.
    writeFile(luts / "db" / (std::string(kGuid) + ".col1"), std::string(20, '\x11'));
    // A folder where the file should go stops the write even for root.
    fs::create_directories(movies / "A.mov.cxml");
    doc->projectWindow().databases().setUpDatabaseControls();
    ASSERT_TRUE(editCodecClip(movies / "A.mov"));
    doc->projectWindow().databases().exportSidecar();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("A.mov.cxml"), std::string::npos) << alerts[0];
    EXPECT_FALSE(fs::exists(movies / "A.mov.fdb")) << "the pair is written in order";
}

TEST_F(DatabasesTest, PresetTilesKeepSixteenByNineAndAFloorOf86)
{
    // The width is (view width - 16) x scale, at least 86, and the height is 9/16 of it plus 34.
    // For 1016 and 0.5 that is 500 wide and 281.25 + 34 = 315.25 high.
    const struct {
        double viewWidth, scale, width, height;
    } cases[] = {
        {216, 0.25, 86, 82.375},  // 50 wide asked for: the floor
        {16, 1.0, 86, 82.375},    // no view
        {1016, 0.5, 500, 315.25},
        {416, 1.0, 400, 259},
    };
    for (const auto& c : cases) {
        const QSizeF s = qb::document::presetTileSize(c.viewWidth, c.scale);
        EXPECT_DOUBLE_EQ(s.width(), c.width) << c.viewWidth << " x " << c.scale;
        EXPECT_DOUBLE_EQ(s.height(), c.height) << c.viewWidth << " x " << c.scale;
    }
    doc->projectWindow().databases().setUpDatabaseControls();
    ui->presetCollectionView->resize(1016, 300);
    // A slider value of 500 stands for the scale 0.5 of the table above, and the view is already
    // 1016 wide, so the tile is 500 by 315.25; the grid holds whole pixels.
    ui->_presetSize->setValue(500);
    EXPECT_EQ(ui->presetCollectionView->gridSize(), QSize(500, 315));
    EXPECT_TRUE(ui->presetCollectionView->allowScaling());
}

TEST_F(DatabasesTest, ThePresetManagerGetsTheSelectedCodecClipElseTheEditedOne)
{
    doc->projectWindow().databases().setUpDatabaseControls();
    auto& manager = qb::corrections::ManagePresetWindowController::sharedInstance();
    CodecClip* clip = editCodecClip(root.path().toStdString() + "/A.mov");
    ASSERT_TRUE(clip);
    const auto* state = clip->metadataStateParser();
    auto plainItem = std::make_shared<Plain>();
    // The table rows made by hand below mirror this order: row 0 is the plain clip and row 1 the
    // codec clip.
    editBin() = {plainItem, source};
    ui->_qbMovClipTable->setColumnCount(1);
    ui->_qbMovClipTable->setRowCount(2);
    for (int row = 0; row < 2; ++row) ui->_qbMovClipTable->setItem(row, 0, new QTableWidgetItem("clip"));

    struct Case {
        const char* what;
        std::vector<int> selected;
        bool editing;
        const qb::corrections::ZV_QBMetadataStateParser* expected;
    };
    // The second case shows that a single selection decides even when it is no codec clip: the
    // manager then gets nothing, although a codec clip is being edited. Only none or several
    // selected rows fall back to the edited one.
    const Case cases[] = {
        {"the selected codec clip", {1}, false, state},
        {"a selected clip of another kind", {0}, true, nullptr},
        {"no selection: the clip being edited", {}, true, state},
        {"two selected: the clip being edited", {0, 1}, true, state},
        {"nothing", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->_qbMovClipTable->clearSelection();
        for (int row : c.selected) ui->_qbMovClipTable->item(row, 0)->setSelected(true);
        if (c.editing) editSource();
        else clearEditItem();
        doc->projectWindow().databases().managePresets();
        EXPECT_EQ(manager.presetModel(), doc->projectWindow().databases().presets());
        EXPECT_EQ(ui->presetCollectionView->model(), static_cast<QAbstractItemModel*>(doc->projectWindow().databases().presets()));
        EXPECT_EQ(manager.currentEditClip(), c.expected);
        EXPECT_TRUE(manager.isVisible());
    }
    editBin().clear();
    // A closed window leaves nothing of its own in the shared manager.
    clearEditItem();
    board->releaseAssetEditingPlayList(source.get());
    source.reset();
    doc.reset();
    EXPECT_EQ(manager.presetModel(), nullptr);
    EXPECT_EQ(manager.currentEditClip(), nullptr);
}

TEST_F(DatabasesTest, ResetSplitPutsTheSplitOfACodecClipBack)
{
    doc->projectWindow().databases().setUpDatabaseControls();
    ui->_resetSplit->click();  // nothing being edited: nothing happens
    CodecClip* clip = editCodecClip(root.path().toStdString() + "/A.mov");
    ASSERT_TRUE(clip);
    // Moved away from its resting place first, so the click has something to undo. That place is
    // 0.0001, not 0.
    clip->metadataStateParser()->setSplitFrame(0.5f);
    ui->_resetSplit->click();
    EXPECT_FLOAT_EQ(clip->metadataStateParser()->splitFrame(), 0.0001f);
}
