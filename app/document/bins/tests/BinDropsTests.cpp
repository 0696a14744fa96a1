// Drag and drop in the bins: dropped trees flattened, rows moved, foreign drag data refused.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ItemKind.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/bins/EditBinDrop.h"
#include "app/document/ZQSController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "codec/testing/MovieFixtures.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTest>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using qb::document::EditBinDrop;

namespace {

// Makes the parent folders first, since opening a stream does not create them. The single letter
// written is no movie, so a file made this way can pass only where its name or extension decides.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Works on a copy, so the caller's list keeps its order. It is used where a folder's entries are
// compared, as the file system returns them in no fixed order.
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
    // Marks the depth limit: a file six folders below the dropped one is still found, while the
    // one a folder further down is left out of the expected list.
    touch(tree / "1/2/3/4/5/6/deep.MP4");
    touch(tree / "1/2/3/4/5/6/7/tooDeep.MP4");
    fs::create_directory_symlink(tree, tree / "1/loop");  // back up to the dropped folder
    touch(tree / "locked/hidden.mp4");
    // Taking all permissions away makes listing this folder fail for an ordinary user. The walk
    // must then go on with the other entries instead of giving up the whole drop.
    fs::permissions(tree / "locked", fs::perms::none);
    const fs::path codec = dir.path / "Converted.mov", plain = dir.path / "Plain.mov", still = dir.path / "lone.JPG";
    qbfixture::MovieSpec spec;
    spec.frames = 2;
    ASSERT_TRUE(qbfixture::writeMovie(codec.string(), spec));
    touch(plain);
    touch(still);

    // Records every path the code asks about, so the test can also tell which files were never
    // opened.
    std::vector<std::string> probed;
    // The probe has three answers: true for the codec's own movie, false for a movie that opens
    // but uses something else, and nothing for a file that cannot be opened, such as the missing
    // one.
    const EditBinDrop::CodecProbe probe = [&](const std::string& path) -> std::optional<bool> {
        probed.push_back(path);
        if (path == codec.string()) return true;
        if (path == plain.string()) return false;
        return std::nullopt;
    };
    // The folder is passed with a trailing slash, yet the expected paths have none doubled. The
    // extensions are given in upper case and still match b.jpg, so case does not count here,
    // unlike in the edit bin.
    const auto files = EditBinDrop::flattenedFilePaths(
        {plain.string(), tree.string() + "/", codec.string(), still.string(), (dir.path / "gone.mov").string()},
        {"MP4", "JPG", "MOV"}, probe);
    ASSERT_TRUE(files.has_value());
    // Each dropped path keeps its place; a folder's files come in the file system's order.
    ASSERT_GE(files->size(), 2u);
    // Plain.mov and the missing file drop out, so the converted movie and the still, dropped after
    // the folder, are the last two. Everything before them must come from the folder.
    EXPECT_EQ(files->at(files->size() - 2), codec.string());
    EXPECT_EQ(files->back(), still.string());
    std::vector<std::string> inTree(files->begin(), files->end() - 2);
    std::vector<std::string> expected{(tree / "A.MP4").string(), (tree / "b.jpg").string(),
                                      (tree / "other.mov").string(), (tree / "1/2/3/4/5/6/deep.MP4").string()};
    // Root reads a folder without permissions; anyone else finds nothing in it.
    const bool lockedReadable = ::access((tree / "locked").c_str(), R_OK) == 0;
    if (lockedReadable) expected.push_back((tree / "locked/hidden.mp4").string());
    // Compared as sorted lists because the order inside a folder is not fixed. Equal lists also
    // prove that the link loop added nothing: following it would list A.MP4 a second time under
    // another path.
    EXPECT_EQ(sorted(inTree), sorted(expected));
    // Only movies dropped by themselves are opened, in drop order. The still and the files inside
    // the folder, other.mov among them, are never asked about.
    EXPECT_EQ(probed, (std::vector<std::string>{plain.string(), codec.string(), (dir.path / "gone.mov").string()}));
    // Permissions are given back so that the temporary folder can be emptied and removed.
    fs::permissions(tree / "locked", fs::perms::owner_all);

