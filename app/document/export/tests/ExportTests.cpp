// The export page: movies of the storyboard and of one edit-bin clip as ffprobe and ffmpeg see
// them (every frame and sample), cancelling over an existing movie, names and sources that are
// refused, a document closed mid-export, stills of the picture under the play head, the
// template export and the export step button.
#include "app/document/tests/support/EditRoomChoices.h"
#include "libs/common/testing/FileSizeLimit.h"
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/SolidStoryboards.h"

#include "app/document/Volumes.h"
#include "app/document/export/ExportOptions.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/ExportPage.h"
#include "app/devices/testing/TestHttpServer.h"
#include "app/document/export/EditTemplatePackage.h"
#include "app/document/ZQSController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVTemplateArray.h"
#include "app/uikit/DiskSpaceNumber.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "engine/export/testing/ExportReadback.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"

#include "ui_ZQSProjectDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>

using pipelinetest::Bytes;
using qb::document::ExportChoice;
namespace fs = std::filesystem;

namespace {

// Grey and a blue-green: frames of the two tell apart at a glance.
const std::vector<std::array<double, 3>> kTwoColours = {{0.5, 0.5, 0.5}, {0.2, 0.6, 0.8}};

// The decoded pixel comes as blue, green, red and the expected colour as red, green, blue in 0..1,
// hence bgr[2 - i] against rgb[i]. The + 0.5 rounds: 0.5 * 255 + 0.5 is 128, and 0.2 gives 51. The
// tolerance of 12 steps per channel leaves room for what a lossy codec and the colour conversion
// shift, while the two colours of kTwoColours differ by 76 in red and in blue, so neither can pass
// for the other.
bool near(const std::array<int, 3>& bgr, const std::array<double, 3>& rgb, int tolerance = 12)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(bgr[2 - i] - int(rgb[i] * 255 + 0.5)) > tolerance) return false;
    return true;
}

// Turns the pixel round to red, green, blue, so that a failure message reads in the same order as
// kTwoColours.
std::string shown(const std::array<int, 3>& bgr)
{
    return std::to_string(bgr[2]) + "," + std::to_string(bgr[1]) + "," + std::to_string(bgr[0]);
}

// Decodes the sound to raw interleaved 16-bit little-endian samples through a file beside the
// movie, so a byte count is samples * channels * 2. A movie ffmpeg cannot decode gives an empty
// result, which the callers' size checks then catch.
Bytes audioOf(const fs::path& movie)
{
    const fs::path raw = movie.string() + ".pcm";
    if (!pipelinetest::ffmpeg({"-i", movie.string(), "-map", "0:a", "-f", "s16le", "-acodec", "pcm_s16le", raw.string()}))
        return {};
    Bytes bytes = pipelinetest::readFile(raw);
    // The raw file lies in the export folder itself. Left there, it would show up in the next
    // filesIn comparison as a file the export had forgotten.
    fs::remove(raw);
    return bytes;
}

// Names only, without their folder and without descending into subfolders. A directory iterator
// has no defined order, so the names are sorted to make the result comparable with a literal list.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// Every folder lies on the one volume the test describes.
class OneVolume : public qb::VolumeProvider {
public:
    // Public so that a test can set the room and the name after handing the provider over; the
    // next question about a folder gets the new values.
    qb::VolumeInfo volume;
    std::optional<qb::VolumeInfo> volumeForFolder(const std::string&, std::string*) const override { return volume; }
};

using qb::test::FileSizeLimit;

// Replaces the two dialogs that would wait for a person, the export panel and the question about
// room, by functions that record what was asked and return a prepared reply. A test sets `answer`,
// and with chooseInPanel the options, before it starts an export, then reads `asked`, `roomAsked`,
// `alerts` and the folder `out`. The document is built anew for each test, after the hooks are in
// place.
class ExportTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The skip returns from SetUp at once, so the hooks are not set and `document` stays null.
        // TearDown still runs after a skip and has to cope with that.
        if (!pipelinetest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed to judge the exports";
        out = fs::path(root.path().toStdString()) / "out";
        fs::create_directories(out);
        // The hook belongs to the class, not to one page, and captures this fixture; TearDown must
        // clear it before the fixture goes. `choose` runs before the path is returned, as a person
        // sets the options before confirming. The request is recorded first, so even a cancelled
        // panel counts in `asked`.
        qb::document::ExportPage::setExportPanel([this](const qb::document::ExportPanelRequest& r) {
            asked.push_back(r);
            if (choose) choose();
            return answer;
        });
        // The two parts of the question are joined by a line break, so one string comparison
        // checks both. The return value decides whether the export starts.
        qb::document::ExportPage::setExportRoomQuestion([this](const QString& message, const QString& informative) {
            roomAsked.push_back(message + "\n" + informative);
            return goOnWithoutRoom;
        });
        document = std::make_unique<ZQSController>();
        // Work the document passes to the main thread goes to the fixture's executor, so a test
        // has to call pump() before it can see the results.
        document->setMainThreadExecutor(&mainThread);
    }
    void TearDown() override
    {
        // The document goes first, while the hooks and the executor it may still use exist. The
        // pump then runs what its end left queued, and only after that are the hooks cleared and
        // the base fixture taken down.
        document.reset();
        pump();
        qb::document::ExportPage::setExportPanel({});
        qb::document::ExportPage::setExportRoomQuestion({});
        DocumentFixture::TearDown();
    }

    // The user's choice in the options view, made while the panel is up.
    void chooseInPanel(const ExportChoice& c)
    {
        // The choice is captured by value because the function stays in `choose` after this call
        // returns, and runs again for each later panel until it is replaced. The document is
        // looked up when the panel opens, not now.
        choose = [this, c] {
            auto& v = *document->projectWindow().exportPage().exportOptionsView();
            qb::document::selectTag(v.presetOptions, c.preset);
            qb::document::selectTag(v.sizeOptions, c.size);
            qb::document::selectTag(v.frameRate, c.rateTag);
            qb::document::selectTag(v.options3D, c.mode3D);
            // The codec is a group of buttons rather than a menu, so its number is the button's
            // id. In these tests 1 is the H.264 export and 2 the intermediate codec; a number
            // without a button would give a null pointer here.
            v.encodeOption->button(c.codec)->setChecked(true);
            v.setQuality(c.quality);
        };
    }

    // Until the export has ended and its end was handled on the main thread.
    void finishExport()
    {
        // An ASSERT in a helper leaves only the helper. A caller that must not go on after a
        // failure here wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(document->projectWindow().exportPage().waitForExportEnd(240000));
        // The end of the writing and the handling of that end are two steps: the page still counts
        // as exporting until the main thread has run the second. The loop pumps for at least ten
        // seconds before it gives up, so a lost message fails the test instead of hanging it.
        for (int i = 0; i < 10000 && document->projectWindow().exportPage().isExportingMovie(); ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(document->projectWindow().exportPage().isExportingMovie());
    }

    // An edit-bin clip of the codec whose frame i has colour i, with counting sound; selected.
    void selectCodecClip(unsigned frames)
    {
        // The clip is 64x36, unlike most storyboards used here, so the size alone can tell which
        // source was exported.
        qbfixture::MovieSpec spec;
        spec.width = 64, spec.height = 36, spec.frames = frames;
        spec.audioRate = 48000;
        // Gives sound as long as the picture at 25 frames a second: 1920 samples per channel for
        // each frame, so 40 frames have 76800.
        spec.audioFrames = frames * 48000 / 25;
        const fs::path clip = fs::path(root.path().toStdString()) / "clip.mov";
        ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
        document->importQuorbeamMov(QString::fromStdString(clip.string()));
        // The clip must be the only one in the bin, since row 0 is selected next. A test can
        // therefore call this once per document.
        ASSERT_EQ(document->bins().editBinItems().size(), 1u);
        bintest::selectRows(document->ui()->_qbMovClipTable, {0});
    }

    // The question over a running export (its close or its cancel) answered by the button
    // named `button` once it is up; what it said is kept in `said`.
    void answerWith(const char* button)
    {
        // Cleared before the wait starts, so a text found in `said` afterwards comes from this
        // question and an empty one means that none appeared.
        said.clear();
        // The timer is reused, and each call connects another function. Without this, the handler
        // of an earlier call would fire too and could press the button that call had named.
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        poll.setInterval(20);
        // The question holds up the code that opened it, so the answer has to come from the event
        // loop. Call this before the click, key or close that brings the question up; the timer
        // looks every 20 ms until the box is visible.
        QObject::connect(&poll, &QTimer::timeout, [this, button] {
            QMessageBox* box = document->projectWindow().exportPage().closeQuestion();
            if (!box || !box->isVisible()) return;
            // Stopped before the click, so that the timer does not fire again for a box that is
            // already being answered.
            poll.stop();
            said = box->text() + "\n" + box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(button)) QTest::mouseClick(b, Qt::LeftButton);
        });
        poll.start();
    }

    // Text and informative text of the last question answered by answerWith, joined by a line
    // break; empty while none has come up.
    QString said;
    QTimer poll;
    fs::path out;
    // The path the export panel returns; empty stands for a cancelled panel. A byte string rather
    // than a QString, so a test can pass a name that is not valid UTF-8.
    std::string answer;
    // Run while the panel is up, if set. It stays in force for later panels, so a test that wants
    // to see the restored options must clear it.
    std::function<void()> choose;
    std::vector<qb::document::ExportPanelRequest> asked;
    std::vector<QString> roomAsked;
    // The reply to the question about too little room: true goes on with the export, false gives
    // it up.
    bool goOnWithoutRoom = true;
    std::unique_ptr<ZQSController> document;
};

}  // namespace

