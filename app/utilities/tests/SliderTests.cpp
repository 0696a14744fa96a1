/*
 * Exercises the slider widget and its cell from outside, by sending mouse events, painting into
 * images and comparing pixels, geometry and exception texts. The helpers feed the tests: Recorder
 * collects what reaches the default notification centre, Bundle points the main bundle at a
 * temporary directory, and paintBar draws a cell's bar onto a transparent image. The notification
 * centre and the main bundle path are shared by the whole process, so the helpers are scoped
 * objects that live inside one test. Drag tests follow a press through its end, while the cell
 * tests check defaults, drawing and refused values.
 */
#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_NSSlider.h"
#include "app/utilities/ZV_NSSliderException.h"
#include "platform/notify/NotificationCenter.h"

#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

using namespace qb;

namespace {

// The object pointer serves only for comparing addresses and is never dereferenced, so a record
// may outlive the slider that posted it.
struct Posted {
    std::string name;
    const void* object;
};

// Everything the slider posts on the default centre while it lives.
class Recorder {
public:
    // The callbacks capture this, so a Recorder has to stay where it was built and must not be
    // copied.
    Recorder()
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {kZV_NSSliderNotifications_MouseDown, kZV_NSSliderNotifications_MouseUp})
            observers_.emplace_back(center, name, nullptr,
                                    [this](const platform::Notification& n) { posted.push_back({n.name, n.object}); });
    }
    std::vector<Posted> posted;

private:
    // Declared after posted and therefore destroyed before it, because the callbacks write into
    // that vector.
    std::vector<platform::ScopedObserver> observers_;
};

// One flat colour for each image, so a single pixel tells which part of the slider was drawn
// there.
QImage solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// A main bundle of the test's own, with the given resources in it.
class Bundle {
public:
    // Lays out Contents/Resources as a bundle has it and writes each image under its given name,
    // whose suffix picks the file format. An empty list leaves a bundle in which no default image
    // can be found.
    explicit Bundle(const std::vector<std::pair<const char*, QImage>>& images)
    {
        const auto resources = dir_.path / "Contents" / "Resources";
        std::filesystem::create_directories(resources);
        for (const auto& [name, image] : images) image.save(QString::fromStdString((resources / name).string()));
        setMainBundlePath(QString::fromStdString(dir_.path.string()));
    }
    // The body runs before dir_ is destroyed, so the main bundle path has stopped naming the
    // directory by then.
    ~Bundle() { setMainBundlePath({}); }

private:
    qb::test::TempDir dir_{"bundle"};
};

QImage paintBar(const ZV_NSSliderCell& cell, QSize size, QRectF track)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it lets the tests read alpha 0 as proof that
    // nothing was painted there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawBarInside(painter, track);
    return image;
}

// The limits leave room for a gradient near its ends: a twentieth of the way from red to blue is
// about 242 red and 13 blue, which passes. An even mix of 128 each is neither reddish nor bluish.
bool reddish(QRgb p)
{
    return qAlpha(p) == 255 && qRed(p) > 150 && qBlue(p) < 100;
}
bool bluish(QRgb p)
{
    return qAlpha(p) == 255 && qBlue(p) > 150 && qRed(p) < 100;
}

}  // namespace

