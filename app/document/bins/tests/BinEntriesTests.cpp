// The bins' entries: each kind of edit-bin entry with its row cell (over real movies of the
// codec), codec movies opened from outside (once each, foreign or broken ones refused with an
// alert), the return to the clip and frame the codec showed last, and the Help items.
#include "app/document/tests/support/OpenedDocumentFixture.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ItemKind.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSViewWithMenu.h"
#include "app/utilities/MainBundle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "libs/metadata/MetadataDictionary.h"
#include "ui_ZQSProjectDocument.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clip = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;


namespace {

// A label's text without the markup the cells style it with, spaces kept.
std::string shown(const QLabel* label)
{
    // Tags go first and the entity after them, so the padding that the cells write as non-breaking
    // spaces survives. Expected texts such as " 2D" and "00:00:00:02  " therefore carry their
    // leading or trailing spaces.
    QString text = label->text();
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")).toStdString();
}

// An empty editing playlist of a given type: enough for the kinds addClip refuses.
class TypedClip : public Clip {
public:
    explicit TypedClip(unsigned type) : type_(type) {}
    // This is the value addClip has to decide by, so a test can offer any number, even one that
    // belongs to no kind of item.
    unsigned getType() override { return type_; }

private:
    unsigned type_;
};

class BinEntriesTest : public OpenedDocumentFixture {
protected:
    // Files land in the fixture's root folder. A name used twice in a test gives the same path, so
    // movies that must stay apart need names of their own.
    std::string path(const std::string& name) const { return (fs::path(root.path().toStdString()) / name).string(); }

    // A movie of the codec whose frames carry the camera identifier ending in `guidByte` and
    // unique frame numbers from 1000.
    std::string codecMovie(const std::string& name, ctest::ClipSpec spec = {}, std::uint8_t guidByte = 0xEF)
    {
        // The spec came in by value, so changing its last identifier byte leaves the caller's spec
        // as it was. Two movies made from one spec differ in identifier only if the calls pass
        // different bytes.
        spec.camera.guidBytes[15] = guidByte;
        const std::string file = path(name);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded here and the test carries on with the path.
        EXPECT_TRUE(ctest::writeClip(file, spec)) << name;
        return file;
    }
    static qb::myGUID guidOf(std::uint8_t guidByte)
    {
        // Built from the shared base bytes with the same last byte replaced as in codecMovie, so
        // guidOf(0x02) can stand for the movie written with 0x02.
        auto bytes = ctest::kGuidBytes;
        bytes[15] = guidByte;
        return qb::myGUID::fromBytes(bytes);
    }
    // The codec's record of the clip and frame it showed last.
    static void writeLast(const qb::myGUID& guid, std::optional<std::int64_t> ufrm)
    {
        qb::Dictionary tags;
        // Without a frame the dictionary stays empty, and the write below then leaves a record of
        // the 16 identifier bytes alone.
        if (ufrm) tags["UFRM"] = qb::Value(*ufrm);
        std::error_code ec;
        const auto stream = qb::MetadataDictionary::parseMetadata(tags, ec);
        // A fatal failure here returns from this helper only; the calling test would go on with
        // whatever record was there before.
        ASSERT_TRUE(stream) << ec.message();
        const auto id = guid.bytes();
        fs::create_directories(qb::MetadataDictionary::lastPath().parent_path());
        std::ofstream out(qb::MetadataDictionary::lastPath(), std::ios::binary);
        // The identifier comes first, as 16 raw bytes, with the serialized tags directly behind
        // it. The stream was opened without append, so each call replaces the whole earlier
        // record.
        out.write(reinterpret_cast<const char*>(id.data()), 16);
        if (!tags.empty()) out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    }
    std::shared_ptr<Clip> titleClip()
    {
        const std::string font = path("Title.ttf");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path goes into the style. Its content is plain text, not a usable font.
        std::ofstream(font) << "font";
        QBMediaPlayerStringAttribute style(font, QBMediaPlayerStringColor(1, 1, 1, 1), 40);
        QBMediaPlayerPlayListEntryVisual* t = QBMediaPlayerPlayListEntryVisualTitle::Create("Title", &style);
        QBObjCMediaPlayerPlayListEntryVisual entry(&t);
        return QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle::CreateFromSourceBinAssetTitle(&entry,
                                                                                                              1920, 1080);
    }
    int editRows() const { return document->ui()->_qbMovClipTable->rowCount(); }
    CodecClip* codecAt(std::size_t row) const
    {
        // A row beyond the list throws from at(), and an entry of another kind gives null from the
        // cast. The pointer is borrowed: it is good only while something still holds the clip.
        return dynamic_cast<CodecClip*>(document->bins().editBinItems().at(row).get());
    }
};

}  // namespace