    // No dropped paths give no list at all, which a caller can tell apart from a drop that held
    // nothing usable.
    EXPECT_FALSE(EditBinDrop::flattenedFilePaths({}, {"MP4"}, probe).has_value());
    // The real codec test: only the codec's own movie counts when dropped by itself.
    const auto real = qb::document::ProjectBins::createFlattenedFilePathsForDrop(
        {QString::fromStdString(plain.string()), QString::fromStdString(codec.string())}, {"MOV"});
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(*real, QStringList{QString::fromStdString(codec.string())});
}

TEST(EditBinDropTest, TheEditBinTakesSoundFoldersAndTheFirstMovieThatOpens)
{
    qb::test::TempDir dir("drop_validate");
    const std::string folder = dir.path.string();
    // CODEC.MOV is listed as a good movie on purpose: its refusal below can then come only from
    // the case of its extension, not from what the file holds.
    const std::map<std::string, std::optional<bool>> movies{
        {"codec.mov", true}, {"other.mov", false}, {"broken.mov", std::nullopt}, {"CODEC.MOV", true}};
    int opened = 0;
    const EditBinDrop::CodecProbe probe = [&](const std::string& path) {
        ++opened;
        // at() throws for a name the map lacks, so opening a sound, a folder or notes.txt would
        // fail the test.
        return movies.at(path);
    };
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
    // In the fifth case broken.mov gives no answer and the search goes on to codec.mov, which is
    // taken. In the sixth other.mov does open and its false settles the matter, although a good
    // movie follows.
    for (const auto& c : cases) EXPECT_EQ(EditBinDrop::editBinTakesFiles(c.paths, probe), c.takes) << c.paths.front();
    // The cases above have raised the count, so it starts again from zero for the one call that is
    // measured.
    opened = 0;
    EditBinDrop::editBinTakesFiles({"other.mov", "codec.mov", "broken.mov"}, probe);
    // other.mov opens, so neither of the later files is tried. That keeps validation cheap, as it
    // can run while files are still being dragged.
    EXPECT_EQ(opened, 1);

    // Movies and sounds go into separate lists, each in the order given. b.MOV, d.Mp3 and f.txt
    // land in neither, because the extensions are compared with their case.
    const auto split = EditBinDrop::editBinFiles({"/m/a.mov", "/m/b.MOV", "/m/c.wav", "/m/d.Mp3", "/m/e.aiff", "/m/f.txt"});
    EXPECT_EQ(split.movies, std::vector<std::string>{"/m/a.mov"});
    EXPECT_EQ(split.audio, (std::vector<std::string>{"/m/c.wav", "/m/e.aiff"}));
}

// --- Moving rows

TEST(EditBinDropTest, MovedRowsLandTogetherWhereDropped)
{
    // The drop position counts rows as they stood before the move. With five rows, dropping 0 and
    // 1 at 4 means in front of the old row 4, which gives 2 3 0 1 4. Without allowing for the two
    // rows that leave from above, they would land too far down.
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
    // For six rows with 1 and 4 dropped at 3, the unmoved rows above the point come first (0 2),
    // then the moved ones (1 4), then the rest (3 5). Dropping a row on its own upper or lower
    // edge changes nothing, and a position past the end, such as 99, means last.
    for (const auto& c : cases)
        EXPECT_EQ(EditBinDrop::reorderedRows(c.count, c.moved, c.drop), c.order) << "drop at " << c.drop;
}

// --- Drag data from anywhere