// Each press must be matched by exactly one end, both as a notification and as a signal, whether
// the button is released or the slider is hidden, disabled or deleted under it.
TEST(Slider, PressAndReleasePostDownThenUp)
{
    // Built before the window and so destroyed after it; anything the slider posts while the
    // window goes down still finds its recorder.
    Recorder recorder;
    QWidget window;
    window.resize(300, 60);
    auto* slider = new ZV_NSSlider(&window);
    slider->setGeometry(10, 10, 200, 21);
    slider->setOrientation(Qt::Horizontal);
    window.show();
    // The signals are counted beside the notifications, since the slider announces a press in both
    // ways.
    QSignalSpy downs(slider, &ZV_NSSliderNotifications::mouseDown);
    QSignalSpy ups(slider, &ZV_NSSliderNotifications::mouseUp);

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 10));
    ASSERT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(recorder.posted[0].name, kZV_NSSliderNotifications_MouseDown);
    EXPECT_EQ(recorder.posted[0].object, static_cast<const void*>(slider));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_EQ(recorder.posted[1].name, kZV_NSSliderNotifications_MouseUp);
    EXPECT_EQ(recorder.posted[1].object, static_cast<const void*>(slider));
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 1);

    // Other buttons are not a drag.
    QTest::mousePress(slider, Qt::RightButton, {}, QPoint(50, 10));
    QTest::mouseRelease(slider, Qt::RightButton, {}, QPoint(50, 10));
    // Still the two from the left button.
    EXPECT_EQ(recorder.posted.size(), 2u);

    // A press cut short still ends, once.
    const std::vector<std::pair<const char*, std::function<void()>>> cuts = {
        {"hidden", [&] { slider->hide(); }},
        {"disabled", [&] { slider->setEnabled(false); }},
    };
    for (const auto& [what, cut] : cuts) {
        SCOPED_TRACE(what);
        // Undoes the cut of the round before, without which a disabled slider would receive no
        // press.
        slider->setEnabled(true);
        slider->show();
        recorder.posted.clear();
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 10));
        cut();
        // The cut has already ended the press, so this release must add nothing: the two records
        // are the press and the end made by the cut.
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(50, 10));
        ASSERT_EQ(recorder.posted.size(), 2u);
        EXPECT_EQ(recorder.posted[1].name, kZV_NSSliderNotifications_MouseUp);
    }

    slider->setEnabled(true);
    slider->show();
    recorder.posted.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 10));
    // The address is taken before the delete and used only for comparison.
    const void* object = slider;
    // Deleting a child takes it out of its parent, so the window will not delete it again.
    delete slider;
    // The second record can only come from the destruction itself, as no release is sent.
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_EQ(recorder.posted[1].name, kZV_NSSliderNotifications_MouseUp);
    EXPECT_EQ(recorder.posted[1].object, object);
}

// A drag cut short (the slider hidden, its window giving the keyboard to a modal window, or its
// owner ending it) stops there: the knob keeps the value it had and no longer follows the pointer, whose own release
// later ends nothing more.
TEST(Slider, ADragCutShortStopsFollowingThePointer)
{
    QWidget window;
    window.resize(300, 60);
    auto* slider = new ZV_NSSlider(&window);
    slider->setGeometry(10, 10, 200, 21);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Builds the move by hand with the left button reported as held, which is what a pointer sends
    // when the slider's drag has ended but the user has not let go. It goes straight to the
    // slider, in the slider's own coordinates.
    const auto moveTo = [&](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), slider->mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cuts = {
        {"hidden", [&] {
             // Shown again at once, so the moves that follow reach a visible slider and it is the
             // ended drag that holds the knob still.
             slider->hide();
             slider->show();
         }},
        {"ended by its owner", [&] { slider->endDrag(); }},
    };
    for (const auto& [what, cut] : cuts) {
        SCOPED_TRACE(what);
        // A fresh recorder for each round, so the counts below start from zero.
        Recorder recorder;
        QSignalSpy ups(slider, &ZV_NSSliderNotifications::mouseUp);
        slider->setValue(500);
        // With left-to-right layout visualRect returns the rectangle unchanged, so this is the
        // centre of a 200 by 21 slider, (99, 10). Value 500 in the range 0 to 1000 puts the knob
        // there, so the press lands on it.
        const QPoint knob = QStyle::visualRect(Qt::LeftToRight, slider->rect(), slider->rect()).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        moveTo(knob.x() + 20);
        // Confirms that a drag is really under way; otherwise the checks after the cut would pass
        // without testing anything.
        ASSERT_TRUE(slider->isSliderDown());
        const int atCut = slider->value();
        cut();
        EXPECT_FALSE(slider->isSliderDown());
        EXPECT_FALSE(slider->isPressed());
        // Far from the cut at about x 119, so a knob still following the pointer would change the
        // value clearly.
        moveTo(190);
        EXPECT_EQ(slider->value(), atCut) << "the knob followed the pointer after the drag was cut short";
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(190, 10));
        EXPECT_EQ(slider->value(), atCut);
        // One end in total: the cut gives it and the late release does not add another.
        EXPECT_EQ(ups.count(), 1);
        ASSERT_EQ(recorder.posted.size(), 2u) << "one press, one end";
        EXPECT_EQ(recorder.posted[1].name, kZV_NSSliderNotifications_MouseUp);
    }
}