// The order of adding fixes the rows checked below: 0 the mono clip, 1 the stereo clip, 2 the
// sound, 3 the title.
TEST_F(BinEntriesTest, EachKindOfEditBinEntryGetsItsCell)
{
    ctest::ClipSpec hd;
    hd.width = 1920;
    hd.height = 1080;
    // Two frames give the length 00:00:00:02, and 30000 / 1001 gives the 29.97 fps of the tool
    // tip. An eighth of 1920 x 1080 is the 240 x 135 picture.
    hd.frames = 2;
    hd.timeScale = 30000;
    hd.frameDuration = 1001;
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Mono.mov", hd)));
    ctest::ClipSpec stereo;
    stereo.stereo = true;
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Stereo.mov", stereo, 0x01)));

    const std::string wav = path("Tone.wav");
    // Needs ffmpeg on the search path. The tone lasts half a second, the quotes keep a path with
    // spaces in one piece, and any exit status but 0 ends the test, as the sound entry cannot be
    // made without the file.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 '" +
                           wav + "'")
                              .c_str()),
              0);
    QString error;
    auto sound = document->bins().createAeplFromFileName(QString::fromStdString(wav), false, qb::document::kAudioItem, &error);
    ASSERT_TRUE(sound) << error.toStdString();
    document->bins().addClip(sound);
    // Switched only now, so that the title alone is added with the edit page in front.
    document->step2Click();
    document->bins().addClip(titleClip());
    // The message after << is evaluated only when the check fails, which is when alerts has an
    // entry, so front() is never called on an empty list.
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(editRows(), 4);

    // Codec clips: picture at an eighth of the frame, 2D or 3D with the length, three lines.
    qb::ZQSSourceThumbnail& mono = *document->bins().editBinCells().at(0);
    EXPECT_EQ(mono.thumbnailLabel()->pixmap().size(), QSize(240, 135));
    EXPECT_EQ(shown(mono.typeLabel()), " 2D");
    EXPECT_EQ(shown(mono.timeLabel()), "00:00:00:02  ");
    EXPECT_EQ(mono.thumbnailLabel()->toolTip().toStdString(), path("Mono.mov") + "\n1920 x 1080\n29.97 fps");
    EXPECT_EQ(mono.view()->menuForEvent(), document->bins().rowMenu());
    EXPECT_EQ(shown(document->bins().editBinCells().at(1)->typeLabel()), " 3D");
    EXPECT_EQ(document->bins().editBinCells().at(1)->thumbnailLabel()->pixmap().size(), QSize(8, 6));

    // Sound: its picture, two spaces before the length, no menu.
    qb::ZQSSourceThumbnail& audio = *document->bins().editBinCells().at(2);
    EXPECT_EQ(shown(audio.typeLabel()), "   ");
    EXPECT_EQ(audio.thumbnailLabel()->toolTip().toStdString(), wav + "\nAudio");
    EXPECT_FALSE(audio.thumbnailLabel()->pixmap().isNull());
    EXPECT_EQ(audio.view()->menuForEvent(), nullptr);

    // A title added on the edit page: named a title (not 3D), the bin scrolled to it, the list
    // clearable.
    qb::ZQSSourceThumbnail& title = *document->bins().editBinCells().at(3);
    EXPECT_EQ(shown(title.typeLabel()), " Title");
    // The type label was compared whole just above; this looks at the other label, the length,
    // which must not mention 3D either.
    EXPECT_EQ(shown(title.timeLabel()).find("3D"), std::string::npos);
    EXPECT_EQ(title.view()->menuForEvent(), document->bins().rowMenu());
    EXPECT_TRUE(document->ui()->_clearList->isEnabled());
    EXPECT_TRUE(document->isDocumentEdited());

    // Kinds the edit bin does not hold are not added, nor a type no item has.
    using namespace qb::document;
    // The list's element type is spelled out so that the kind constants and the plain 2u all
    // become the unsigned that TypedClip takes.
    for (unsigned type : std::initializer_list<unsigned>{kSolidColourItem, kSilenceItem, kTransitionItem, 2u})
        document->bins().addClip(std::make_shared<TypedClip>(type));
    EXPECT_EQ(editRows(), 4);
    // The table's rows and the list of items are counted separately, since a refused clip must
    // show up in neither.
    EXPECT_EQ(document->bins().editBinItems().size(), 4u);
}