TEST(EditBinDropTest, DraggedRowsAreReadOnlyInTheirOwnShapeAndRange)
{
    const std::string rows = EditBinDrop::rowsData({3, 1}).value();
    // The rows come back in ascending order although 3 was given before 1. A reader can rely on
    // that order when it moves them.
    EXPECT_EQ(EditBinDrop::rowsFromData(rows, 5), (std::vector<std::size_t>{1, 3}));

    // Wraps any array under the bin's own data type. The key is then right in these cases and only
    // the contents can be the reason for refusing them.
    const auto typed = [](const qb::Array& a) {
        return qb::facade::pasteboardData(a, qb::document::kEditBinDropDataType).value();
    };
    qb::document::EditBinClipboardItem copied;
    // Both numbers would be rows of a bin of three, so a range check alone would not keep this
    // data out.
    copied.metadata = {1, 2};
    const std::string clipboard = qb::document::editBinClipboardData(copied).value();
    // Each entry breaks one rule of the format: the range, no duplicates, no negative numbers,
    // numbers only, at least one row, the right shape, the right key, or being readable at all.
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
        // Made anew for each case, so a message left by an earlier refusal cannot pass for this
        // one's.
        std::string error;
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
    // Unlike the helper in the action tests this chooses no rows, as the drag tests pass row
    // numbers directly or make their own selection.
    void fill(const std::vector<std::string>& names)
    {
        for (const auto& name : names) document.bins().addClip(bintest::plainClip("/clips/" + name + ".mov"));
    }
    // The caller owns the returned object; the tests put it into a unique_ptr at once. Paths
    // become file links, the form in which a file manager hands files over.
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
    // These are references to the bin's own lists and show the move as it happens, while the copy
    // below keeps the old order for comparison.
    auto& items = document.bins().editBinItems();
    auto& cells = document.bins().editBinCells();
    const auto before = items;
    std::vector<QWidget*> views;
    // The views are remembered by address. A move must carry each existing view along with its
    // item, and building a new one for the row would fail the test.
    for (const auto& cell : cells) views.push_back(cell->view());
    bintest::selectRows(bin(), {0, 1});
    document.setDocumentModified(false);

    std::unique_ptr<QMimeData> drag(document.bins().writeRowsWithIndexes(bin(), {0, 1}));
    ASSERT_NE(drag, nullptr);
    // The viewport is passed as the source because a table's drags start there. It is what marks
    // the rows as the bin's own; the same data from another source is refused.
    EXPECT_TRUE(document.bins().validateDrop(bin(), drag.get(), bin()->viewport()));
    ASSERT_TRUE(document.bins().acceptDrop(bin(), drag.get(), 4, bin()->viewport()));

    // Rows 0 and 1 dropped in front of row 4 turn a b c d e into c d a b e.
    const std::vector<std::size_t> order{2, 3, 0, 1, 4};
    ASSERT_EQ(items.size(), 5u);
    ASSERT_EQ(bin()->rowCount(), 5);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(items[i], before[order[i]]) << i;
        EXPECT_EQ(cells[i]->view(), views[order[i]]) << i;
        // The cell widget wraps the view, so the table is checked by ancestry: the wrapper in row
        // i must be the one that contains the moved view.
        EXPECT_TRUE(bin()->cellWidget(int(i), 0)->isAncestorOf(views[order[i]])) << i;
    }
    // The old selection named row numbers that now belong to other clips, so none is left after
    // the move.
    EXPECT_TRUE(bin()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(document.isDocumentEdited());

    // A drop past the last row puts the rows last.
    drag.reset(document.bins().writeRowsWithIndexes(bin(), {0}));
    // A position of -1 means that the drop hit no row.
    ASSERT_TRUE(document.bins().acceptDrop(bin(), drag.get(), -1, bin()->viewport()));
    // After the first move row 0 holds c, which is before[2], so that is the clip now expected at
    // the end.
    EXPECT_EQ(items.back(), before[2]);
}