// Checks the bar's thickness and offset for each listed pair of control size and tick position,
// through both ways of giving a slider its own cell.
TEST(Slider, BarGeometryFollowsControlSizeAndTicks)
{
    // The thickness and offset are the expected results; the other two fields are set on the
    // slider.
    struct Case {
        Qt::WidgetAttribute size;  // WA_MacNormalSize for regular
        QSlider::TickPosition ticks;
        float thickness, offset;
    };
    const Case cases[] = {
        {Qt::WA_MacNormalSize, QSlider::TicksBelow, 8, 3},   {Qt::WA_MacNormalSize, QSlider::TicksAbove, 8, 18},
        {Qt::WA_MacSmallSize, QSlider::TicksAbove, 4, 10},   {Qt::WA_MacSmallSize, QSlider::TicksBelow, 4, 3},
        {Qt::WA_MacMiniSize, QSlider::TicksAbove, 3, 11},    {Qt::WA_MacMiniSize, QSlider::NoTicks, 3, 1},
        {Qt::WA_MacNormalSize, QSlider::TicksBothSides, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " ticks " << c.ticks);
        ZV_NSSlider slider;
        slider.setAttribute(c.size);
        slider.setTickPosition(c.ticks);
        slider.resize(200, 25);
        // Without this the test could not tell that the next call made the cell.
        EXPECT_FALSE(slider.hasOwnCell());
        slider.initializeSliderCellWithStartingColor(Qt::blue, Qt::red, true);
        ASSERT_TRUE(slider.hasOwnCell());
        EXPECT_EQ(slider.sliderCell()->barThickness(), c.thickness);
        EXPECT_EQ(slider.sliderCell()->lineOffset(), c.offset);
        EXPECT_EQ(slider.sliderCell()->startColor(), QColor(Qt::blue));
        EXPECT_EQ(slider.sliderCell()->kLeftSideboardBorderSpacing(), 1.0f);

        // Once it has its own cell, later calls change nothing.
        ZV_NSSliderCell* cell = slider.sliderCell();
        // Arguments that would be easy to see if they took effect: green in place of blue, and
        // thickness 20.
        slider.initializeSliderCellFromIbWithBarThickness(20, Qt::green, Qt::green, false);
        EXPECT_EQ(slider.sliderCell(), cell);
        EXPECT_EQ(cell->startColor(), QColor(Qt::blue));

        // A second slider is needed because the first already has its cell.
        ZV_NSSlider fromForm;
        fromForm.setAttribute(c.size);
        fromForm.setTickPosition(c.ticks);
        fromForm.initializeSliderCellFromIbWithBarThickness(20, Qt::blue, Qt::red, true);
        EXPECT_EQ(fromForm.sliderCell()->lineOffset(), c.offset);
        // The 20 passed in does not decide the thickness: a regular slider still gets 8, as from
        // the other initialiser.
        EXPECT_EQ(fromForm.sliderCell()->barThickness(), slider.sliderCell()->barThickness());
    }
}