// Runs three exports over the same file name, one after another, and checks each movie from
// outside with ffprobe and ffmpeg. The last case's choice and the folder are then looked for in
// the settings, so the order of the cases matters for the checks after the loop.
TEST_F(ExportTest, StoryboardMoviesFrameForFrameAtTheChosenSizeAndRate)
{
    // Two clips of 25 frames each at 25 frames a second: 50 frames, two seconds, the colour
    // changing in the middle.
    document->setStoryboard(solidStoryboard(160, 90, kTwoColours, 25));
    struct Case {
        const char* what;
        ExportChoice choice;
        int width, height;
        const char* rate;
        unsigned frames;
    };
    // The numbers of a choice are preset, size, codec, frame rate tag, 3D mode and quality. Rate
    // tag 0 keeps the source's rate and tag 8 means 15 frames a second, so the two seconds become
    // 2 * 15 = 30 frames.
    const Case cases[] = {
        {"the source's size and rate", {7, 4, 1, 0, 1, 2.0}, 160, 90, "25/1", 50},
        {"preset 1: 640x360, the source's 25", {1, 4, 1, 0, 1, 2.0}, 640, 360, "25/1", 50},
        {"15 frames a second", {7, 4, 1, 8, 1, 2.0}, 160, 90, "15/1", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path movie = out / "Trip.mov";
        // An older movie of that name is replaced once the new one is whole.
        pipelinetest::writeFile(movie, Bytes(1000, 7));
        chooseInPanel(c.choice);
        answer = movie.string();
        document->projectWindow().exportPage().exportMovie(nullptr);
        // exportMovie returns while the movie is still being written. If it was refused, the last
        // alert is printed as the reason.
        ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << (alerts.empty() ? "" : alerts.back());
        EXPECT_TRUE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
        EXPECT_EQ(document->projectWindow().exportPage().exportProgressSheet()->findChild<QLabel*>()->text(), "Exporting Trip.mov");
        finishExport();
        EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        // The end is told, naming the movie and where it is.
        QMessageBox* told = document->projectWindow().exportPage().exportEndNotice();
        ASSERT_TRUE(told) << "the export ended unsaid";
        EXPECT_EQ(told->text(), "Trip.mov was exported.");
        EXPECT_EQ(told->informativeText(), "The movie is in the folder \"" + QString::fromStdString(out.string()) + "\".");
        EXPECT_TRUE(roomAsked.empty()) << "room enough: nothing asked";
        // The folder is listed before audioOf puts its own file there, so a second name here can
        // only come from the export.
        EXPECT_EQ(filesIn(out), std::vector<fs::path>{"Trip.mov"}) << "no temporary left beside it";

        // The whole output is compared as one string, so the keys stand in ffprobe's own order,
        // and a second video stream would fail the test as well.
        EXPECT_EQ(pipelinetest::probe(movie, "-select_streams v -show_entries stream=codec_name,width,height,"
                                             "r_frame_rate,nb_frames"),
                  "codec_name=h264\nwidth=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) +
                      "\nr_frame_rate=" + c.rate + "\nnb_frames=" + std::to_string(c.frames) + "\n");
        EXPECT_EQ(pipelinetest::probe(movie, "-select_streams a -show_entries stream=codec_name,sample_rate,channels"),
                  "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
        const auto frames = pipelinetest::ffmpegFrames(movie, unsigned(c.width), unsigned(c.height));
        ASSERT_EQ(frames.size(), c.frames);
        for (unsigned i = 0; i < frames.size(); ++i) {
            const auto colour = pipelinetest::centreOf(frames[i], unsigned(c.width), unsigned(c.height));
            // The first half of the frames has the first colour at either rate: 25 of 50, or 15 of
            // 30. A frame dropped or repeated at the cut would show at its index.
            EXPECT_TRUE(near(colour, kTwoColours[i < c.frames / 2 ? 0 : 1])) << "frame " << i << ": " << shown(colour);
        }
        // Two seconds of silence, every sample.
        const Bytes sound = audioOf(movie);
        // 2 seconds * 48000 samples * 2 channels * 2 bytes is 384000 bytes. The size is checked
        // first because an empty result would pass the count of zero bytes below.
        EXPECT_EQ(sound.size(), 2u * 48000 * 2 * 2);
        EXPECT_EQ(std::count(sound.begin(), sound.end(), 0), long(sound.size()));
    }

    // The panel asked as a movie export does, with the options view; the choices and the folder
    // were kept for the next export.
    ASSERT_EQ(asked.size(), 3u);
    // Only the first request shows the defaults; by the second, the first export has already
    // stored its folder.
    EXPECT_EQ(asked[0].fileType, "mov");
    EXPECT_EQ(asked[0].title, "Export");
    EXPECT_EQ(asked[0].accessory, document->projectWindow().exportPage().exportOptionsView());
    // Nothing remembered yet: the user's Videos folder, else home; never the working folder.
    EXPECT_TRUE(asked[0].startFolder == home() + "/Videos" || asked[0].startFolder == home())
        << asked[0].startFolder.toStdString();
    // The folder of the first export is offered to the second.
    EXPECT_EQ(asked[1].startFolder, QString::fromStdString(out.string()));
    QSettings settings;
    // The settings hold the last confirmed choice, the one with rate tag 8, rather than the first.
    EXPECT_EQ(qb::document::ExportOptions::restore(settings), (ExportChoice{7, 4, 1, 8, 1, 2.0}));
    // With no function to set the options, the rate tag 8 checked below can only have been
    // restored from the settings.
    choose = nullptr;
    answer.clear();
    document->projectWindow().exportPage().exportMovie(nullptr);
    EXPECT_EQ(qb::document::selectedTag(document->projectWindow().exportPage().exportOptionsView()->frameRate), 8) << "restored when it opens";
    EXPECT_FALSE(document->projectWindow().exportPage().isExportingMovie()) << "a cancelled panel exports nothing";
}

// The storyboard is there as a decoy: it differs from the clip in size, length, colours and sound,
// so an export that took it instead of the selected clip would fail in several checks.
TEST_F(ExportTest, OneSelectedEditBinClipExportsItselfInTheIntermediateCodec)
{
    document->setStoryboard(solidStoryboard(160, 90, kTwoColours, 25));
    selectCodecClip(40);
    chooseInPanel({7, 4, 2, 0, 1, 3.0});
    const fs::path movie = out / "Clip.mov";
    answer = movie.string();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << (alerts.empty() ? "" : alerts.back());
    finishExport();
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    EXPECT_EQ(pipelinetest::probe(movie, "-select_streams v -show_entries stream=width,height,nb_frames"),
              "width=64\nheight=36\nnb_frames=40\n");
    EXPECT_EQ(pipelinetest::probe(movie, "-select_streams a -show_entries stream=sample_rate,channels"),
              "sample_rate=48000\nchannels=2\n");
    // Every frame is the clip's own frame of that index, not the storyboard's.
    const auto colours = pipelinetest::decodedColours(movie);
    // The count is checked before the loop, because fewer frames in the right order would pass the
    // comparison by index.
    ASSERT_EQ(colours.size(), 40u);
    for (unsigned i = 0; i < colours.size(); ++i) EXPECT_EQ(pipelinetest::sourceFrameOf(colours[i], 40), int(i));
    // And every sample is the clip's: sample k of channel c counts k * 2 + c.
    const Bytes sound = audioOf(movie);
    // 40 frames * 1920 samples * 2 channels * 2 bytes is 307200 bytes, or 153600 interleaved
    // values.
    ASSERT_EQ(sound.size(), 40u * 1920 * 2 * 2);
    int wrong = 0;
    // k runs over the interleaved values, left and right in turn. The count outgrows 16 bits, so
    // both sides are cut to 16 bits: value 65536 is expected to read 0 again. Mismatches are
    // counted and reported once, which keeps a shifted sound track from printing thousands of
    // failures.
    for (std::size_t k = 0; k < sound.size() / 2; ++k) {
        const auto value = std::uint16_t(sound[2 * k] | sound[2 * k + 1] << 8);
        if (value != std::uint16_t(k)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// Cancels once frames are being written, so that a temporary file exists and the older movie is
// really at stake. The sheet, the folder and the notice are checked afterwards.
TEST_F(ExportTest, CancelledExportOverAnExistingMovieLeavesItByteForByte)
{
    // 40000 frames, about 27 minutes of movie, so that the export is still running when the cancel
    // comes.
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 20000));
    const fs::path movie = out / "Keep.mov";
    Bytes old(4096);
    // A pattern that changes from byte to byte, cut to 8 bits; a partly overwritten or shortened
    // file would not compare equal.
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 7);
    pipelinetest::writeFile(movie, old);
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    answer = movie.string();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie());
    // Midway: frames are being written under another name.
    auto* bar = document->projectWindow().exportPage().exportProgressSheet()->findChild<QProgressBar*>();
    // Waits until the bar shows progress, pumping because the bar is updated on the main thread.
    // Cancelling earlier might hit the export before it had written anything.
    for (int i = 0; i < 100000 && bar->value() < 1; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(bar->value(), 1);
    EXPECT_EQ(filesIn(out).size(), 2u) << "the new movie is written beside the old one";
    // Cancel asks first; Cancel Export ends it.
    answerWith(qb::document::ExportPage::kCancelExportText);
    // The click returns only after the question has been answered, so `said` can be read on the
    // next line. That is why the answer was prepared first.
    document->projectWindow().exportPage().exportProgressSheet()->findChild<QPushButton*>()->click();
    EXPECT_EQ(said, "Cancel the export of Keep.mov?\nWhat is written so far is thrown away: no movie is kept.");
    finishExport();
    EXPECT_EQ(pipelinetest::readFile(movie), old);
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{"Keep.mov"});
    EXPECT_TRUE(alerts.empty()) << "the user asked for it: no error";
    QMessageBox* told = document->projectWindow().exportPage().exportEndNotice();
    ASSERT_TRUE(told) << "the cancel was not told";
    EXPECT_EQ(told->text(), "The export of Keep.mov was cancelled.");
    EXPECT_EQ(told->informativeText(), "No movie was written. The earlier Keep.mov was left as it was.");
    EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
    // The bar must be back at zero, or the next export's sheet would open with the progress of
    // this one.
    EXPECT_EQ(bar->value(), 0);

    // Cancel with no export running just closes the sheet.
    document->projectWindow().exportPage().exportProgressSheet()->open();
    // No answer is prepared here: with nothing to cancel, the sheet has to close without asking.
    document->projectWindow().exportPage().exportFileCancel(nullptr);
    EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
}

// A stray key does not end a long export: Return does nothing on the progress sheet (Cancel is
// not its default button), and Escape and Cancel ask, Keep Exporting going on as before.
TEST_F(ExportTest, ReturnDoesNothingOnTheProgressSheetAndEscapeAsksFirst)
{
    // Long enough that the export outlasts the key presses and the two questions below; had it
    // ended by itself, isExportingMovie would be false for the wrong reason.
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 20000));
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    answer = (out / "Long.mov").string();
    // Keyboard focus needs a window that is shown, which the other tests can mostly do without.
    document->window()->show();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie());
    QDialog* sheet = document->projectWindow().exportPage().exportProgressSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << "the sheet blocks more than its project window";
    auto* cancel = sheet->findChild<QPushButton*>();
    // Both flags matter. Qt gives push buttons in a dialog autoDefault by default, and such a
    // button is pressed by Return when it has the focus, even if it is not the default button.
    EXPECT_FALSE(cancel->isDefault() || cancel->autoDefault()) << "Return would press Cancel";
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

    // The hardest case for the rule: the focus sits on Cancel itself when Return and Enter arrive.
    cancel->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(sheet->focusWidget(), key);
    pump();
    EXPECT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << "Return ended the export";
    EXPECT_TRUE(sheet->isVisible());

    for (const char* how : {"Escape", "Cancel"}) {
        SCOPED_TRACE(how);
        // Prepared anew for each round, since the timer stops after one answer and `said` has to
        // start empty.
        answerWith(qb::document::ExportPage::kKeepExportingText);
        // Compared as a string_view, because == on two char pointers would compare addresses
        // instead of text.
        if (std::string_view(how) == "Escape")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            cancel->click();
        EXPECT_EQ(said, "Cancel the export of Long.mov?\nWhat is written so far is thrown away: no movie is kept.");
        EXPECT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << "Keep Exporting stopped the export";
        EXPECT_TRUE(sheet->isVisible());
    }

    // The third question is the only one answered with Cancel Export; it ends the export so that
    // the folder can be checked.
    answerWith(qb::document::ExportPage::kCancelExportText);
    QTest::keyClick(sheet, Qt::Key_Escape);
    finishExport();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{}) << "a cancelled export keeps no movie";
}

