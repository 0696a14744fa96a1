// Drag and drop in the bins (dropped trees flattened, rows moved, foreign drag data refused) and
// the menu items' states by page and selection.
#include "app/document/tests/support/BinClipboardAccess.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/bins/EditBinClipboard.h"
#include "app/document/bins/EditBinDrop.h"
#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "engine/media/tests/MovieFixtures.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/tests/CameraFixtures.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using qb::document::EditBinDrop;
using qb::document::MenuFacts;
using qb::document::MenuItemState;
using qb::document::MenuState;

namespace {

// Creates the missing parent folders first, since ofstream does not, and writes a single byte.
// That is enough where only the name counts, but such a file does not open as a movie, which the
// real codec test further down depends on.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Takes its argument by value, so the caller's list keeps its order. Used where files come in the
// file system's order, which a test cannot predict.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// --- Flattening dropped trees

TEST(EditBinDropTest, DroppedTreesAreFlattenedInDropOrderThroughLinkLoopsAndUnreadableFolders)
{
    qb::test::TempDir dir("drop_flatten");
    const fs::path tree = dir.path / "card";
    touch(tree / "A.MP4");
    touch(tree / "b.jpg");
    touch(tree / "c.txt");
    touch(tree / "other.mov");  // any movie inside a folder is judged by its extension only
    // Sets the depth limit from both sides: this file lies six folders below the dropped one and
    // is found, while the next lies seven below and is left out.
    touch(tree / "1/2/3/4/5/6/deep.MP4");
    touch(tree / "1/2/3/4/5/6/7/tooDeep.MP4");
    // The exact list compared below also covers this link: following it would bring in A.MP4 a
    // second time as 1/loop/A.MP4.
    fs::create_directory_symlink(tree, tree / "1/loop");  // back up to the dropped folder
    touch(tree / "locked/hidden.mp4");
    fs::permissions(tree / "locked", fs::perms::none);
    const fs::path codec = dir.path / "Converted.mov", plain = dir.path / "Plain.mov", still = dir.path / "lone.JPG";
    qbfixture::MovieSpec spec;
    spec.frames = 2;
    ASSERT_TRUE(qbfixture::writeMovie(codec.string(), spec));
    touch(plain);
    touch(still);

    std::vector<std::string> probed;
    // The probe has three answers: true for the codec's own movie, false for a movie of another
    // kind, and no value for a file that does not open. It also records each path, so that the
    // test can tell which files were asked about at all.
    const EditBinDrop::CodecProbe probe = [&](const std::string& path) -> std::optional<bool> {
        probed.push_back(path);
        if (path == codec.string()) return true;
        if (path == plain.string()) return false;
        return std::nullopt;
    };
    // The folder is passed with a trailing slash, yet the expected paths have single separators.
    // The extensions are given in upper case and still match b.jpg, so case is ignored here,
    // unlike in the edit bin's own test of dropped files.
    const auto files = EditBinDrop::flattenedFilePaths(
        {plain.string(), tree.string() + "/", codec.string(), still.string(), (dir.path / "gone.mov").string()},
        {"MP4", "JPG", "MOV"}, probe);
    ASSERT_TRUE(files.has_value());
    // Each dropped path keeps its place; a folder's files come in the file system's order.
    ASSERT_GE(files->size(), 2u);
    // Plain.mov is turned down by the probe and gone.mov does not exist, so neither leaves an
    // entry. The last two places therefore belong to the codec movie and the still, and what
    // stands before them came from the folder.
    EXPECT_EQ(files->at(files->size() - 2), codec.string());
    EXPECT_EQ(files->back(), still.string());
    std::vector<std::string> inTree(files->begin(), files->end() - 2);
    std::vector<std::string> expected{(tree / "A.MP4").string(), (tree / "b.jpg").string(),
                                      (tree / "other.mov").string(), (tree / "1/2/3/4/5/6/deep.MP4").string()};
    // Root reads a folder without permissions; anyone else finds nothing in it.
    const bool lockedReadable = ::access((tree / "locked").c_str(), R_OK) == 0;
    if (lockedReadable) expected.push_back((tree / "locked/hidden.mp4").string());
    EXPECT_EQ(sorted(inTree), sorted(expected));
    // Only movies dropped by themselves are probed, in drop order. The still is not, nor is
    // other.mov, which was reached through its folder and is in the result without having been
    // opened.
    EXPECT_EQ(probed, (std::vector<std::string>{plain.string(), codec.string(), (dir.path / "gone.mov").string()}));
    // Given back so that the folder can be read and emptied when the temporary directory is
    // removed.
    fs::permissions(tree / "locked", fs::perms::owner_all);

    // An empty drop gives no value rather than an empty list, so callers must test the optional
    // before using it.
    EXPECT_FALSE(EditBinDrop::flattenedFilePaths({}, {"MP4"}, probe).has_value());
    // The real codec test: only the codec's own movie counts when dropped by itself.
    const auto real = ZQSController::createFlattenedFilePathsForDrop(
        {QString::fromStdString(plain.string()), QString::fromStdString(codec.string())}, {"MOV"});
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(*real, QStringList{QString::fromStdString(codec.string())});
}

TEST(EditBinDropTest, TheEditBinTakesSoundFoldersAndTheFirstMovieThatOpens)
{
    qb::test::TempDir dir("drop_validate");
    const std::string folder = dir.path.string();
    // CODEC.MOV is listed as the codec's own movie on purpose: its refusal below can then come
    // only from the case of its extension. Sounds, text files and the folder are missing, so
    // probing one of them would make at() throw and fail the test.
    const std::map<std::string, std::optional<bool>> movies{
        {"codec.mov", true}, {"other.mov", false}, {"broken.mov", std::nullopt}, {"CODEC.MOV", true}};
    int opened = 0;
    const EditBinDrop::CodecProbe probe = [&](const std::string& path) {
        ++opened;
        return movies.at(path);
    };
    // A sound or a folder is enough by itself, even next to a movie of another kind. Among movies,
    // one that does not open is passed over: broken.mov gives no answer, so codec.mov decides,
    // whereas other.mov answers false and ends the search.
    const struct {
        std::vector<std::string> paths;
        bool takes;
    } cases[] = {
        {{"song.wav"}, true},
        {{"other.mov", "song.aiff"}, true},
        {{"song.WAV"}, false},  // extensions are compared with their case here
        {{folder}, true},
        {{"broken.mov", "codec.mov"}, true},
        {{"other.mov", "codec.mov"}, false},  // the first movie that opens decides
        {{"CODEC.MOV"}, false},
        {{"notes.txt"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EditBinDrop::editBinTakesFiles(c.paths, probe), c.takes) << c.paths.front();
    // The count starts again, so the 1 below belongs to this call alone: other.mov opens, its
    // answer settles the matter, and the two movies after it are not touched.
    opened = 0;
    EditBinDrop::editBinTakesFiles({"other.mov", "codec.mov", "broken.mov"}, probe);
    EXPECT_EQ(opened, 1);

    // The split goes by the extension as written. b.MOV is not taken as a movie because of its
    // case, d.Mp3 and f.txt land in neither list, and each list keeps the order of the drop.
    const auto split = EditBinDrop::editBinFiles({"/m/a.mov", "/m/b.MOV", "/m/c.wav", "/m/d.Mp3", "/m/e.aiff", "/m/f.txt"});
    EXPECT_EQ(split.movies, std::vector<std::string>{"/m/a.mov"});
    EXPECT_EQ(split.audio, (std::vector<std::string>{"/m/c.wav", "/m/e.aiff"}));
}

// --- Moving rows

TEST(EditBinDropTest, MovedRowsLandTogetherWhereDropped)
{
    // The drop number is a gap between rows counted before the move, and order lists the old row
    // numbers from top to bottom. Moving 0 and 1 to gap 4 of five rows leaves 2, 3, 4; two moved
    // rows lay above the gap, so they go in at 4 - 2 = 2, giving 2, 3, 0, 1, 4. A drop past the
    // end, such as 99, counts as the end.
    const struct {
        std::size_t count;
        std::vector<std::size_t> moved;
        std::size_t drop;
        std::vector<std::size_t> order;
    } cases[] = {
        {5, {0, 1}, 4, {2, 3, 0, 1, 4}},
        {5, {3}, 0, {3, 0, 1, 2, 4}},
        {5, {0, 2, 4}, 5, {1, 3, 0, 2, 4}},
        {5, {1}, 1, {0, 1, 2, 3, 4}},
        {5, {1}, 2, {0, 1, 2, 3, 4}},
        {5, {0}, 99, {1, 2, 3, 4, 0}},
        // Rows from both sides of the drop point.
        {3, {0, 2}, 1, {0, 2, 1}},
        {6, {1, 4}, 3, {0, 2, 1, 4, 3, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditBinDrop::reorderedRows(c.count, c.moved, c.drop), c.order) << "drop at " << c.drop;
}

// --- Drag data from anywhere

TEST(EditBinDropTest, DraggedRowsAreReadOnlyInTheirOwnShapeAndRange)
{
    // Written as 3, 1 and read back as 1, 3: the rows come out in ascending order, whatever order
    // they were given in.
    const std::string rows = EditBinDrop::rowsData({3, 1}).value();
    EXPECT_EQ(EditBinDrop::rowsFromData(rows, 5), (std::vector<std::size_t>{1, 3}));

    // Wraps the array under the edit bin's own type, so that these entries can be refused only for
    // what they contain.
    const auto typed = [](const qb::Array& a) {
        return qb::facade::pasteboardData(a, qb::document::kEditBinDropDataType).value();
    };
    qb::document::EditBinClipboardItem copied;
    copied.metadata = {1, 2};
    const std::string clipboard = qb::document::editBinClipboardData(copied).value();
    // Each entry breaks one rule. The first is the same data that was accepted above for a bin of
    // five, and the one under another key holds a valid row 0 but is written without the edit
    // bin's type.
    const struct {
        const char* what;
        std::string data;
    } foreign[] = {
        {"a row past the bin", rows},
        {"a row twice", typed({qb::Value(1u), qb::Value(1u)})},
        {"a negative row", typed({qb::Value(-1)})},
        {"text for a row", typed({qb::Value("2")})},
        {"no rows", typed({})},
        {"the clipboard's settings pair", clipboard},
        {"another key", qb::facade::pasteboardData({qb::Value(0u)}).value()},
        {"not a property list", "bplist00 and nothing"},
    };
    std::size_t rowCount = 3;  // row 3 is past a bin of three
    for (const auto& f : foreign) {
        std::string error;
        // A refusal has to fill in the error text as well. The string is made anew for each entry,
        // so a message cannot carry over from the one before.
        EXPECT_FALSE(EditBinDrop::rowsFromData(f.data, rowCount, &error).has_value()) << f.what;
        EXPECT_FALSE(error.empty()) << f.what;
    }
    // Nor do the clipboard's readers take dragged rows for copied clips.
    EXPECT_FALSE(qb::document::editBinClipboardItemFromData(EditBinDrop::rowsData({0, 1}).value()).has_value());
}

// --- Through the document

class DropsTest : public DocumentFixture {
protected:
    QTableWidget* bin() { return document.ui()->_qbMovClipTable; }
    // Adds the clips straight to the document under made-up paths, as the row tests need entries
    // in the bin and not media on disk.
    void fill(const std::vector<std::string>& names)
    {
        for (const auto& name : names) document.addClip(bintest::plainClip("/clips/" + name + ".mov"));
    }
    // The caller owns the returned object, and the tests put it into a unique_ptr at once. The
    // URLs keep the order of the paths, which decides the order of the files in the drop.
    static QMimeData* filesMime(const std::vector<fs::path>& paths)
    {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        mime->setUrls(urls);
        return mime;
    }

    ZQSController document;
};

TEST_F(DropsTest, EditBinRowsMoveWithTheirRowViews)
{
    fill({"a", "b", "c", "d", "e"});
    // items and cells refer to the document's live lists and show the new order after the drop,
    // while before is a copy that keeps the old one to compare with.
    auto& items = BinClipboardTestAccess::editBin(document);
    auto& cells = BinClipboardTestAccess::editBinCells(document);
    const auto before = items;
    std::vector<QWidget*> views;
    // The view pointers are noted so that the test can tell views that moved with their rows from
    // views that were built again.
    for (const auto& cell : cells) views.push_back(cell->view());
    bintest::selectRows(bin(), {0, 1});
    // Cleared after the clips were added, so that the flag found set at the end comes from the
    // move itself.
    document.setDocumentModified(false);

    std::unique_ptr<QMimeData> drag(document.writeRowsWithIndexes(bin(), {0, 1}));
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(document.validateDrop(bin(), drag.get(), bin()->viewport()));
    ASSERT_TRUE(document.acceptDrop(bin(), drag.get(), 4, bin()->viewport()));

    // Position i holds the old number of the row that should now be there: rows 0 and 1 dropped at
    // gap 4 land between the old rows 3 and 4.
    const std::vector<std::size_t> order{2, 3, 0, 1, 4};
    ASSERT_EQ(items.size(), 5u);
    ASSERT_EQ(bin()->rowCount(), 5);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(items[i], before[order[i]]) << i;
        EXPECT_EQ(cells[i]->view(), views[order[i]]) << i;
        // The document's lists could be right while the table still shows the old order, so the
        // widget the table holds in this row must contain the moved view too.
        EXPECT_TRUE(bin()->cellWidget(int(i), 0)->isAncestorOf(views[order[i]])) << i;
    }
    EXPECT_TRUE(bin()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(document.isDocumentEdited());

    // A drop past the last row puts the rows last.
    drag.reset(document.writeRowsWithIndexes(bin(), {0}));
    // The row -1 says that the drop hit no row. After the first move the top row is the old row 2,
    // so that is the clip expected at the end.
    ASSERT_TRUE(document.acceptDrop(bin(), drag.get(), -1, bin()->viewport()));
    EXPECT_EQ(items.back(), before[2]);
}

TEST_F(DropsTest, RowsDraggedOutCarryTheirClipsAndOnlyTheEditBinsRowsLeave)
{
    fill({"a", "b", "c"});
    // Asks for the rows out of order and with one past the bin of three. The data written holds 0
    // and 2: sorted, and without the 7.
    std::unique_ptr<QMimeData> drag(document.writeRowsWithIndexes(bin(), {2, 0, 7}));
    ASSERT_NE(drag, nullptr);
    const QByteArray object = drag->data(qb::facade::kEditBinDropObjectMimeType);
    qb::Array pair;
    ASSERT_EQ(qb::facade::pasteboardArrayFromData(std::string_view(object.constData(), std::size_t(object.size())),
                                                  &pair, qb::facade::kEditBinDropObjectType),
              0);
    ASSERT_EQ(pair.size(), 2u);
    // The row numbers, whatever width the property list gave them.
    ASSERT_TRUE(pair[0].isArray());
    std::vector<std::int64_t> rows;
    // The property list may hand a number back as signed or unsigned, so both are tried. Anything
    // else becomes -1, which cannot match an expected row and so fails the comparison.
    for (const qb::Value& n : *pair[0].array())
        rows.push_back(n.unsignedInteger() ? std::int64_t(*n.unsignedInteger()) : n.integer() ? *n.integer() : -1);
    EXPECT_EQ(rows, (std::vector<std::int64_t>{0, 2}));
    ASSERT_TRUE(pair[1].isArray());
    // One clip for each row kept; the row that does not exist adds none.
    EXPECT_EQ(pair[1].array()->size(), 2u);

    // Rows of the source bin give no drag data at all, and neither does an empty selection, so
    // callers have to expect a null pointer.
    EXPECT_EQ(document.writeRowsWithIndexes(document.ui()->_sourceClipTable, {0}), nullptr);
    EXPECT_EQ(document.writeRowsWithIndexes(bin(), {}), nullptr);
}

TEST_F(DropsTest, ForeignRowDropsAreRefusedAndChangeNothing)
{
    fill({"a", "b", "c"});
    const auto before = BinClipboardTestAccess::editBin(document);
    std::unique_ptr<QMimeData> own(document.writeRowsWithIndexes(bin(), {0}));

    // Carries nothing but the rows data, without the clips that a real drag from the bin has
    // beside it.
    const auto rowsMime = [](const std::string& data) {
        auto* mime = new QMimeData;
        mime->setData(qb::document::kEditBinDropDataMimeType, QByteArray(data.data(), qsizetype(data.size())));
        return std::unique_ptr<QMimeData>(mime);
    };
    // With three clips the last row is 2, so 3 is out of range. Row 1 is valid, but one bad row
    // refuses the whole drop rather than moving the rest.
    const auto outOfRange = rowsMime(EditBinDrop::rowsData({1, 3}).value());
    qb::document::EditBinClipboardItem copied;
    const auto clipboardShape = rowsMime(qb::document::editBinClipboardData(copied).value());
    // The own drag is valid data, so those entries fail only for where they come from or where
    // they land. Qt gives a null source for a drag that began in another program.
    const struct {
        const char* what;
        QMimeData* mime;
        QObject* source;
        QTableWidget* table;
    } refused[] = {
        {"rows past the bin", outOfRange.get(), bin()->viewport(), bin()},
        {"the clipboard's shape", clipboardShape.get(), bin()->viewport(), bin()},
        {"rows from another program", own.get(), nullptr, bin()},
        {"rows from another table", own.get(), document.ui()->_sourceClipTable->viewport(), bin()},
        {"rows on the conversion list", own.get(), bin()->viewport(), document.ui()->_conversionTable},
        {"rows on the source bin", own.get(), bin()->viewport(), document.ui()->_sourceClipTable},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(document.validateDrop(r.table, r.mime, r.source)) << r.what;
        // Accepting is tried even though validating has just refused, because acceptDrop must make
        // the checks itself and not count on having been asked after validateDrop.
        EXPECT_FALSE(document.acceptDrop(r.table, r.mime, 0, r.source)) << r.what;
    }
    EXPECT_EQ(BinClipboardTestAccess::editBin(document), before);
}

TEST_F(DropsTest, SoundsAndCodecMoviesDroppedOnTheEditBinAreAddedOnce)
{
    qb::test::TempDir dir("drop_edit_bin");
    const fs::path media = dir.path / "media";
    fs::create_directories(media);
    qbfixture::MovieSpec spec;
    spec.frames = 2;
    ASSERT_TRUE(qbfixture::writeMovie((media / "Clip.mov").string(), spec));
    // A real movie like Clip.mov, so only the upper-case extension can be the reason it is left
    // out.
    ASSERT_TRUE(qbfixture::writeMovie((dir.path / "Shouted.MOV").string(), spec));
    const std::string tone = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 '" +
                             (media / "tone.wav").string() + "'";
    // Needs ffmpeg on the search path. Without it the test stops here instead of failing later
    // with a missing sound.
    ASSERT_EQ(std::system(tone.c_str()), 0);
    touch(media / "notes.txt");

    // As a file manager drops them: through the table's own drag events.
    std::unique_ptr<QMimeData> drop(filesMime({media, media / "Clip.mov", dir.path / "Shouted.MOV"}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the accepted flag can be read on the next line without
    // running the event loop.
    QCoreApplication::sendEvent(bin()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bin()->viewport(), &dropped);
    ASSERT_TRUE(dropped.isAccepted());
    const auto& items = BinClipboardTestAccess::editBin(document);
    std::vector<unsigned> types;
    for (const auto& item : items) types.push_back(item->getType());
    // The folder's movie and sound, the movie once; the upper-case MOV is not the edit bin's.
    EXPECT_EQ(types, (std::vector<unsigned>{1024, 15}));

    // The same files dropped again are accepted but add nothing, since both are already in the
    // bin. The return value therefore does not tell whether any clip was new.
    ASSERT_TRUE(document.acceptDrop(bin(), drop.get(), 0, nullptr));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(bin()->rowCount(), 2);

    // The two bins differ already at validation: a text file is refused by the edit bin, while the
    // source bin takes the drag.
    std::unique_ptr<QMimeData> text(filesMime({media / "notes.txt"}));
    EXPECT_FALSE(document.validateDrop(bin(), text.get(), nullptr));
    EXPECT_TRUE(document.validateDrop(document.ui()->_sourceClipTable, text.get(), nullptr));
}

TEST_F(DropsTest, ACameraMovDroppedAloneOnTheSourceBinIsLeftOutButInAFolderIsImported)
{
    // Set before the first drop, so that what the import hands to the main thread lands in the
    // fixture's queue, which pump() works through.
    document.setImportMainThreadExecutor(&mainThread);
    qb::test::TempDir dir("drop_source_bin");
    const fs::path movie = dir.path / "card" / "ZORV0001.MOV";
    fs::create_directories(movie.parent_path());
    cameratest::CameraMovie m;
    m.frames = 6;
    m.timecode = "";
    ASSERT_TRUE(cameratest::makeCameraMovie(movie.string(), m));
    QTableWidget* sources = document.ui()->_sourceClipTable;
    const auto drop = [&](const fs::path& path) {
        std::unique_ptr<QMimeData> mime(filesMime({path}));
        EXPECT_TRUE(document.validateDrop(sources, mime.get(), nullptr));
        EXPECT_TRUE(document.acceptDrop(sources, mime.get(), 0, nullptr));
        // The order matters: the import blocks have to finish first, because they queue the work
        // that pump() then runs. Counting rows any earlier could miss a clip still on its way.
        document.importFlow().waitForImportBlocks();
        pump();
    };
    // Left out although validateDrop and acceptDrop both said yes: a movie dropped by itself has
    // to pass the codec test, and this camera movie does not.
    drop(movie);
    EXPECT_EQ(sources->rowCount(), 0);
    // The same file reached through its folder is judged by its extension only, so now it gets a
    // row.
    drop(movie.parent_path());
    EXPECT_EQ(sources->rowCount(), 1);
}

// --- Menu items

MenuFacts importPage() { return MenuFacts{}; }
// Monitor state 3, the default, is the one in which the cases below send paste to the storyboard;
// cases about a clip from the bin pass 2 instead.
MenuFacts editRoom(int monitorState = 3)
{
    MenuFacts f;
    f.page = 1;
    f.monitorState = monitorState;
    return f;
}

// The members are, in order, enabled, visible, title and check mark, and the last three may be
// empty. States are compared whole, so a case also fails if a command sets a title or visibility
// that it should leave open.
MenuItemState on() { return {}; }
MenuItemState off() { return {false, {}, {}, {}}; }

TEST(MenuStateTest, ItemsByPageAndSelection)
{
    // Takes the facts by value and returns the changed copy, so each case states only how it
    // differs from its page's defaults and cannot affect the next.
    const auto with = [](MenuFacts f, auto change) {
        change(f);
        return f;
    };
    // Going by the case names, job status 0 is waiting, 1 converting and 2 converted. Starting
    // needs a single waiting job, so {1, 0} refuses it, while the same pair allows stopping, for
    // its converting job, and deleting, for its waiting one.
    const struct {
        const char* what;
        MenuFacts facts;
        const char* action;
        MenuItemState state;
    } cases[] = {
        {"one waiting job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; }), "startConversion", on()},
        {"queue stopped", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; f.conversionStopped = true; }),
         "startConversion", off()},
        {"two jobs", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }), "startConversion", off()},
        {"converting and waiting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }),
         "stopConversion", on()},
        {"converting and waiting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }),
         "deleteConversion", on()},
        {"only converting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1}; }), "deleteConversion",
         off()},
        {"waiting job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; }), "revealInFinder", off()},
        {"converted job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {2}; }), "revealInFinder", on()},
        {"a job on the export page", with(importPage(), [](MenuFacts& f) { f.page = 2; f.selectedJobStatuses = {3}; }),
         "delete", on()},
        {"edit-bin row on the import page", with(importPage(), [](MenuFacts& f) { f.selectedEditBinTypes = {10}; }),
         "delete", off()},
        {"copy with nothing selected", editRoom(), "copy", on()},
        {"copy on the import page", importPage(), "copy", off()},
        {"paste, empty clipboard", editRoom(), "paste", off()},
        {"paste over the storyboard", with(editRoom(), [](MenuFacts& f) { f.clipboardHasItems = true; }), "paste", on()},
        {"paste over a plain bin clip",
         with(editRoom(2), [](MenuFacts& f) { f.clipboardHasItems = true; f.selectedEditBinTypes = {10}; }), "paste",
         off()},
        {"paste over a codec bin clip",
         with(editRoom(2), [](MenuFacts& f) { f.clipboardHasItems = true; f.selectedEditBinTypes = {10, 1024}; }),
         "paste", on()},
        {"cut away from the storyboard", editRoom(), "cut", off()},
        {"cut in the storyboard with nothing selected",
         with(editRoom(), [](MenuFacts& f) { f.storyboardFocused = true; }), "cut", off()},
        {"cut of a storyboard selection", with(editRoom(), [](MenuFacts& f) {
             // Cut needs both facts. The case before this one has the focus without a selection
             // and comes out disabled.
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "cut", on()},
        {"delete of a storyboard selection", with(editRoom(), [](MenuFacts& f) {
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "delete", on()},
        {"delete of a storyboard selection on the import page", with(importPage(), [](MenuFacts& f) {
             // The same facts that enable delete in the edit room give a disabled item here, so a
             // selection left behind in the storyboard cannot be deleted from the import page.
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "delete", off()},
        {"reveal on the export page", with(importPage(), [](MenuFacts& f) { f.page = 2; f.selectedEditBinTypes = {15}; }),
         "revealSourceInFinder", on()},
        {"reveal on the import page", with(importPage(), [](MenuFacts& f) { f.selectedEditBinTypes = {15}; }),
         "revealSourceInFinder", off()},
        {"template lock", importPage(), "templateLockSelected", {true, true, {}, {}}},
        {"template export", editRoom(), "exportTemplate:", {true, true, {}, {}}},
        {"sidecar, none selected", editRoom(2), "exportSidecar", {false, true, {}, {}}},
        {"sidecar of a codec clip",
         with(editRoom(2), [](MenuFacts& f) { f.selectedEditBinTypes = {1024}; f.selectedEditBinClipState = true; }),
         "exportSidecar", {true, false, {}, {}}},
        {"import tutorial in the edit room", editRoom(), "showImportTutorial", {true, true, {}, {}}},
        {"edit tutorial in the edit room", editRoom(), "showEditTutorial", {true, false, {}, {}}},
        {"all frames of one clip",
         with(importPage(), [](MenuFacts& f) { f.selectedSources = {{false, true, true}}; }), "playAllFrames",
         {true, false, {}, true}},
        {"all frames of two clips",
         with(importPage(), [](MenuFacts& f) { f.selectedSources = {{}, {}}; }), "playAllFrames", {false, false, {}, {}}},
        {"all frames in the edit room", editRoom(), "playAllFrames", {false, true, {}, {}}},
        {"full screen", with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; }), "fullScreenMode",
         {true, {}, "Exit Full Screen", {}}},
        {"window", editRoom(), "fullScreenMode", {true, {}, "Enter Full Screen", {}}},
        {"3D panel shown",
         with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; f.floatingPanelsVisible[0] = true; }), "showHide3D",
         {true, {}, "Hide 3D Controls", {}}},
        {"framing panel not made", editRoom(), "showHideFramingControls", {false, {}, "Show Framing Controls", {}}},
        {"debayer in full screen", with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; }),
         "showHideDebayerControls", {true, true, {}, {}}},
        {"loop on", with(editRoom(), [](MenuFacts& f) { f.loopPlayback = true; }), "nleLoopPlayback",
         {true, {}, {}, true}},
        {"loop on the import page", importPage(), "nleLoopPlayback", {false, {}, {}, false}},
        {"paste special", editRoom(), "pasteSpecial", {false, true, {}, {}}},
        {"reset of a codec clip", with(editRoom(), [](MenuFacts& f) { f.editedType = 1024; }), "resetAll", on()},
        {"reset of a title", with(editRoom(), [](MenuFacts& f) { f.editedType = 11; }), "resetAll", off()},
        {"export allowed", with(editRoom(), [](MenuFacts& f) { f.okToExportMovie = true; }), "exportMovie", on()},
        {"still refused", with(editRoom(), [](MenuFacts& f) { f.okToExportMovie = true; }), "exportStillImage", off()},
        {"slow rate of a still sequence", with(importPage(), [](MenuFacts& f) { f.shownJobIsStillSequence = true; }),
         "setSlowRate", on()},
        {"a command the table does not list", importPage(), "orderFrontStandardAboutPanel", on()},
    };
    for (const auto& c : cases) {
        std::string_view action = c.action;
        // Some commands are written with a trailing colon, as in "exportTemplate:". It is cut off
        // first, because the table of states is asked by the bare name.
        if (action.ends_with(':')) action.remove_suffix(1);
        EXPECT_EQ(MenuState(c.facts).validate(action), c.state) << c.what << " / " << c.action;
    }
}

TEST(MenuStateTest, SourcePairQuestionsAndThe3DPanels)
{
    using Clip = MenuFacts::SourceClip;
    const Clip camera{false, true, false}, stereo{true, true, false}, other{false, false, false};
    // Splitting wants exactly one stereo clip. Finding a partner works for one camera clip or two,
    // matching for two clips of which neither is stereo: camera with other can be matched but
    // gives nothing to find. Three clips allow none of these.
    const struct {
        std::vector<Clip> selected;
        bool split, find, match;
    } cases[] = {
        {{stereo}, true, false, false},   {{camera}, false, true, false},       {{other}, false, false, false},
        {{camera, camera}, false, true, true}, {{camera, other}, false, false, true}, {{camera, stereo}, false, false, false},
        {{camera, camera, camera}, false, false, false},
    };
    for (const auto& c : cases) {
        MenuFacts f;
        f.selectedSources = c.selected;
        const MenuState s(f);
        EXPECT_EQ(s.canSplit3DSource(), c.split) << c.selected.size();
        EXPECT_EQ(s.canFindSourcePair(), c.find) << c.selected.size();
        EXPECT_EQ(s.canMatchStereoPair(), c.match) << c.selected.size();
    }
    // The stereo clip alone could be split in the loop above, so the refusal here comes from the
    // page.
    MenuFacts inEditRoom;
    inEditRoom.page = 1;
    inEditRoom.selectedSources = {stereo};
    EXPECT_FALSE(MenuState(inEditRoom).canSplit3DSource());

    // With the middle number held at 0, the last one decides for studio3DExpandable: 2 refuses and
    // 3 allows. imageExpandable is not one of the 3D panels and passes with both at 0.
    EXPECT_FALSE(MenuState::canShowPanel("studio3DExpandable", 0, 2));
    EXPECT_TRUE(MenuState::canShowPanel("studio3DExpandable", 0, 3));
    EXPECT_TRUE(MenuState::canShowPanel("threeDCorrectionExpandable", 16, 0));
    EXPECT_FALSE(MenuState::canShowPanel("threeDCorrectionExpandable", 2, 1));
    EXPECT_TRUE(MenuState::canShowPanel("imageExpandable", 0, 0));
}

TEST_F(DropsTest, MenuItemsFollowTheWindowsPagesAndSelections)
{
    fill({"a", "b"});
    // Bare actions are enough, as validateMenuItem goes by the object name. The colon in "copy:"
    // checks that names written that way are recognised too.
    QAction sidecar, reveal, tutorial, copy, paste;
    sidecar.setObjectName("exportSidecar");
    reveal.setObjectName("revealSourceInFinder");
    tutorial.setObjectName("showEditTutorial");
    copy.setObjectName("copy:");
    paste.setObjectName("paste");

    // The queue's row menu, opened with no job selected.
    auto* queueMenu = document.window()->findChild<QMenu*>("_conversionTableMenu");
    ASSERT_NE(queueMenu, nullptr);
    // All are switched on first, so that an item found disabled afterwards was disabled by the
    // handler and had not simply started that way.
    for (QAction* action : queueMenu->actions()) action->setEnabled(true);
    // Emitting the signal runs the menu's update without opening a popup, which would wait for
    // input.
    emit queueMenu->aboutToShow();
    for (QAction* action : queueMenu->actions()) {
        if (action->objectName() == "clipInfoClick") continue;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }

    EXPECT_FALSE(document.validateMenuItem(&reveal));  // import page: the source bin decides
    EXPECT_FALSE(document.validateMenuItem(&copy));
    // The return value tells only whether the item is enabled. Visibility is written to the
    // action, so the tutorial item can be allowed here and hidden all the same.
    EXPECT_TRUE(document.validateMenuItem(&tutorial));
    EXPECT_FALSE(tutorial.isVisible());

    // Page and monitor state are written directly through the test's access class, which skips
    // whatever else a real page change would do.
    BinClipboardTestAccess::activePage(document) = 1;
    BinClipboardTestAccess::monitorState(document) = 3;
    bintest::selectRows(bin(), {1});
    EXPECT_TRUE(document.validateMenuItem(&reveal));
    EXPECT_TRUE(document.validateMenuItem(&copy));
    document.validateMenuItem(&tutorial);
    EXPECT_TRUE(tutorial.isVisible());
    // A plain movie has no clip state: the sidecar item shows, disabled.
    EXPECT_FALSE(document.validateMenuItem(&sidecar));
    EXPECT_TRUE(sidecar.isVisible());
    // With two rows selected the item is hidden, where the single plain movie above left it
    // showing but disabled.
    bintest::selectRows(bin(), {0, 1});
    document.validateMenuItem(&sidecar);
    EXPECT_FALSE(sidecar.isVisible());

    // Selecting a bin clip shows it in the player; paste goes to the storyboard once it is shown.
    BinClipboardTestAccess::monitorState(document) = 3;
    // The clipboard is shared by the whole program, so it is emptied first and again at the end;
    // text left by another test would enable paste too early.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(document.validateMenuItem(&paste));
    auto* mime = new QMimeData;
    mime->setText("clip");
    // The clipboard takes ownership of the data, so it must not be deleted here. Plain text is
    // enough to enable paste: the menu asks whether the clipboard holds something, not whether it
    // holds clips.
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(document.validateMenuItem(&paste));
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(document.canResetALL());
}

}  // namespace