// Shows which constructor arguments the cell keeps and which it replaces by defaults.
TEST(Slider, ColourCellDefaults)
{
    // The first five fields go to the constructor and the want fields are what the cell must
    // report.
    struct Case {
        QRectF frame;
        QColor start, end;
        float thickness, offset;
        QColor wantStart, wantEnd;
        float wantThickness, wantOffset;
    };
    // One unusable colour replaces the pair: the first case loses its valid red end and the second
    // its valid blue start. Thickness 0 or -2 becomes 3. The offset becomes 1 for the wide frame
    // and 11 for the tall one. The third case is kept as given.
    const Case cases[] = {
        {{0, 0, 100, 20}, USE_ZORVI_DEFAULT_NSSLIDER_COLOR, Qt::red, 0, 0, Qt::magenta, Qt::green, 3, 1},
        {{0, 0, 20, 100}, Qt::blue, QColor(), -2, -1, Qt::magenta, Qt::green, 3, 11},
        {{0, 0, 20, 100}, Qt::blue, Qt::red, 5, 7, Qt::blue, Qt::red, 5, 7},
    };
    for (const Case& c : cases) {
        const ZV_NSSliderCell cell(c.frame, c.start, c.end, true, c.thickness, c.offset);
        EXPECT_EQ(cell.startColor(), c.wantStart);
        EXPECT_EQ(cell.endColor(), c.wantEnd);
        EXPECT_EQ(cell.barThickness(), c.wantThickness);
        EXPECT_EQ(cell.lineOffset(), c.wantOffset);
        ASSERT_TRUE(cell.theGradient());
        // The gradient must be built from the colours after replacement, not from the arguments.
        EXPECT_EQ(cell.theGradient()->front().second, c.wantStart);
        EXPECT_EQ(cell.ZORVI_DEFAULT_SLIDER_START_COLOR(), QColor(Qt::magenta));
    }
}