TEST_F(DropsTest, RowsDraggedOutCarryTheirClipsAndOnlyTheEditBinsRowsLeave)
{
    fill({"a", "b", "c"});
    // Row 7 does not exist in a bin of three. It is left out without spoiling the drag, and the
    // other two are written in ascending order.
    std::unique_ptr<QMimeData> drag(document.bins().writeRowsWithIndexes(bin(), {2, 0, 7}));
    ASSERT_NE(drag, nullptr);
    const QByteArray object = drag->data(qb::facade::kEditBinDropObjectMimeType);
    qb::Array pair;
    // Zero is the reader's success code; anything else would leave nothing to inspect in the pair.
    ASSERT_EQ(qb::facade::pasteboardArrayFromData(std::string_view(object.constData(), std::size_t(object.size())),
                                                  &pair, qb::facade::kEditBinDropObjectType),
              0);
    ASSERT_EQ(pair.size(), 2u);
    // The row numbers, whatever width the property list gave them.
    ASSERT_TRUE(pair[0].isArray());
    // Numbers may come back signed or unsigned, so both forms are read into one signed type.
    // Anything that is not a number becomes -1, which no expected row equals.
    std::vector<std::int64_t> rows;
    for (const qb::Value& n : *pair[0].array())
        rows.push_back(n.unsignedInteger() ? std::int64_t(*n.unsignedInteger()) : n.integer() ? *n.integer() : -1);
    EXPECT_EQ(rows, (std::vector<std::int64_t>{0, 2}));
    ASSERT_TRUE(pair[1].isArray());
    // The second half holds the clips, as many as there are valid rows, so row 7 has left no empty
    // place there either.
    EXPECT_EQ(pair[1].array()->size(), 2u);

    // A null result means that there is nothing to drag, for rows of another table as well as for
    // an empty choice.
    EXPECT_EQ(document.bins().writeRowsWithIndexes(document.ui()->_sourceClipTable, {0}), nullptr);
    EXPECT_EQ(document.bins().writeRowsWithIndexes(bin(), {}), nullptr);
}