// The path followed is: selecting the bin's row puts the title under edit, its panel is found by
// nib name, and text set in that panel's editor must arrive in the title object and raise the
// document's edited flag.
TEST_F(BinEntriesTest, TextTypedIntoTheTitlePanelReachesTheDocumentAtOnce)
{
    const auto title = titleClip();
    document->step2Click();
    document->bins().addClip(title);
    pump();
    QTableWidget* bin = document->ui()->_qbMovClipTable;
    // The Rows flag widens the single index to every column, because selectedRows() counts a row
    // only when all its columns are selected.
    bin->selectionModel()->select(bin->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pump();
    const auto& panels = document->projectWindow().editRoom().titlePanels();
    const auto found = std::find_if(panels.begin(), panels.end(), [](const auto& p) {
        return p->nibName() == QStringLiteral("StudioNleFontExpandableFraming");
    });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(found, panels.end());
    auto* editor = (*found)->outlet<QPlainTextEdit>("_nleFontEditedTextView");
    ASSERT_TRUE(editor);
    // Cleared after the title was added and selected, so that only the typed text can account for
    // the flag checked at the end.
    document->setDocumentModified(false);

    // The document hears of the change (and so redraws the picture and the storyboard).
    editor->setPlainText(QStringLiteral("Day two"));
    // Nothing is pumped between the typing and these checks, so the change has to arrive within
    // the setPlainText call itself. The test's own pointer to the title shows that the edited
    // object is the one that was added.
    auto* edited = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle*>(title.get());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->_titleString(), "Day two");
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(BinEntriesTest, AWindowClosesWithEachKindOfItemUnderEdit)
{
    // Closing empties the bin: the item under edit then lives only as long as the edit room's
    // hold on it, which must outlast the panels' view of it.
    const std::string wav = path("Tone.wav");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 '" +
                           wav + "'")
                              .c_str()),
              0);
    ctest::ClipSpec stereo;
    stereo.stereo = true;
    // The lambdas capture by reference and reach document through the fixture, so each acts on the
    // document that exists when it is called, not on the one present when this list is built.
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"codec clip", [&] { document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Mono.mov"))); }},
        {"stereo codec clip",
         [&] { document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Stereo.mov", stereo, 0x01))); }},
        {"sound",
         [&] {
             QString error;
             auto sound = document->bins().createAeplFromFileName(QString::fromStdString(wav), false, qb::document::kAudioItem, &error);
             ASSERT_TRUE(sound) << error.toStdString();
             document->bins().addClip(sound);
         }},
        {"title", [&] { document->bins().addClip(titleClip()); }},
    };
    for (const auto& [kind, add] : kinds) {
        SCOPED_TRACE(kind);
        // The first kind uses the document that the fixture opened. Each pass ends by destroying
        // its document, so later kinds get a new one, loaded the same way.
        if (!document) {
            document = std::make_unique<ZQSController>();
            document->windowControllerDidLoadNib();
            pump();
        }
        document->step2Click();
        // An ASSERT inside a lambda returns from the lambda only; this wrapper is what stops the
        // test when adding the sound fails.
        ASSERT_NO_FATAL_FAILURE(add());
        ASSERT_EQ(editRows(), 1);
        QTableWidget* bin = document->ui()->_qbMovClipTable;
        bin->selectionModel()->select(bin->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pump();
        // Without an item under edit the close below would exercise nothing, so this precondition
        // is fatal.
        ASSERT_TRUE(document->editsStoryboardItem());
        // Adding the clip counts as a change; clearing the flag leaves the window no unsaved
        // changes to deal with as it closes.
        document->setDocumentModified(false);
        // close() returns false when the window declines to close.
        ASSERT_TRUE(document->window()->close());
        pump();
        // Destroyed while SCOPED_TRACE still names the kind. A panel that outlived its item would
        // be touching it around here.
        document.reset();
    }
    // A revert empties the bins under the edit room: the window then goes without a close.
    document = std::make_unique<ZQSController>();
    document->windowControllerDidLoadNib();
    pump();
    document->step2Click();
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Reverted.mov", {}, 0x02)));
    QTableWidget* bin = document->ui()->_qbMovClipTable;
    bin->selectionModel()->select(bin->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pump();
    // The clip has to be under edit before the revert, so that the bins are emptied while the edit
    // room still holds it.
    ASSERT_TRUE(document->editsStoryboardItem());
    const QUrl package = QUrl::fromLocalFile(QString::fromStdString(path("Reverted.zqs")));
    QString error;
    // Saving first creates the package that the revert reads back.
    ASSERT_TRUE(document->saveToURL(package, ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
    ASSERT_TRUE(document->revertToContentsOfURL(package, ZQSController::kProjectType));
    pump();
    // Destroyed with no close() beforehand, unlike the passes of the loop.
    document.reset();
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(BinEntriesTest, TitlesReportTheirChangesToTheDocumentWhileItLives)
{
    const std::shared_ptr<Clip> title = titleClip();
    ASSERT_TRUE(title);
    document->bins().addClip(title);
    // Adding the title may itself mark the document, so the flag is lowered before the change
    // under test.
    document->setDocumentModified(false);
    // The setter passed in does nothing, so the text stays as it is and the flag can only come
    // from the title's notice of a change.
    title->setValueForKey("_titleString", [] {});
    EXPECT_TRUE(document->isDocumentEdited());

    // A title kept elsewhere (a storyboard, the clipboard) outlives the window: its changes
    // then reach no one.
    document.reset();
    // The title refers back to its document through the delegate. It must be null by now, or the
    // change reported on the next line would go to a destroyed object.
    EXPECT_EQ(title->delegate(), nullptr);
    title->setValueForKey("_titleString", [] {});
}

TEST_F(BinEntriesTest, ACodecMovieEntersOnceAndRecordsTheCodecsLastFrame)
{
    // Written before the first import, because importing a new movie is when the bins take over
    // the record.
    writeLast(guidOf(0x42), 1003);
    const std::string movie = codecMovie("Clip.mov", {}, 0x42);
    // Another file whose name differs only in case is another movie; a link to it is the same.
    const std::string otherCase = codecMovie("CLIP.mov", {}, 0x43);
    const std::string link = path("Link.mov");
    fs::create_symlink(movie, link);

    document->bins().importQuorbeamMov(QString::fromStdString(movie));
    EXPECT_EQ(qb::myGUID::fromBytes(document->bins().lastGuid()), guidOf(0x42));
    EXPECT_EQ(document->bins().lastFrame(), 1003);

    // The record now differs from what the bins hold. If importing a known movie read it again,
    // lastFrame() would become 7 instead of staying 1003.
    writeLast(guidOf(0x43), 7);
    document->bins().importQuorbeamMov(QString::fromStdString(movie));
    document->bins().importQuorbeamMov(QString::fromStdString(link));
    EXPECT_EQ(editRows(), 1);
    EXPECT_EQ(document->bins().lastFrame(), 1003) << "a movie already there changes nothing";

    // Relies on a file system that tells upper from lower case; elsewhere writing CLIP.mov would
    // have replaced Clip.mov. Being new to the bin, this movie brings in the record written above.
    document->bins().importQuorbeamMov(QString::fromStdString(otherCase));
    EXPECT_EQ(editRows(), 2);
    EXPECT_EQ(qb::myGUID::fromBytes(document->bins().lastGuid()), guidOf(0x43));
    EXPECT_EQ(document->bins().lastFrame(), 7);

    // No record: no clip named, frame 0.
    fs::remove(qb::MetadataDictionary::lastPath());
    // A new file is needed for the record to be looked up again. Its absence must overwrite the
    // earlier identifier and frame 7, not leave them standing.
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Third.mov", {}, 0x44)));
    EXPECT_TRUE(qb::myGUID::fromBytes(document->bins().lastGuid()).isZero());
    EXPECT_EQ(document->bins().lastFrame(), 0);
    EXPECT_EQ(editRows(), 3);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(BinEntriesTest, ForeignAndBrokenMoviesAreRefusedWithAnAlert)
{
    const std::string h264 = path("Camera.mov");
    // A well-formed movie of five frames (0.2 s at 25 fps) in a different codec, so it can be read
    // and is refused for its codec. That is why its reason differs from that of the other cases.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=0.2 "
                           "-c:v libx264 -pix_fmt yuv420p '" +
                           h264 + "'")
                              .c_str()),
              0);
    const std::string garbage = path("Garbage.mov");
    std::ofstream(garbage) << "this is not a movie";
    // The front of a real codec movie, cut short.
    const std::string cut = codecMovie("Cut.mov");
    // Only the first third of the bytes stays, so the file begins like a proper codec movie and
    // fails for its missing rest.
    fs::resize_file(cut, fs::file_size(cut) / 3);

    struct Case {
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {h264, "not a converted movie"},
        {garbage, "cannot be read"},
        {cut, "cannot be read"},
        {path("Missing.mov"), "cannot be read"},
    };
    for (const Case& c : cases) {
        // Emptied for each file, so the count of one below means one alert per refusal.
        alerts.clear();
        document->bins().importQuorbeamMov(QString::fromStdString(c.file));
        EXPECT_EQ(editRows(), 0) << c.file;
        // Fatal, because alerts[0] is read next.
        ASSERT_EQ(alerts.size(), 1u) << c.file;
        EXPECT_NE(alerts[0].find(fs::path(c.file).filename().string()), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0];
    }
    // Checked after all four refusals: none of them may mark the document as edited.
    EXPECT_FALSE(document->isDocumentEdited());
}

// The position is (last - start) / frames held between 0 and 1: (1050 - 1000) / 100 gives 0.5, and
// (5000 - 1000) / 100 gives 40, cut to 1. No frames gives no value, which avoids dividing by zero.
TEST(LastClipPosition, IsWithinTheClipAndRefusedWithoutFrames)
{
    struct Case {
        std::int64_t last;
        std::uint32_t start, frames;
        std::optional<double> want;
    };
    // The last two rows need arithmetic wider than 32 bits: -2147483648 - 4294967295 is
    // -6442450943, which must end as 0, and a count of 4294967295 must not turn into -1.
    const Case cases[] = {
        {1050, 1000, 100, 0.5},
        {1000, 1000, 100, 0.0},
        {1000, 1000, 0, std::nullopt},          // no frames: nowhere to go
        {5, 1000, 100, 0.0},                    // before the clip: its start
        {5000, 1000, 100, 1.0},                 // past its end: its end
        {-2147483648LL, 0xFFFFFFFFu, 1, 0.0},  // extremes do not wrap
        {2147483647LL, 0, 0xFFFFFFFFu, 2147483647.0 / 4294967295.0},
    };
    for (const Case& c : cases) {
        const auto got = qb::document::ProjectBins::lastClipPosition(c.last, c.start, c.frames);
        // Once both sides agree on having a value, the expected one can be dereferenced below
        // whenever got holds one.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.last << " " << c.start << " " << c.frames;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.last << " " << c.start << " " << c.frames;
        }
    }
}

TEST_F(BinEntriesTest, TheLastClipIsShownOnTheEditPageUnlessItsLengthIsUnknown)
{
    EXPECT_FALSE(document->bins().autoLoadLastClip()) << "empty bin";

    // The record names the movie that is imported second, so a search that merely took the first
    // row would be caught by the row check further down.
    writeLast(guidOf(0x02), 1002);
    ctest::ClipSpec spec;
    spec.frames = 4;
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Other.mov", spec, 0x01)));
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Last.mov", spec, 0x02)));
    ASSERT_EQ(editRows(), 2);
    ASSERT_EQ(qb::myGUID::fromBytes(document->bins().lastGuid()), guidOf(0x02));
    auto* state = codecAt(1)->metadataStateParser();
    ASSERT_TRUE(state);
    // Frame 1002 of the record thus lies two frames into the clip.
    ASSERT_EQ(state->startFrame(), 1000u);

    // A length of 0 frames is refused before anything moves.
    ASSERT_EQ(state->setValue(qb::Value(0), "frameCount"), qb::corrections::KeyStatus::ok);
    EXPECT_FALSE(document->bins().autoLoadLastClip());
    // The refusal must come before the page changes, so the import page is still in front.
    EXPECT_EQ(document->activePage(), Page::ImportAndConversion);

    // The largest 32-bit count, passed as a 64-bit value because it does not fit a signed 32-bit
    // one. It is a known length, so the same clip is now accepted.
    ASSERT_EQ(state->setValue(qb::Value(std::int64_t{0xFFFFFFFF}), "frameCount"), qb::corrections::KeyStatus::ok);
    // No result is read from this call; the page in front and the selected row show that the clip
    // was found.
    document->bins().findLast();
    EXPECT_EQ(document->activePage(), Page::EditRoom);
    const QModelIndexList rows = document->ui()->_qbMovClipTable->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().row(), 1);

    // Another record names no clip of the bin.
    writeLast(guidOf(0x09), 1);
    // Rewriting the record alone does not reach the bins; importing one more new movie makes them
    // take it over. Its own identifier ends in 0x03, so nothing in the bin matches 0x09.
    document->bins().importQuorbeamMov(QString::fromStdString(codecMovie("Third.mov", spec, 0x03)));
    EXPECT_FALSE(document->bins().autoLoadLastClip());
}

TEST_F(BinEntriesTest, SourceBinRowsShowTheClipsTypeAndLength)
{
    auto still = std::make_shared<qb::ZQSImportItem>();
    // The test never creates this picture, so the row has to be added and labelled without the
    // file being there. The mono group is what gives the 2D label.
    still->setGroup(qb::group::kMono, qb::kSourceStillSequence, {"/cards/DCIM/A0001.JPG"});
    document->bins().addSourceClip(still);
    ASSERT_EQ(document->ui()->_sourceClipTable->rowCount(), 1);
    qb::ZQSSourceThumbnail& cell = *document->bins().sourceCells().at(0);
    EXPECT_EQ(shown(cell.typeLabel()), " 2D");
    EXPECT_EQ(cell.view()->menuForEvent(), document->bins().rowMenu());
    EXPECT_TRUE(document->isDocumentEdited());
}