// Each source or name is refused before or at the start of the export, so everything can be
// checked as soon as exportMovie returns. The cases share one document and one set of options;
// only the storyboard and the path change.
TEST_F(ExportTest, RefusedNamesAndSourcesExportNothingAndSaySo)
{
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    struct Case {
        const char* what;
        std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard;
        std::string path;
        const char* says;
    };
    // In the first name the byte c3 opens a two-byte UTF-8 sequence, but "(" cannot continue it,
    // so the name is not valid text. The empty colour list makes a storyboard that exists but has
    // no frames, which must be told apart from having no storyboard at all.
    const Case cases[] = {
        {"a name that is not UTF-8", solidStoryboard(64, 36, kTwoColours, 5), (out / "bad \xc3(.mov").string(),
         "not valid text"},
        {"no storyboard", nullptr, (out / "none.mov").string(), "no storyboard"},
        {"no frames", solidStoryboard(64, 36, {}, 5), (out / "empty.mov").string(), "no frames"},
        {"a folder that is not there", solidStoryboard(64, 36, kTwoColours, 5), (out / "gone" / "x.mov").string(),
         "did not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the count of one below means exactly one alert for this
        // refusal.
        alerts.clear();
        document->setStoryboard(c.storyboard);
        answer = c.path;
        document->projectWindow().exportPage().exportMovie(nullptr);
        EXPECT_FALSE(document->projectWindow().exportPage().isExportingMovie());
        ASSERT_EQ(alerts.size(), 1u);
        // Only the telling part of the message is looked for; the rest of the wording may change
        // without breaking the test.
        EXPECT_NE(alerts[0].find(c.says), std::string::npos) << alerts[0];
        EXPECT_EQ(filesIn(out), std::vector<fs::path>{});
        EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
    }
}

// The export starts normally and fails only when the finished movie is to take its name, so the
// failure comes through the end of the export and not through the refusals at its start.
TEST_F(ExportTest, AnExportThatFailsAtItsEndSaysSoAndLosesNothing)
{
    // A folder holds the name: the finished movie cannot take it.
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 5));
    const fs::path taken = out / "Taken.mov";
    // The folder has something inside, so the test can also see that it was not emptied or
    // replaced to make way for the movie.
    fs::create_directories(taken / "inside");
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    answer = taken.string();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << (alerts.empty() ? "" : alerts.back());
    finishExport();
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this checks how the alert
    // begins and leaves what follows open; the whole alert is printed on failure.
    EXPECT_EQ(alerts[0].rfind("The movie \"Taken.mov\" could not be exported.\nWriting it to the folder \"" + out.string() +
                                  "\" failed (error 30). No movie was kept.",
                              0),
              0u)
        << alerts[0];
    EXPECT_FALSE(document->projectWindow().exportPage().exportEndNotice()) << "a failure is an alert, not the end notice";
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{"Taken.mov"}) << "no temporary left beside it";
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
}