// A press on one of several chosen rows may start a drag of them all: the pointer's first steps
// choose nothing, and a release without a drag chooses the pressed row alone, as in any list.
TEST_F(DropsTest, APressOnAChosenRowKeepsTheOthersChosenUntilItIsLetGo)
{
    fill({"a", "b", "c"});
    document.projectWindow().openPage(qb::document::Page::EditRoom);
    // The window is shown and its events are handled first, because the press below needs rows
    // that have been laid out at real positions.
    document.window()->show();
    QCoreApplication::processEvents();
    // Chosen as Ctrl+click chooses them, the bin keeping its own way of choosing.
    for (const int row : {0, 2})
        bin()->selectionModel()->select(bin()->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto chosen = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : bin()->selectionModel()->selectedRows()) rows.push_back(index.row());
        // Sorted because Qt does not promise the order in which the selected rows are returned.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    QWidget* viewport = bin()->viewport();
    const QPoint pressed = bin()->visualRect(bin()->model()->index(2, 0)).center();
    // A press without a modifier would normally choose the pressed row alone at once. Here that
    // has to wait for the release, or row 0 would be lost before a drag could begin.
    QTest::mousePress(viewport, Qt::LeftButton, {}, pressed);
    EXPECT_EQ(chosen(), (std::vector<int>{0, 2})) << "pressed";
    // One and two pixels stay below the distance at which Qt starts a drag.
    for (const int dx : {1, 2}) {
        // Built by hand so that the left button counts as held down during the move, as it does in
        // the first steps of a drag.
        QMouseEvent move(QEvent::MouseMove, pressed + QPoint(dx, 0), viewport->mapToGlobal(pressed + QPoint(dx, 0)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
    }
    EXPECT_EQ(chosen(), (std::vector<int>{0, 2})) << "moved less than a drag";
    // Let go two pixels from the press, still on row 2, so this ends as a plain click and row 0
    // loses its selection.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pressed + QPoint(2, 0));
    EXPECT_EQ(chosen(), (std::vector<int>{2})) << "let go without a drag";
}

TEST_F(DropsTest, ForeignRowDropsAreRefusedAndChangeNothing)
{
    fill({"a", "b", "c"});
    const auto before = document.bins().editBinItems();
    // This data is correct in itself. The cases that use it are refused only because of where the
    // rows come from or where they are dropped.
    std::unique_ptr<QMimeData> own(document.bins().writeRowsWithIndexes(bin(), {0}));

    const auto rowsMime = [](const std::string& data) {
        auto* mime = new QMimeData;
        mime->setData(qb::document::kEditBinDropDataMimeType, QByteArray(data.data(), qsizetype(data.size())));
        return std::unique_ptr<QMimeData>(mime);
    };
    // Of the two rows only 3 lies past the bin of three. The whole drop is refused then; row 1 is
    // not moved alone.
    const auto outOfRange = rowsMime(EditBinDrop::rowsData({1, 3}).value());
    qb::document::EditBinClipboardItem copied;
    const auto clipboardShape = rowsMime(qb::document::editBinClipboardData(copied).value());
    // The table holds plain pointers, so the objects made above must stay alive until the loop is
    // done. A null source is what Qt reports for a drag from another program.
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
        EXPECT_FALSE(document.bins().validateDrop(r.table, r.mime, r.source)) << r.what;
        // acceptDrop is called even though validation has said no, since it has to refuse such
        // data by itself and not rely on having been asked first.
        EXPECT_FALSE(document.bins().acceptDrop(r.table, r.mime, 0, r.source)) << r.what;
    }
    // Compares the item pointers in order, so a moved, copied or replaced clip would be noticed as
    // well as a missing one.
    EXPECT_EQ(document.bins().editBinItems(), before);
}

TEST_F(DropsTest, SoundsAndCodecMoviesDroppedOnTheEditBinAreAddedOnce)
{
    qb::test::TempDir dir("drop_edit_bin");
    const fs::path media = dir.path / "media";
    fs::create_directories(media);
    qbfixture::MovieSpec spec;
    spec.frames = 2;
    ASSERT_TRUE(qbfixture::writeMovie((media / "Clip.mov").string(), spec));
    // Written just like Clip.mov, so only the upper-case extension can keep it out of the edit
    // bin.
    ASSERT_TRUE(qbfixture::writeMovie((dir.path / "Shouted.MOV").string(), spec));
    // Needs the ffmpeg program on the search path. The output path stands in quotes because the
    // line goes through the shell.
    const std::string tone = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 '" +
                             (media / "tone.wav").string() + "'";
    ASSERT_EQ(std::system(tone.c_str()), 0);
    touch(media / "notes.txt");

    // As a file manager drops them: through the table's own drag events.
    std::unique_ptr<QMimeData> drop(filesMime({media, media / "Clip.mov", dir.path / "Shouted.MOV"}));
    // Sent to the viewport because that is where Qt delivers drag events for a table. Events made
    // by hand have no source widget, so they count as coming from outside.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bin()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bin()->viewport(), &dropped);
    ASSERT_TRUE(dropped.isAccepted());
    const auto& items = document.bins().editBinItems();
    std::vector<unsigned> types;
    for (const auto& item : items) types.push_back(item->getType());
    // The folder's movie and sound, the movie once; the upper-case MOV is not the edit bin's.
    EXPECT_EQ(types, (std::vector<unsigned>{qb::document::kCodecClipItem, qb::document::kAudioItem}));

    // Dropping the same files again is accepted but adds nothing, as both are already in the bin.
    ASSERT_TRUE(document.bins().acceptDrop(bin(), drop.get(), 0, nullptr));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(bin()->rowCount(), 2);

    std::unique_ptr<QMimeData> text(filesMime({media / "notes.txt"}));
    EXPECT_FALSE(document.bins().validateDrop(bin(), text.get(), nullptr));
    // The same text file passes on the import list, so accepting a drop there does not yet mean
    // that something will be imported.
    EXPECT_TRUE(document.bins().validateDrop(document.ui()->_sourceClipTable, text.get(), nullptr));
}

TEST_F(DropsTest, ACameraMovDroppedAloneOnTheSourceBinIsLeftOutButInAFolderIsImported)
{
    // Set before the first drop, so that the import's work for the main thread goes to the
    // fixture's executor.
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
        EXPECT_TRUE(document.bins().validateDrop(sources, mime.get(), nullptr));
        EXPECT_TRUE(document.bins().acceptDrop(sources, mime.get(), 0, nullptr));
        // The import works in the background. Its blocks are waited for first and pump() then runs
        // what they left for the main thread; counting the rows earlier could miss the new one.
        document.projectWindow().importFlow().waitForImportBlocks();
        pump();
    };
    // The drop is accepted, yet no row appears: a movie dropped by itself must be the codec's own,
    // and this one is a camera's.
    drop(movie);
    EXPECT_EQ(sources->rowCount(), 0);
    // The same movie reached through its folder is judged by its extension alone, so this time it
    // is imported.
    drop(movie.parent_path());
    EXPECT_EQ(sources->rowCount(), 1);
}

}  // namespace