// Samples single pixels of painted bars: horizontal and vertical gradients first, then bars put
// together from images.
TEST(Slider, BarPixels)
{
    // Horizontal gradient bar, thickness 8 at offset 3, red to blue, below a track that starts
    // lower than the bar is thick: it is still 8 high.
    for (const bool caps : {false, true}) {
        SCOPED_TRACE(caps ? "end caps" : "no end caps");
        const ZV_NSSliderCell cell(QRectF(0, 0, 200, 21), Qt::red, Qt::blue, caps, 8, 3);
        // The track starts at y 10 and the offset is 3, so a bar 8 high fills rows 13 to 20. The
        // samples take its first, middle and last rows, and rows 11 and 22 must stay clear. The
        // image is wider than the track to leave room for an end cap.
        const QImage image = paintBar(cell, QSize(220, 40), QRectF(0, 10, 200, 21));
        for (const int y : {13, 16, 20}) {
            EXPECT_TRUE(reddish(image.pixel(8, y))) << y;
            EXPECT_TRUE(bluish(image.pixel(190, y))) << y;
        }
        EXPECT_EQ(qAlpha(image.pixel(100, 11)), 0);
        EXPECT_EQ(qAlpha(image.pixel(100, 22)), 0);
        if (caps) {
            // Column 200 lies just past the track, whose last column is 199, so only the cap can
            // have coloured it.
            EXPECT_TRUE(bluish(image.pixel(200, 17)));  // the end oval
        }
    }

    // Vertical: the start colour at the bottom, the bar T wide at x + L.
    const ZV_NSSliderCell vertical(QRectF(0, 0, 21, 200), Qt::red, Qt::blue, false, 4, 10);
    // Offset 10 and thickness 4 put the bar in columns 10 to 13: column 12 is inside, 8 and 15 are
    // outside.
    const QImage v = paintBar(vertical, QSize(21, 200), QRectF(0, 0, 21, 200));
    EXPECT_TRUE(bluish(v.pixel(12, 5)));
    EXPECT_EQ(qAlpha(v.pixel(8, 100)), 0);
    EXPECT_EQ(qAlpha(v.pixel(15, 100)), 0);
    // Row 199 is the bottom of the image, where the red start colour belongs.
    EXPECT_GT(qRed(v.pixel(12, 199)), qRed(v.pixel(12, 5)));

    // Images: three parts; the background alone; a background with one cap falls back to the
    // gradient, which an image cell does not have.
    ZV_NSSliderCell images(QRectF(0, 0, 100, 20));
    // The caps are 4 wide, so columns 1 and 98 of the 100 fall in them and column 50 in the
    // background.
    images.setKLeftEndCapImage(solid(4, 8, Qt::red));
    images.setKSliderBackgroundImage(solid(10, 8, Qt::green));
    images.setKRightEndCapImage(solid(4, 8, Qt::blue));
    QImage three = paintBar(images, QSize(100, 20), QRectF(0, 0, 100, 20));
    // A band 8 high centred in 20 starts at (20 - 8) / 2 = 6 and ends at row 13, so row 10 is
    // inside while rows 4 and 15 are not.
    EXPECT_EQ(three.pixel(1, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(three.pixel(50, 10), QColor(Qt::green).rgb());
    EXPECT_EQ(three.pixel(98, 10), QColor(Qt::blue).rgb());
    EXPECT_EQ(qAlpha(three.pixel(50, 4)), 0);  // the band is the background's 8 high, centred
    EXPECT_EQ(qAlpha(three.pixel(50, 15)), 0);

    // A null pointer takes an image away again, leaving only the background.
    images.setKLeftEndCapImage(nullptr);
    images.setKRightEndCapImage(nullptr);
    QImage background = paintBar(images, QSize(100, 20), QRectF(0, 0, 100, 20));
    // Column 1 was red while the left cap was there; now the background reaches the edge.
    EXPECT_EQ(background.pixel(1, 10), QColor(Qt::green).rgb());

    images.setKRightEndCapImage(solid(4, 8, Qt::blue));
    QImage oneCap = paintBar(images, QSize(100, 20), QRectF(0, 0, 100, 20));
    // Even the middle stays clear, though the background image is still set.
    EXPECT_EQ(qAlpha(oneCap.pixel(50, 10)), 0);
}

// Runs each refused value and compares the exception's name and its full text, then checks that a
// refusal leaves the cell and the parent view as they were.
TEST(Slider, Faults)
{
    // Makes sure that no default image is found, which the missing image cases depend on.
    const Bundle emptyBundle({});
    // The label goes into the failure trace, run must raise, and name and reason are what the
    // exception must carry.
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* name;
        std::string reason;
    };
    // Parent for the sliders whose construction fails; it is searched for leftovers at the end.
    QWidget view;
    ZV_NSSliderCell cell(QRectF(0, 0, 21, 100));
    const Case cases[] = {
        {"frame, colour initialiser",
         [&] { ZV_NSSlider(QRectF(0, 0, 0, 21), &view, nullptr, nullptr, nullptr, true, Qt::red, Qt::blue); },
         ZV_NSSlider_INVALID_FRAME_EXCEPTION, "Frames value must be > 0.0 found (width,height): [0.000000,21.000000]"},
        {"frame, image initialiser",
         [&] { ZV_NSSlider(QRectF(5, 5, 0, 21), &view, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0); },
         ZV_NSSlider_INVALID_FRAME_EXCEPTION, "Frames value must be > 0.0 found (width,height): [0.000000,21.000000]"},
        {"frame not finite",
         [&] { ZV_NSSlider(QRectF(0, 0, qQNaN(), 21), &view, nullptr, nullptr, nullptr, true, Qt::red, Qt::blue); },
         ZV_NSSlider_INVALID_FRAME_EXCEPTION, "Frames value must be > 0.0 found (width,height): [nan,21.000000]"},
        {"frame too large for a widget", [&] { ZV_NSSlider(QRectF(0, 0, 1e30, 21), &view); },
         ZV_NSSlider_INVALID_FRAME_EXCEPTION,
         "Frames value must be > 0.0 found (width,height): [1000000000000000019884624838656.000000,21.000000]"},
        {"spacing 22 at width 21", [&] { cell.setKLeftSideboardBorderSpacing(22); }, Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION,
         "Left Sideboard Border Spacing: 22.000000 is not in the range [-21.000000]..[+21.000000]."},
        {"right spacing NaN", [&] { cell.setKRightSideboardBorderSpacing(qQNaN()); },
         Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION,
         "Right Sideboard Border Spacing: nan is not in the range [-21.000000]..[+21.000000]."},
        {"missing default background", [&] { cell.setKSliderBackgroundImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE); },
         Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION, "Slider Background Image green2magenta.png was not found or had a size of zero."},
        {"missing default left side board", [&] { cell.setKLeftSideBoardImage(USE_ZORVI_DEFAULT_NSSLIDER_IMAGE); },
         Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION, "Left Sideboard Image LumoSmall.png was not found."},
        {"empty left end cap", [&] { cell.setKLeftEndCapImage(QImage()); }, Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION,
         "Left Endcap Image (null) was not found or had a size of zero."},
        {"empty knob", [&] { cell.setKKnobImage(QImage()); }, Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION,
         "knob Image ZorviKnobMirrorVert.png was not found or had a size of zero."},
        {"defaults missing", [&] { ZV_NSSlider(QRectF(0, 0, 100, 21), &view); }, Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION,
         "Left Sideboard Image LumoSmall.png was not found."},
    };
    // The width of 21 is the limit quoted in the spacing messages, on both sides of zero.
    cell.setTheCellSize(QSizeF(21, 100));
    // The limit itself is allowed. Set before the loop, it gives the refused 22 a known value to
    // leave untouched.
    cell.setKLeftSideboardBorderSpacing(-21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            // Reached only when run returns normally. An exception of another type is not caught
            // here and fails the test through googletest.
            ADD_FAILURE() << "nothing raised";
        } catch (const ZV_NSSliderException& e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    EXPECT_EQ(cell.kLeftSideboardBorderSpacing(), -21.0f);  // kept over the refused 22
    // Sizes beyond a float's range are refused or compared without overflow.
    EXPECT_THROW(ZV_NSSlider(QRectF(0, 0, 21, -1e300), &view), ZV_NSSliderException);
    // A cell takes a frame that no widget could have, so the spacing check has to compare 5 with a
    // width of 1e300.
    ZV_NSSliderCell huge(QRectF(0, 0, 1e300, 1e300), Qt::red, Qt::blue, true, 3, 0);
    huge.setKLeftSideboardBorderSpacing(5);
    EXPECT_EQ(huge.kLeftSideboardBorderSpacing(), 5.0f);
    // The offset of 0 given above was replaced by the default.
    EXPECT_EQ(huge.lineOffset(), 1.0f);
    // When a constructor throws, the QWidget base already built is destroyed and leaves its
    // parent, so no half-made slider remains.
    EXPECT_TRUE(view.findChildren<ZV_NSSlider*>().isEmpty());
    // The knob needs an image first, or the check below would hold without the clearing.
    cell.setKKnobImage(solid(5, 1, Qt::red));
    cell.setKKnobImage(nullptr);  // no image clears and raises nothing
    EXPECT_TRUE(cell.kKnobImage().isNull());
}

// Builds sliders from the default images in a bundle and checks where the side boards land in the
// parent view, then grabs one slider to check what it paints.
TEST(Slider, DefaultImagesAndSideBoards)
{
    // Each image has its own colour, and the two side boards differ in width, so a mix-up shows in
    // the pixels or in the geometry.
    const Bundle bundle({{kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_SIDE_BOARD_FILE, solid(20, 12, Qt::yellow)},
                         {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_END_CAP_FILE, solid(4, 8, Qt::red)},
                         {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_SLIDER_BACKGROUND_IMAGE_FILE, solid(100, 8, Qt::green)},
                         {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_END_CAP_FILE, solid(4, 8, Qt::blue)},
                         {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_SIDE_BOARD_FILE, solid(30, 12, Qt::cyan)},
                         {kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_KNOB_IMAGE_FILE, solid(10, 18, Qt::black)}});
    QWidget view;
    view.resize(400, 100);
    // The same slider at two places: the boards keep their place beside it.
    for (const QPointF at : {QPointF(50, 40), QPointF(150, 10)}) {
        // 108 is the width of the three bar parts together, 4 + 100 + 4. The view owns the slider.
        auto* slider = new ZV_NSSlider(QRectF(at, QSizeF(108, 21)), &view);
        ASSERT_TRUE(slider->hasOwnCell());
        EXPECT_EQ(slider->leftSideboardImageSize(), QSizeF(20, 12));
        EXPECT_EQ(slider->sliderCell()->kLeftSideboardBorderSpacing(), 1.0f);
        EXPECT_EQ(slider->sliderCell()->kBundleResourcePathName(), mainBundleResourcePath());
        // The boards are labels placed in the view beside the slider, so they are looked up among
        // the view's direct children.
        QList<QLabel*> boards = view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_GE(boards.size(), 2);
        // Children are listed in order of creation and the second round finds the first slider's
        // boards too, so the newest pair is taken from the end: left, then right.
        const QLabel* left = boards[boards.size() - 2];
        const QLabel* right = boards.back();
        // For the slider at x 50 the left board starts at 50 - 20 - 2 = 28 and ends 2 short of the
        // frame; at x 150 it starts at 128.
        EXPECT_EQ(left->geometry(), QRect(int(at.x()) - 20 - 2, int(at.y()), 20, 12));
        // Beside the frame's right edge, at the right border spacing.
        EXPECT_EQ(right->geometry(), QRect(int(at.x()) + 108 + 1, int(at.y()), 30, 12));
        // The sum is 130 in both rounds, so this origin does not depend on where the slider stands
        // in the view.
        EXPECT_EQ(slider->sliderCell()->rightSideboardImageOriginX(), 20 + 4 + 100 + 4 + 1 + 1);
    }

    // A gradient slider has no bar images: its right board still clears the slider.
    auto* gradient = new ZV_NSSlider(QRectF(60, 70, 200, 21), &view, solid(28, 21, Qt::blue), solid(28, 21, Qt::red),
                                     nullptr, true, Qt::blue, Qt::red);
    EXPECT_EQ(gradient->sliderCell()->kRightSideboardBorderSpacing(), 3.0f);
    // The right board is the label added last.
    const QLabel* gradientRight = view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).back();
    // The slider covers columns 60 to 259 and the board starts at 263.
    EXPECT_EQ(gradientRight->geometry(), QRect(60 + 200 + 3, 70, 28, 21));
    EXPECT_FALSE(gradientRight->geometry().intersects(gradient->geometry()));

    // The widget paints its cell: the three-part bar, and the knob image over it.
    ZV_NSSlider* slider = view.findChildren<ZV_NSSlider*>().front();
    slider->setRange(0, 100);
    // The middle value keeps the knob, 10 wide, away from the columns sampled below.
    slider->setValue(50);
    // grab renders the widget into a pixmap, so the view need not be shown.
    const QImage shot = slider->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(1, 10)), QColor(Qt::red));
    // The left cap takes columns 0 to 3, the background 4 to 103 and the right cap 104 to 107, so
    // columns 1, 25 and 106 fall one in each.
    EXPECT_EQ(QColor(shot.pixel(25, 10)), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(106, 10)), QColor(Qt::blue));
    const QRect knob = slider->knobRect().toRect();
    // An empty rectangle has no meaningful centre to sample, so the test stops here in that case.
    ASSERT_FALSE(knob.isEmpty());
    EXPECT_EQ(QColor(shot.pixel(knob.center())), QColor(Qt::black));
}