// A volume with less room than the estimate is told before the export starts; the person may
// go on. When the disk then fills, the export stops there and says so: which movie, where, the
// room the volume has and what the movie needs; nothing half-written is left, and an older
// movie of that name is kept.
TEST_F(ExportTest, TooLittleRoomIsAskedAboutAndAFullDiskIsToldWhereAndHowMuch)
{
    // About 27 minutes of 64x36 H.264 and sound: some 300 MB, of which the disk takes one.
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 20000));
    auto volumes = std::make_shared<OneVolume>();
    volumes->volume.mountPoint = "/media/card";
    volumes->volume.name = "Card";
    volumes->volume.availableCapacity = 1'000'000;
    volumes->volume.totalCapacity = 8'000'000'000;
    // Set before the first export, because the page compares the estimate with the room on the
    // volume before it starts.
    document->projectWindow().conversion().setVolumeProvider(volumes);
    const ExportChoice choice{7, 4, 1, 0, 1, 2.0};
    chooseInPanel(choice);
    const fs::path movie = out / "Full.mov";
    // The older movie's bytes, compared at the end; they also make the alert mention the earlier
    // Full.mov.
    const Bytes old(2048, 9);
    pipelinetest::writeFile(movie, old);
    answer = movie.string();

    // Cancel in the question: nothing starts.
    goOnWithoutRoom = false;
    // The panel has been confirmed at this point, so the question about room comes between the
    // panel and the start.
    document->projectWindow().exportPage().exportMovie(nullptr);
    EXPECT_FALSE(document->projectWindow().exportPage().isExportingMovie());
    ASSERT_EQ(roomAsked.size(), 1u);
    // Computed from the same source and choice the page uses, so the message can be compared word
    // for word without a fixed number of bytes. The lower bound below makes sure that the estimate
    // is far above the room of one million bytes.
    const std::int64_t estimate = qb::document::ExportOptions::estimatedBytes(document->projectWindow().exportPage().exportSource(), choice);
    EXPECT_GT(estimate, 200'000'000);
    EXPECT_EQ(roomAsked[0], "Not enough room for the export.\n1.00MB available on \"Card\", Full.mov requires " +
                                qb::diskSpaceString(double(estimate)) +
                                " (an estimate). The export stops when the disk is full.");
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{"Full.mov"});

    // Going on: the disk fills a few seconds in.
    goOnWithoutRoom = true;
    {
        // Stands in for the full disk: while this object lives, files are limited to 1 << 20 =
        // 1048576 bytes, far less than the movie needs. The inner block lifts the limit before the
        // results are checked.
        FileSizeLimit full(1 << 20);
        document->projectWindow().exportPage().exportMovie(nullptr);
        ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << (alerts.empty() ? "" : alerts.back());
        // Without the wrapper, a failed wait would leave only finishExport, and the test would go
        // on to judge an export that is still running.
        ASSERT_NO_FATAL_FAILURE(finishExport());
    }
    // Asked again for the second attempt: the first answer is not remembered.
    EXPECT_EQ(roomAsked.size(), 2u);
    ASSERT_EQ(alerts.size(), 1u);
    // The whole text is compared, so the room must be the volume's and the need the same estimate
    // the question gave.
    EXPECT_EQ(alerts[0], "The disk is full.\nFull.mov could not be written to the folder \"" + out.string() +
                             "\": 1.00MB available on \"Card\", it requires " +
                             qb::diskSpaceString(double(estimate)).toStdString() +
                             ". Make room on its disk, then export again. No movie was kept. The earlier Full.mov was "
                             "left as it was.");
    EXPECT_FALSE(document->projectWindow().exportPage().exportEndNotice());
    EXPECT_EQ(pipelinetest::readFile(movie), old);
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{"Full.mov"}) << "the unfinished movie was removed";
    EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
}

// The size the options show for an intermediate-codec export at its usual settings is near what
// the export writes, for a picture with a camera scene's detail (a fractal at 720 lines).
TEST_F(ExportTest, AnIntermediateExportIsNearTheSizeItWasEstimatedAt)
{
    // One frame of raw pixels, four bytes each. A plain colour would compress far better than real
    // footage and make any estimate look too high.
    const fs::path raw = fs::path(root.path().toStdString()) / "scene.bgra";
    ASSERT_TRUE(pipelinetest::ffmpeg({"-y", "-v", "error", "-f", "lavfi", "-i", "mandelbrot=s=1280x720", "-frames:v", "1",
                                      "-pix_fmt", "bgra", "-f", "rawvideo", raw.string()}));
    qbfixture::MovieSpec spec;
    spec.width = 1280, spec.height = 720, spec.frames = 25;
    spec.picture = pipelinetest::readFile(raw);
    // 1280 * 720 * 4 is 3686400 bytes. A short or empty file would make a clip with the wrong
    // picture, and the sizes compared below would mean nothing.
    ASSERT_EQ(spec.picture.size(), 1280u * 720 * 4);
    const fs::path clip = fs::path(root.path().toStdString()) / "scene.mov";
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    document->importQuorbeamMov(QString::fromStdString(clip.string()));
    ASSERT_EQ(document->bins().editBinItems().size(), 1u);
    bintest::selectRows(document->ui()->_qbMovClipTable, {0});

    const ExportChoice usual{4, 4, 2, 0, 1, 3.0};  // intermediate codec, full size
    chooseInPanel(usual);
    const fs::path movie = out / "Scene.mov";
    answer = movie.string();
    const auto source = document->projectWindow().exportPage().exportSource();
    // The choice first goes through configure with this source, so the estimate is made for the
    // settings that come out of it and not for the raw tags.
    const std::int64_t estimate =
        qb::document::ExportOptions::estimatedBytes(source, qb::document::ExportOptions::configure(source, usual).choice);
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << (alerts.empty() ? "" : alerts.back());
    finishExport();
    // file_size throws when the file is missing; this check turns that into a plain failure with
    // the alert as its reason.
    ASSERT_TRUE(fs::exists(movie)) << (alerts.empty() ? "" : alerts.back());
    const double written = double(fs::file_size(movie));
    // The ratio is compared, not the difference, so the limit is 20 percent either way whatever
    // the size of the movie.
    EXPECT_NEAR(double(estimate) / written, 1.0, 0.2) << estimate << " bytes estimated, " << written << " written";
}

TEST_F(ExportTest, TemplatePlaceholdersToFillComeBeforeThePanel)
{
    // The last argument makes the entries placeholders that are still to be filled, one for each
    // colour, which gives the two entries named in the alert.
    auto board = solidStoryboard(64, 36, kTwoColours, 5, true);
    ASSERT_EQ(board->setTemplateLockState(1), 0);
    document->setStoryboard(board);
    // A usable path is prepared although no panel is expected, so if the check came too late a
    // movie would really appear in the folder.
    answer = (out / "Early.mov").string();
    document->projectWindow().exportPage().exportMovie(nullptr);
    EXPECT_TRUE(asked.empty()) << "no panel";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "2 entries need replacing\nAll entries requiring replacement must be replaced before the movie "
                         "can be exported");
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{});
}

// The usage report goes out when the export is confirmed, named for the storyboard's template,
// whatever becomes of the export; a panel that is cancelled reports nothing.
TEST_F(ExportTest, AConfirmedExportIsReportedByItsTemplateName)
{
    // A local server takes the place of the real one and keeps each request, so the test sees the
    // path that was asked for.
    qb::devices::test::TestHttpServer server;
    qb::platform::PreferenceDomain codec{std::string(qb::CodecPreferences::kDomain)};
    std::error_code ec;
    ASSERT_TRUE(codec.setValue("VersionCheckServer", qb::Value(server.url(QString()).toStdString()), ec));
    document->setStoryboard(nullptr);  // refused at once: the report does not wait for a movie
    answer = (out / "Reported.mov").string();
    // Starts an export and returns the path of the request it caused. Requests pile up in the
    // server, so the count from before tells a new one from an old one; with none after 20 seconds
    // the result is empty and the comparison fails.
    const auto exportAndSeeAsked = [&]() -> QByteArray {
        const qsizetype before = server.requests().size();
        document->projectWindow().exportPage().exportMovie(nullptr);
        if (!QTest::qWaitFor([&] { return server.requests().size() > before; }, 20000)) return {};
        return server.requests().back();
    };
    document->projectWindow().templates().setTemplateReference({{"TemplateName", "Beach Day/2?"}});
    // The template's name becomes one part of the path, so its special characters must be encoded:
    // the space as %20, the slash as %2F and the question mark as %3F. A bare slash would split
    // the name in two, and a bare question mark would start a query.
    EXPECT_EQ(exportAndSeeAsked(), "/templates/Beach%20Day%2F2%3F.ver.txt");
    document->projectWindow().templates().setTemplateReference({});
    // Without a template the report still goes out, under a fixed name.
    EXPECT_EQ(exportAndSeeAsked(), "/templates/NLE.ver.txt");
    answer.clear();
    document->projectWindow().exportPage().exportMovie(nullptr);
    // That nothing is sent can only be seen by waiting a little; the count then still stands at
    // the two reports above.
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 2);
    // The preference lies outside the document, so it is emptied here, before the server goes away
    // with the end of the test.
    ASSERT_TRUE(codec.setValue("VersionCheckServer", qb::Value(), ec));
}

// Destroys the document directly, without closing the window, so no question is asked. The
// destructor has to end the export by itself.
TEST_F(ExportTest, ClosingTheDocumentMidExportEndsItAndLeavesNoMovie)
{
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 20000));
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    answer = (out / "Closed.mov").string();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie());
    document.reset();
    // Runs what the export had queued for the main thread after its document has gone; such
    // leftover work must neither touch the document nor bring a file back.
    pump();
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{});
}

// The window does not close under a running export without a word: it says the export must end
// or be cancelled first. Keep Exporting leaves both as they were; Cancel Export ends the export,
// keeps no movie, and the close goes on with the unsaved-changes question.
TEST_F(ExportTest, ClosingMidExportSaysWhyAndCancelExportClosesAfterTheUsualQuestion)
{
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 20000));
    // Marked as changed so that the usual question has a reason to appear; without it,
    // unsavedAsked would stay 0 even after a proper close.
    document->setDocumentModified(true);
    int unsavedAsked = 0;
    // Set for the whole class and holding a reference to a local counter, so it has to be cleared
    // before the test returns.
    ZQSController::setUnsavedChangesQuestion([&](ZQSController&) {
        ++unsavedAsked;
        return 0;  // close without saving
    });
    chooseInPanel({7, 4, 1, 0, 1, 2.0});
    answer = (out / "Long.mov").string();
    document->window()->show();
    document->projectWindow().exportPage().exportMovie(nullptr);
    ASSERT_TRUE(document->projectWindow().exportPage().isExportingMovie());
    ASSERT_TRUE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());

    // The sheet has the keyboard: the window's Close key there asks the window to close.
    answerWith(qb::document::ExportPage::kKeepExportingText);
    QDialog* sheet = document->projectWindow().exportPage().exportProgressSheet();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Sent to the sheet, not to the window: the sheet is modal and has the focus, so this is where
    // a person's Ctrl+W would arrive.
    QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
    // Waits for the text instead of reading it at once, because this test does not rely on the key
    // press returning only after the question is answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 5000)) << "Ctrl+W on the sheet said nothing";
    EXPECT_EQ(said, "The window cannot close while Long.mov is being exported.\nThe export must end or be cancelled "
                    "first. Cancel it to close the window now: no movie is kept.");
    EXPECT_TRUE(document->window()->isVisible());
    EXPECT_TRUE(document->projectWindow().exportPage().isExportingMovie()) << "Keep Exporting stopped the export";
    // As long as the export goes on the close is off, so the question about unsaved changes must
    // not have come up yet.
    EXPECT_EQ(unsavedAsked, 0);

    answerWith(qb::document::ExportPage::kCancelExportText);
    // close() returns true only when the window accepted it. Both questions are answered inside
    // this call, which is why the export has already ended on the next lines without finishExport.
    EXPECT_TRUE(document->window()->close());
    EXPECT_FALSE(said.isEmpty());
    EXPECT_EQ(unsavedAsked, 1) << "the usual question follows the cancel";
    EXPECT_FALSE(document->window()->isVisible());
    EXPECT_FALSE(document->projectWindow().exportPage().isExportingMovie());
    EXPECT_FALSE(document->projectWindow().exportPage().exportProgressSheet()->isVisible());
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{}) << "a cancelled export keeps no movie";
    ZQSController::setUnsavedChangesQuestion({});
}

// Takes stills from the storyboard at two sizes and from the clip, with the play head of each at a
// known frame, so the colour of the still proves both the source and the frame.
TEST_F(ExportTest, StillOfThePictureUnderThePlayHead)
{
    document->setStoryboard(solidStoryboard(1920, 1080, kTwoColours, 25));
    // Each clip has 25 frames, so frame 30 lies in the second one and its colour is the second of
    // kTwoColours.
    ASSERT_EQ(document->storyboard()->setFrameIndexPlayHeadLocation(30), 0);
    selectCodecClip(40);
    struct Case {
        const char* what;
        int monitor;
        bool clipSelected;
        int tag;
        int width, height;
    };
    // Monitor 3 is the storyboard and 2 the clip of the edit bin. Size tag 1 asks for 480 lines
    // and tag 4 for the full size. At 16:9, 480 lines would be 853.3 wide; the expected 848 is the
    // next multiple of 16 below that.
    const Case cases[] = {
        {"storyboard, 480 lines", 3, false, 1, 848, 480},
        {"storyboard, full size", 3, false, 4, 1920, 1080},
        {"the edited clip at its play head", 2, true, 4, 64, 36},
    };
    auto clip = document->bins().editBinItems()[0];
    // Half of 40 frames puts the clip's play head at frame 20.
    ASSERT_EQ(clip->setNormalizedPlayHeadLocation(0.5), 0);
    // The clip chosen in the edit room; the monitor shows it or the storyboard.
    document->projectWindow().openPage(Page::EditRoom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is set before the monitor in each round, because a row left over from
        // selectCodecClip would otherwise still count in the storyboard cases.
        bintest::selectRows(document->ui()->_qbMovClipTable, c.clipSelected ? std::vector<int>{0} : std::vector<int>{});
        if (c.clipSelected) ASSERT_EQ(document->projectWindow().editRoom().editedItem(), clip);
        bintest::showOnMonitor(*document, MonitorState(c.monitor));
        // Tag and monitor together give each case its own name: 13.jpg, 43.jpg and 42.jpg. No
        // still can be mistaken for one written earlier.
        const fs::path still = out / (std::to_string(c.tag) + std::to_string(c.monitor) + ".jpg");
        answer = still.string();
        // Holds the loop's case by reference, which works because exportStillImage opens the panel
        // and returns within the same round.
        choose = [&] { qb::document::selectTag(document->projectWindow().exportPage().jpegExportSize(), c.tag); };
        document->projectWindow().exportPage().exportStillImage(nullptr);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_EQ(asked.back().fileType, "jpg");
        EXPECT_EQ(pipelinetest::probe(still, "-show_entries stream=codec_name,width,height"),
                  "codec_name=mjpeg\nwidth=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\n");
        const auto frames = pipelinetest::ffmpegFrames(still, unsigned(c.width), unsigned(c.height));
        ASSERT_EQ(frames.size(), 1u);
        const auto colour = pipelinetest::centreOf(frames[0], unsigned(c.width), unsigned(c.height));
        if (c.monitor == 3)
            EXPECT_TRUE(near(colour, kTwoColours[1])) << "frame 30 is the second clip's: " << shown(colour);
        else
            EXPECT_NEAR(pipelinetest::sourceFrameOf(colour, 40, 8), 20, 1) << shown(colour);
        // Said, with where, as a movie's export is.
        QMessageBox* told = document->projectWindow().exportPage().exportEndNotice();
        ASSERT_TRUE(told) << "the still was written without a word";
        EXPECT_EQ(told->text(), QString::fromStdString(still.filename().string()) + " was exported.");
        EXPECT_EQ(told->informativeText(), "The picture is in the folder \"" + QString::fromStdString(out.string()) + "\".");
    }

    // Nothing to show: nothing written.
    bintest::showOnMonitor(*document, MonitorState::Nothing);
    // A new name, so the check cannot be misled by a still from the loop.
    answer = (out / "none.jpg").string();
    document->projectWindow().exportPage().exportStillImage(nullptr);
    EXPECT_FALSE(fs::exists(out / "none.jpg"));
}

// Runs `answer` on the template description window once it is up and modal; false when it
// never came up while the export waited.
void answerDescriptionWindow(ZQSController& document, bool& seen,
                             std::function<void(qb::TemplateInfoWindowController&)> answer)
{
    // The window blocks the export that opens it, so the answer is queued now and runs in the
    // first turn of the event loop, inside that wait. It fires once and does not try again. `seen`
    // and the document are held by reference and must live until then.
    seen = false;
    QTimer::singleShot(0, [&document, &seen, answer] {
        qb::TemplateInfoWindowController* info = document.projectWindow().templates().templateInfoWindow();
        // Besides being visible, the window has to be the active modal one: the description can
        // also be opened without blocking, and that would not be the question the export waits
        // for.
        if (!info || !info->isVisible() || QApplication::activeModalWidget() != info) return;
        seen = true;
        answer(*info);
    });
}

// Exports the same project three times: with the description window cancelled, with it filled in,
// and once more when the description is already known. In between, the second template is read
// back from the file, from the browser's list and through a new project.
TEST_F(ExportTest, TemplateExportAsksForTheMissingDescriptionAndWritesATemplateANewProjectUses)
{
    // Two cuts of two seconds.
    document->setStoryboard(solidStoryboard(1280, 720, kTwoColours, 50));
    // Starts as unchanged, so the edited flag can show that cancelling changes nothing and that a
    // filled-in description counts as a change.
    document->setDocumentModified(false);
    bool seen = false;

    // Cancelled in the description window: no file, the project as it was.
    answer = (out / "Look.zvt").string();
    answerDescriptionWindow(*document, seen, [](qb::TemplateInfoWindowController& info) {
        EXPECT_EQ(info.nameField()->text(), "Look") << "named after the file";
        EXPECT_EQ(info.clipsField()->text(), "2") << "the storyboard's cuts";
        QTest::mouseClick(info.cancelButton(), Qt::LeftButton);
    });
    document->projectWindow().exportPage().exportTemplate(nullptr);
    EXPECT_TRUE(seen) << "the description window opened";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].fileType, "zvt");
    EXPECT_EQ(asked[0].title, "Export Template");
    EXPECT_EQ(asked[0].nameLabel, "Export Template As:");
    EXPECT_EQ(asked[0].startFolder, qb::templatesPath()) << "first where the browser looks";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(filesIn(out), std::vector<fs::path>{});
    // Cancelling must also drop the window, or the next export would find the old one with its old
    // name.
    EXPECT_EQ(document->projectWindow().templates().templateInfoWindow(), nullptr);
    EXPECT_FALSE(document->isDocumentEdited());

    // Filled in: written where the browser finds it, the export folder remembered.
    const fs::path templates = qb::templatesPath().toStdString();
    answer = (templates / "mytpl.zvt").string();
    answerDescriptionWindow(*document, seen, [](qb::TemplateInfoWindowController& info) {
        EXPECT_EQ(info.nameField()->text(), "mytpl");
        info.descriptionField()->setText("Grey, then blue");
        QTest::mouseClick(info.okButton(), Qt::LeftButton);
    });
    document->projectWindow().exportPage().exportTemplate(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(asked.back().startFolder, QString::fromStdString(out.string())) << "the folder used last";
    // The folder is stored as a file URL, not as a plain path, and without the template's name.
    EXPECT_EQ(QSettings().value(qb::document::ExportPage::kLastTemplateExportPathKey).toString(),
              QUrl::fromLocalFile(QString::fromStdString(templates.string())).toString());
    // Exporting a template is not saving: the project must not take on the template's name.
    EXPECT_FALSE(document->isNamedFile()) << "still the untitled project";
    EXPECT_TRUE(document->isDocumentEdited()) << "the project keeps its new description";
    std::string why;
    const auto main = qb::document::EditTemplatePackage(templates / "mytpl.zvt").readMainFile(why);
    ASSERT_TRUE(main) << why;
    // Both parts are needed: the description for the browser and the playlist for a project made
    // from it. This also guards the values read through pointers below.
    ASSERT_TRUE(main->description && main->playlist);
    EXPECT_EQ(*main->description->at("TemplateName").text(), "mytpl");
    EXPECT_EQ(*main->description->at("TemplateDescription").text(), "Grey, then blue");
    EXPECT_EQ(*main->description->at("NumberOfClips").text(), "2");
    QMessageBox* told = document->projectWindow().exportPage().exportEndNotice();
    ASSERT_TRUE(told) << "the template was written without a word";
    EXPECT_EQ(told->text(), "mytpl.zvt was exported.");
    EXPECT_EQ(told->informativeText(), "The template is in the folder \"" + qb::templatesPath() + "\".");

    // Listed in the template browser with its length and cuts.
    auto& list = qb::ZVTemplateArray::sharedInstance();
    // The list is shared by the whole program and does not know the new template until its folder
    // is read again.
    list.refreshFromFolder(qb::templatesPath());
    qb::TemplatePtr made;
    for (const auto& t : list.templates())
        if (t->templateKeyName() == "mytpl") made = t;
    ASSERT_TRUE(made);
    // 100 frames at 25 a second are four seconds, and the two clips count as two cuts.
    EXPECT_EQ(made->clipTimeAndCount(), " 0:04  |  2 cuts");
    EXPECT_EQ(made->templateDescription(), "Grey, then blue");

    // A new project started from it holds its two cuts, locked as a template.
    QSettings().setValue(QLatin1String(ZQSController::kSeenEditTutorialKey), true);
    // A second document beside the first, so nothing found in it can come from the project that
    // was exported. It needs the executor too, and the pump after loading lets queued work finish.
    ZQSController fresh;
    fresh.setMainThreadExecutor(&mainThread);
    fresh.projectWindow().templates().loadTemplateIntoPlaylist(made);
    pump();
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    const auto board = fresh.storyboard();
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->isTemplateLocked());
    unsigned entries = 0, frames = 0;
    // The call returns 0 on success and gives the count through the pointer; both are checked,
    // since a failed call would leave the 0 set above.
    EXPECT_EQ(board->getPlayListTrackVisualNumEntries(0, &entries), 0);
    EXPECT_EQ(entries, 2u);
    board->getTotalNumPlayableFrames(&frames);
    EXPECT_EQ(frames, 100u);

    // With its description the project exports again without asking.
    answer = (out / "Again.zvt").string();
    // No window is expected. Should one open after all, reject() closes it, so the test fails on
    // `seen` instead of hanging in the export.
    answerDescriptionWindow(*document, seen, [](qb::TemplateInfoWindowController& info) { info.reject(); });
    document->projectWindow().exportPage().exportTemplate(nullptr);
    // Lets the queued answer run before `seen` is judged; until then false would prove nothing.
    pump();
    EXPECT_FALSE(seen);
    // A template is a folder with its files inside, not a single file.
    EXPECT_TRUE(fs::is_directory(out / "Again.zvt"));
}

// The description can be reached from the export page before any export, filled with what the
// storyboard already says.
TEST_F(ExportTest, ExportPageOpensTheTemplateDescription)
{
    document->setStoryboard(solidStoryboard(160, 90, kTwoColours, 5));
    ASSERT_EQ(document->projectWindow().templates().templateInfoWindow(), nullptr);
    document->ui()->_templateDescriptionButton->click();
    qb::TemplateInfoWindowController* info = document->projectWindow().templates().templateInfoWindow();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    // Opened from the page, the window does not block; opened by an export that waits for it, it
    // does.
    EXPECT_FALSE(info->isModal());
    EXPECT_EQ(info->clipsField()->text(), "2");
    // Its thumbnail button takes the picture under the play head of the whole storyboard.
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    QTest::mouseClick(info->setThumbnailButton(), Qt::LeftButton);
    // The picture is fitted to a width of 370: at 160 to 90 the height is 370 * 90 / 160 = 208.1,
    // so 208.
    EXPECT_EQ(info->templateThumbnail().size(), QSize(370, 208));
    info->nameField()->setText("Two");
    QTest::mouseClick(info->okButton(), Qt::LeftButton);
    EXPECT_FALSE(info->isVisible());
    // Read after the window has closed, so OK must have put the field into the metadata first.
    EXPECT_EQ(*info->templateMetadata().at("TemplateName").text(), "Two");
}

// The export page says what its buttons would write: the storyboard, or the one clip selected in
// the edit bin, which the export takes instead.
TEST_F(ExportTest, ExportPageSummarisesWhatIsExported)
{
    // Three clips of 50 frames are 150 frames, six seconds at 25 a second.
    document->setStoryboard(solidStoryboard(160, 90, {{0.5, 0.5, 0.5}, {0.2, 0.6, 0.8}, {0.9, 0.1, 0.1}}, 50));
    document->projectWindow().step3Click(nullptr);
    QLabel* summary = document->ui()->_exportSummary;
    // Asked relative to the window, because the window itself is not shown in this test and
    // isVisible would be false.
    EXPECT_TRUE(summary->isVisibleTo(document->window()));
    EXPECT_EQ(summary->text(), QString::fromUtf8("Storyboard: 00:00:06 \u00b7 3 cuts \u00b7 160 x 90 \u00b7 25 fps"));

    selectCodecClip(75);
    // Going to the step again renews the text after the selection has changed; 75 frames make the
    // three seconds of the clip.
    document->projectWindow().step3Click(nullptr);
    EXPECT_EQ(summary->text(), QString::fromUtf8("Selected clip: 00:00:03 \u00b7 64 x 36 \u00b7 25 fps"));
}

// Walks through page, storyboard, monitor and selection with one document, changing one condition
// at a time, so each answer depends on the state the lines before it have left.
TEST_F(ExportTest, ExportStepFollowsWhatCanBeExported)
{
    QPushButton* step = document->ui()->_step3;
    // Has the page work out the button's state anew before reading it, so the result does not
    // depend on whether the last change already did so.
    const auto enabled = [&] {
        document->projectWindow().exportPage().showExportButtonIfAppropriate();
        return step->isEnabled();
    };
    document->setStoryboard(solidStoryboard(64, 36, kTwoColours, 5));
    bintest::showOnMonitor(*document, MonitorState::Storyboard);
    ASSERT_EQ(document->activePage(), Page::ImportAndConversion);
    EXPECT_FALSE(enabled()) << "only from the edit room";
    // The storyboard and the monitor are the same as in the refused case before; only the page has
    // changed.
    document->projectWindow().openPage(Page::EditRoom);
    EXPECT_TRUE(enabled());
    document->setStoryboard(solidStoryboard(64, 36, {}, 5));
    EXPECT_FALSE(enabled()) << "an empty storyboard";
    // The edit bin's clip chosen, then its row let go: the monitor stays on the bin's clip.
    selectCodecClip(5);
    bintest::selectRows(document->ui()->_qbMovClipTable, {});
    ASSERT_EQ(document->currentMonitorState(), MonitorState::EditBinClip);
    EXPECT_FALSE(enabled()) << "the edit bin's clip, none selected";
    // Selecting the row again is the only change from the refused case above, which shows that the
    // selection decides and not the monitor alone.
    bintest::selectRows(document->ui()->_qbMovClipTable, {0});
    EXPECT_TRUE(enabled());
}
