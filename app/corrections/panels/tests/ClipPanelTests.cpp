// The clip correction panels: what each button sends to the clip, heights by eye, the look
// list, the workspace matrix and the rows the framing panel narrows.
#include "PanelTestSupport.h"

#include "libs/corrections/KeyframeDescriptor.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/PanelForms.h"
#include "app/uikit/NumberBoxUndo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QAbstractSlider>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace qb::panels {
namespace {

using namespace qb::corrections;
using test::RecordingContent;
using test::RecordingOwner;

using Maker = std::function<std::unique_ptr<expandablePanel>()>;

// Defers the making of a panel, so that a table can hold a recipe and each use gets a fresh panel.
// The lambda keeps only the pointer `nib`, so the string must outlive the Maker, as a literal
// does. A form that does not load comes out as a null panel.
template <class T>
Maker maker(const char* nib)
{
    return [nib] { return expandablePanel::expandablePanelWithNib<T>(QString::fromLatin1(nib), true, 0); };
}

// One message expected at the content. The number is wrapped in a Value before it is compared, so
// the kind of value counts as well as its size.
struct Sent {
    const char* key;
    long long number;
};

// One press and what must follow from it. `panel` is a key of makers(); group and index are joined
// by makeTag, so 2 and 11 make tag 2059. An empty `sent` says that the press must send nothing at
// all.
struct ButtonCase {
    const char* panel;
    int group;
    int index;
    std::vector<Sent> sent;
    bool refresh;
};

// The names here are the ones the button cases use: a case with another name makes map::at throw.
// The undo and redo case walks the same map, so a panel added here is tried there too.
std::map<std::string, Maker> makers()
{
    return {{"3D", maker<expandable3DCorrections>("studio3DExpandable")},
            {"WB", maker<expandableWB>("StudioWBExpandable")},
            {"Primaries", maker<expandablePrimaries>("StudioPrimariesExpandable")},
            {"Framing", maker<expandableFraming>("StudioFramingExpandable")}};
}

// Each case gets its own panel, content and owner, so no press can see what an earlier one left
// behind.
TEST(ClipPanels, ButtonsSendTheirKeyAndNumber)
{
    // The keyframe buttons of the panels share keys such as "nextKeyframe"; the number sent with
    // the key tells which set of keyframes is meant.
    const long long k3D = kKeyframe3D, kWB = kKeyframeWhiteBalance, kPR = kKeyframePrimaries, kFR = kKeyframeFraming;
    // The same tag may act differently in two panels: 4/19 is tag 4115 and sends nextKeyframe with
    // the primaries number in both WB and Primaries, but only Primaries asks for a redraw.
    // Likewise 4/0 redraws in Primaries while 4/1 does not. Rows with an empty list, such as 3D
    // 2/10, pin indexes that send nothing.
    const ButtonCase cases[] = {
        {"3D", 2, 0, {{"reset3DCorrection", 0}}, false},
        {"3D", 2, 1, {{"reset3DCorrection", 1}}, false},
        {"3D", 2, 6, {{"resetKeystone3D", 0}}, false},
        {"3D", 2, 9, {{"resetMaskRight", 0}}, false},
        {"3D", 2, 11, {{"addKeyframe", k3D}}, false},
        {"3D", 2, 12, {{"removeKeyframe", k3D}}, false},
        {"3D", 2, 13, {{"nextKeyframe", k3D}}, true},
        {"3D", 2, 14, {{"previousKeyframe", k3D}}, true},
        {"3D", 2, 15, {{"have3DKeyframes", 0}}, false},
        {"3D", 2, 10, {}, false},
        {"WB", 3, 0, {{"resetWB", 1}, {"resetPrimaries", 1}}, false},
        {"WB", 3, 1, {{"resetWB", 1}, {"resetPrimaries", 1}}, false},
        {"WB", 3, 5, {{"resetBlue", 1}}, false},
        {"WB", 3, 7, {{"resetTint", 1}}, false},
        {"WB", 3, 9, {{"previousKeyframe", kWB}}, true},
        {"WB", 3, 12, {{"nextKeyframe", kWB}}, true},
        {"WB", 3, 13, {{"haveWBKeyframes", 0}}, false},
        {"WB", 3, 2, {}, false},
        {"WB", 4, 3, {{"resetExposure", 0}}, false},
        {"WB", 4, 19, {{"nextKeyframe", kPR}}, false},
        {"WB", 4, 21, {{"havePrimaryKeyframes", 0}}, false},
        {"WB", 4, 5, {}, false},
        {"Primaries", 4, 0, {{"resetPrimaries", 0}}, true},
        {"Primaries", 4, 1, {{"resetPrimaries", 1}}, false},
        {"Primaries", 4, 5, {{"resetGain", 0}}, false},
        {"Primaries", 4, 8, {{"resetGain", 3}}, false},
        {"Primaries", 4, 10, {{"resetGamma", 1}}, false},
        {"Primaries", 4, 15, {{"resetLift", 2}}, false},
        {"Primaries", 4, 19, {{"nextKeyframe", kPR}}, true},
        {"Primaries", 4, 20, {{"previousKeyframe", kPR}}, true},
        {"Primaries", 4, 22, {{"resetSharpness", 0}}, false},
        {"Primaries", 4, 23, {}, false},
        {"Framing", 7, 1, {{"resetFraming", 1}}, false},
        {"Framing", 7, 4, {{"resetZoom", 1}}, false},
        {"Framing", 7, 5, {}, false},
        {"Framing", 7, 6, {{"previousKeyframe", kFR}}, true},
        {"Framing", 7, 8, {{"removeKeyframe", kFR}}, false},
        {"Framing", 7, 10, {{"haveFramingKeyframes", 0}}, false},
        {"Framing", 7, 12, {{"resetHZoom", 1}}, false},
        {"Framing", 7, 16, {{"resetVignetteGain", 1}}, false},
    };
    auto make = makers();
    for (const auto& c : cases) {
        auto panel = make.at(c.panel)();
        RecordingContent content;
        RecordingOwner owner;
        panel->setContent(&content);
        panel->setDelegate(&owner);
        // Drops whatever was recorded while the content was being attached, so that the counts
        // below belong to the press alone.
        content.sent.clear();
        test::press(*panel, makeTag(c.group, c.index));
        const std::string where = std::string(c.panel) + " " + std::to_string(c.group) + "/" + std::to_string(c.index);
        // The loop below indexes content.sent by the expected count, so a wrong size has to stop
        // here. It ends the whole test, and the cases after it are not run.
        ASSERT_EQ(content.sent.size(), c.sent.size()) << where;
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            // Order counts: WB 3/0 must send resetWB first and resetPrimaries second.
            EXPECT_EQ(content.sent[i].first, c.sent[i].key) << where;
            EXPECT_EQ(content.sent[i].second, Value(c.sent[i].number)) << where;
        }
        EXPECT_EQ(owner.refreshes.size(), c.refresh ? 1u : 0u) << where;
        // A press in the panel's own group must not be passed on to the owner, not even for an
        // index that sends nothing.
        EXPECT_TRUE(owner.pressedTags.empty()) << where;
    }
}

// Index 14 of the white balance group is the exception in its panel: the press reaches the owner
// as tag 3 × 1024 + 14 = 3086 and the content hears nothing. The cursor of the panel's window
// turns into a cross for the pick.
TEST(ClipPanels, WhitePointPickGoesToTheOwner)
{
    auto wb = expandablePanel::expandablePanelWithNib<expandableWB>(QStringLiteral("StudioWBExpandable"), true, 0);
    RecordingContent content;
    RecordingOwner owner;
    wb->setContent(&content);
    wb->setDelegate(&owner);
    content.sent.clear();
    test::press(*wb, makeTag(3, 14));
    EXPECT_EQ(owner.pressedTags, std::vector<int>{3086});
    EXPECT_TRUE(content.sent.empty());
    EXPECT_EQ(wb->window()->cursor().shape(), Qt::CrossCursor);
}

// An eyeChoice of 2 shrinks each of these panels to the one-pixel row that means "not in the
// list", and 0 gives the full height of the box. With no eyeChoice the workspace panel alone stays
// hidden.
TEST(ClipPanels, HeightsFollowTheEyeBeingEdited)
{
    const std::map<std::string, Maker> panels = {
        {"Debayer", maker<expandableDebayer>("debayerExpandable")},
        {"Framing", maker<expandableFraming>("StudioFramingExpandable")},
        {"Look", maker<expandableLook>("lookExpandable")},
        {"Workspace", maker<expandableWorkspace>("workspaceExpandable")},
    };
    for (const auto& [name, make] : panels) {
        auto panel = make();
        ASSERT_NE(panel, nullptr) << name;
        // The expansion is kept in the settings under the form's name, so it is set here rather
        // than taken from what an earlier run stored.
        panel->setExpanded(true);
        const double box = panel->panel()->height();
        RecordingContent content;
        panel->setContent(&content);
        // The value changes without any notice to the panel, so panelHeight must read eyeChoice
        // anew at each call; a height remembered from setContent would fail here.
        content.values["eyeChoice"] = Value(2);
        EXPECT_EQ(panel->panelHeight(), 1.0) << name;
        content.values["eyeChoice"] = Value(0);
        EXPECT_EQ(panel->panelHeight(), box) << name;
        content.values.erase("eyeChoice");
        EXPECT_EQ(panel->panelHeight(), name == "Workspace" ? 1.0 : box) << name;
    }
}

// Only the first six sliders give up width when the view is too narrow; the three vignette sliders
// keep theirs.
TEST(ClipPanels, FramingNarrowsItsFirstSixRows)
{
    auto framing = expandablePanel::expandablePanelWithNib<expandableFraming>(QStringLiteral("StudioFramingExpandable"), false, 0);
    const char* narrowed[] = {"_horizontalSlider", "_verticalTextSlider", "_zoomSlider", "_rotationSlider",
                              "_horizontalZoomSlider", "_dynamicZoomSlider"};
    const char* kept[] = {"_vignetteStartSlider", "_vignetteEndSlider", "_vignetteGainSlider"};
    std::map<std::string, int> widths;
    // The widths have to be noted before view() is called, since that call does the narrowing.
    for (auto* n : narrowed) widths[n] = framing->outlet<QWidget>(n)->width();
    for (auto* n : kept) widths[n] = framing->outlet<QWidget>(n)->width();
    framing->resize(kFormWidth - 20, framing->height());
    framing->view();
    // The stepper of a vignette row still stands where the form put it, so its edge measures the
    // overflow. right() is the last pixel inside the widget, hence the + 1: a stepper at x 100 and
    // 20 wide has right() 119 and ends at 120.
    const int overflow = framing->outlet<QWidget>("_vignetteStartStepper")->geometry().right() + 1 - (kFormWidth - 20);
    for (auto* n : narrowed) EXPECT_EQ(framing->outlet<QWidget>(n)->width(), widths[n] - overflow) << n;
    for (auto* n : kept) EXPECT_EQ(framing->outlet<QWidget>(n)->width(), widths[n]) << n;
}

// A panel of `nib` laid out at `width` in its face enlarged `enlarged` times, as a screen of more
// dots to the inch draws it; null when its form does not load.
template <class Panel>
auto laidOut(const QString& nib, double enlarged, int width)
{
    // The face and the width are set before view(), because view() is what fits the rows to them.
    auto panel = expandablePanel::expandablePanelWithNib<Panel>(nib, false, 0);
    // Returns the empty pointer by name, since `return nullptr` would give the deduced return type
    // a second meaning and not compile.
    if (!panel) return panel;
    QFont face = panel->font();
    face.setPointSizeF(face.pointSizeF() * enlarged);
    panel->setFont(face);
    panel->resize(width, panel->height());
    panel->view();
    return panel;
}

// A 3D value is read whole in its field, the longest of each row's range included (a sign, a
// digit and four decimals): at the form's width and squeezed into a narrower list, in the
// panels' face as a screen of more dots to the inch draws it too.
TEST(ClipPanels, ThreeDFieldsShowTheirWholeValues)
{
    // Each text is the widest its row can show, taken at the negative end, where the sign adds a
    // character.
    const struct {
        const char* field;
        const char* text;
    } rows[] = {{"_horizontalText", "-0.1000"}, {"_verticalText", "-0.1000"}, {"_skewText", "-5.0000"}};
    for (const double enlarged : {1.0, 1.6})
    for (const int width : {kFormWidth, kFormWidth - 24}) {
        SCOPED_TRACE(testing::Message() << "face x" << enlarged << ", " << width << " wide");
        auto panel = laidOut<expandable3DCorrections>(QStringLiteral("studio3DExpandable"), enlarged, width);
        ASSERT_TRUE(panel);
        for (const auto& r : rows) {
            auto* field = panel->outlet<QLineEdit>(r.field);
            ASSERT_TRUE(field) << r.field;
            field->setText(QString::fromLatin1(r.text));
            // With the cursor at the end, a line edit scrolls until the cursor is in sight, so a
            // text too long for the field loses its first characters on the left.
            field->end(false);
            field->grab();  // lays the text out as it is drawn, scrolled to the cursor
            // Asks which character stands at the field's left edge. 0 means that the text begins
            // there and nothing is cut; for "-0.1000" a 2 would mean that "-0" had scrolled out of
            // sight.
            EXPECT_EQ(field->cursorPositionAt(QPoint(1, field->height() / 2)), 0)
                << r.field << " at " << width << " shows " << r.text << " from its character "
                << field->cursorPositionAt(QPoint(1, field->height() / 2));
            // A field must widen to the left only, never over the stepper. All three rows are held
            // against the stepper of the first, which supposes that the steppers share one column.
            EXPECT_LE(field->geometry().right(), panel->outlet<QWidget>("_horizontalStepper")->x()) << r.field;
        }
    }
}

// A framing row has no value field: its stepper shows the number beside its arrows, read whole
// at both ends of the slider's range (a sign and three decimals), at the form's width and
// squeezed, in the panels' face and as a screen of more dots to the inch draws it.
TEST(ClipPanels, FramingSteppersShowTheirWholeValues)
{
    // The common stems of the control names: "_zoom" gives "_zoomSlider" and "_zoomStepper".
    const char* rows[] = {"_horizontal", "_verticalText", "_zoom", "_rotation", "_horizontalZoom",
                          "_dynamicZoom", "_vignetteStart", "_vignetteEnd", "_vignetteGain"};
    for (const double enlarged : {1.0, 1.6})
    for (const int width : {kFormWidth, kFormWidth - 24}) {
        SCOPED_TRACE(testing::Message() << "face x" << enlarged << ", " << width << " wide");
        auto panel = laidOut<expandableFraming>(QStringLiteral("StudioFramingExpandable"), enlarged, width);
        ASSERT_TRUE(panel);
        for (const char* row : rows) {
            const std::string name(row);
            auto* slider = panel->outlet<QAbstractSlider>((name + "Slider").c_str());
            auto* stepper = panel->outlet<QDoubleSpinBox>((name + "Stepper").c_str());
            ASSERT_TRUE(slider && stepper) << row;
            // The number of a spin box is drawn by a line edit that Qt makes as its child; that
            // child is measured, since it is what scrolls when the room is too small.
            auto* shown = stepper->findChild<QLineEdit*>();
            ASSERT_TRUE(shown) << row;
            // The slider counts in whole steps and qbScale says how many make one unit: with a
            // scale of 1000, a position of -250 would be the value -0.250.
            const double scale = slider->property("qbScale").toDouble();
            for (const int end : {slider->minimum(), slider->maximum()}) {
                stepper->setValue(end / scale);
                const QString text = shown->text();
                // setValue clamps to the stepper's own range and rounds to its decimals, so an
                // equal text also shows that the stepper reaches both ends of the slider and keeps
                // three decimals.
                EXPECT_EQ(text, QString::number(end / scale, 'f', 3)) << row;
                shown->end(false);
                stepper->grab();  // lays the text out as it is drawn, scrolled to the cursor
                EXPECT_EQ(shown->cursorPositionAt(QPoint(1, shown->height() / 2)), 0)
                    << row << " shows " << text.toStdString() << " from its character "
                    << shown->cursorPositionAt(QPoint(1, shown->height() / 2));
            }
            // The stepper takes its extra width from the slider on its left; a slider that did not
            // shrink with it would run underneath.
            EXPECT_LE(slider->geometry().right(), stepper->x()) << row;
        }
    }
}

// Twelve fields, read as three rows of four, with ones at positions 0, 5 and 10. No content is
// set, so these are the values the panel itself starts with.
TEST(ClipPanels, WorkspaceMatrixStartsAsIdentity)
{
    auto ws = expandablePanel::expandablePanelWithNib<expandableWorkspace>(QStringLiteral("workspaceExpandable"), true, 0);
    QStringList shown;
    for (auto* f : ws->matrixFields()) shown << f->text();
    EXPECT_EQ(shown.join(QLatin1Char(' ')),
              QStringLiteral("1.000 0.000 0.000 0.000 0.000 1.000 0.000 0.000 0.000 0.000 1.000 0.000"));
}

// The content stores a choice as the full tag of its button or menu item, not as a position. Frame
// format 7/7 is 7175 and 7/9 is 7177, and the tags double as the button ids of the matrix.
TEST(ClipPanels, ChoicesAreTags)
{
    auto framing = expandablePanel::expandablePanelWithNib<expandableFraming>(QStringLiteral("StudioFramingExpandable"), true, 0);
    RecordingContent content;
    // The value is in place before setContent, so attaching the content is what must check the
    // right button.
    content.values["frameFormat"] = Value(makeTag(7, 7));
    framing->setContent(&content);
    auto* matrix = framing->outlet<QButtonGroup>("_frameFormat");
    EXPECT_EQ(matrix->checkedButton()->text(), QStringLiteral("3:2"));
    matrix->button(makeTag(7, 9))->click();
    ASSERT_FALSE(content.sent.empty());
    // The one content serves three panels in turn and is not cleared between them, so only its
    // latest message is looked at.
    EXPECT_EQ(content.sent.back(), std::make_pair(std::string("frameFormat"), Value(makeTag(7, 9))));

    // Menus of tags: the base matrix cells and the debayer items.
    auto ws = expandablePanel::expandablePanelWithNib<expandableWorkspace>(QStringLiteral("workspaceExpandable"), true, 0);
    // 1065 is 1 × 1024 + 41, that is group 1, index 41.
    content.values["baseMatrix"] = Value(1065);
    ws->setContent(&content);
    EXPECT_EQ(ws->outlet<QButtonGroup>("_primarySelection")->checkedId(), 1065);
    auto debayer = expandablePanel::expandablePanelWithNib<expandableDebayer>(QStringLiteral("debayerExpandable"), true, 0);
    // 6145 is 6 × 1024 + 1, the second item of the menu; item 2 therefore has to send 6146.
    content.values["debayerAlgorithm"] = Value(6145);
    debayer->setContent(&content);
    auto* menu = debayer->outlet<QComboBox>("_debayerAlgorithm");
    EXPECT_EQ(menu->currentIndex(), 1);
    // Qt emits activated only when the user picks an item, not on setCurrentIndex, so the pick is
    // imitated by emitting it.
    emit menu->activated(2);
    EXPECT_EQ(content.sent.back(), std::make_pair(std::string("debayerAlgorithm"), Value(6146)));
}

// A number typed and entered in any number box of the clip panels (a Kelvin of 3200, say), then
// Ctrl+Z and Ctrl+Shift+Z: the window's Undo and Redo hear them, as the Edit menu's items would;
// the field's own text history does not keep them.
TEST(ClipPanels, UndoAndRedoTypedInAValueFieldAreTheWindows)
{
    // A Qt line edit by itself claims Ctrl+Z while it has the focus, to undo its own typing, and a
    // menu action with the same key does not fire. The counts below need boxes that leave the keys
    // alone.
    leaveNumberBoxUndoToWindow();
    for (const auto& [name, make] : makers()) {
        SCOPED_TRACE(name);
        QMainWindow window;
        QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        int undone = 0, redone = 0;
        QAction* undo = edit->addAction(QStringLiteral("Undo"));
        undo->setShortcut(QKeySequence::Undo);
        QObject::connect(undo, &QAction::triggered, [&undone] { ++undone; });
        QAction* redo = edit->addAction(QStringLiteral("Redo"));
        // Spelled out because the standard Redo key differs between platforms, being Ctrl+Y on
        // Windows, while the test types Ctrl+Shift+Z.
        redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
        QObject::connect(redo, &QAction::triggered, [&redone] { ++redone; });
        std::unique_ptr<expandablePanel> owned = make();
        expandablePanel* panel = owned.get();
        // The window takes ownership of the panel, hence release(); the plain pointer stays good
        // until the window goes at the end of the round.
        window.setCentralWidget(owned.release());
        RecordingContent content;
        panel->setContent(&content);
        // In a collapsed panel the boxes would be hidden, and the loop below skips hidden ones.
        panel->setExpanded(true);
        window.show();
        window.activateWindow();
        // Neither the focus nor the window's shortcuts work before the window is active, so there
        // is no point in going on without it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        // The value fields, and the framing rows' steppers.
        std::vector<QWidget*> boxes;
        // findChildren also returns the line edits inside the steppers. They have no formatter and
        // are left out here, as the next loop adds each stepper as a whole.
        for (QLineEdit* field : panel->findChildren<QLineEdit*>())
            if (panel->formatterOf(field)) boxes.push_back(field);
        for (QAbstractSpinBox* stepper : panel->findChildren<QAbstractSpinBox*>()) boxes.push_back(stepper);
        int fields = 0;
        for (QWidget* field : boxes) {
            // A hidden or disabled box cannot take the focus, and the assertion below would end
            // the test for it.
            if (!field->isVisible() || !field->isEnabled()) continue;
            SCOPED_TRACE(field->objectName().toStdString());
            ++fields;
            field->setFocus();
            ASSERT_TRUE(field->hasFocus());
            // Selects the old value so that the typed 1 replaces it; Return then enters the
            // number, as a user would before undoing.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("1"));
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            // Both counters run on over all boxes of the panel, so they must keep step with
            // `fields`: after the third box exactly 3. A key missed or heard twice in one box also
            // fails the boxes after it.
            EXPECT_EQ(undone, fields) << "Ctrl+Z in the field undid nothing";
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(redone, fields) << "Ctrl+Shift+Z in the field redid nothing";
        }
        // If every box were skipped, the checks in the loop would never run and the test would
        // pass for nothing.
        EXPECT_GT(fields, 0) << "no number box shown";
        // Locals are destroyed in reverse order, so the content goes before the window that owns
        // the panel. Detaching it first leaves the panel no pointer to a destroyed content.
        panel->setContent(nullptr);
    }
}

// Works in the real looks folder: it is emptied before and after each test, so whatever looks it
// holds are lost.
class LookPanel : public ::testing::Test {
protected:
    // Writes a look file whose data bytes are all zero; only the CRC and the name tell the looks
    // apart. A failed assertion here leaves this helper alone, and the calling test runs on.
    static void writeLook(std::uint32_t crc, const char* name)
    {
        std::vector<std::uint8_t> rec(LookFileRef::kHeaderSize + 12 * 8);
        LookFileRef ref;
        std::error_code ec;
        ASSERT_TRUE(ref.generateLUTFile(crc, rec, 2, name, ec)) << ec.message();
    }
    void SetUp() override
    {
        // Clears what an interrupted run may have left, since a stray file would change the counts
        // and the order expected below.
        std::filesystem::remove_all(LookFileRef::looksFolder());
        std::filesystem::create_directories(LookFileRef::looksFolder() / "nested");
    }
    void TearDown() override { std::filesystem::remove_all(LookFileRef::looksFolder()); }
};

TEST_F(LookPanel, ListsLooksSortedAndUnique)
{
    // Two looks share a name but not a CRC, so both must be listed, and the menu has to tell them
    // apart.
    writeLook(0x11111111, "Warm");
    writeLook(0x22222222, "Warm");
    writeLook(0x33333333, "bleach");
    // A look below a subfolder, a file of another kind, a broken look and a link looping back.
    std::filesystem::rename(LookFileRef::lutFilePath(0x33333333),
                            LookFileRef::looksFolder() / "nested" / LookFileRef::lutFilePath(0x33333333).filename());
    std::ofstream(LookFileRef::looksFolder() / "notes.txt") << "x";
    // The right extension with five bytes inside: the panel has to judge a look by its contents
    // and not by its file name.
    std::ofstream(LookFileRef::looksFolder() / "DEADBEEF.qblook") << "short";
    // Following this link would lead back to the top folder and meet the same looks again.
    std::filesystem::create_directory_symlink(LookFileRef::looksFolder(), LookFileRef::looksFolder() / "nested" / "loop");

    auto look = expandablePanel::expandablePanelWithNib<expandableLook>(QStringLiteral("lookExpandable"), true, 0);
    ASSERT_NE(look, nullptr);
    QStringList names;
    for (const auto& ref : look->lookReferences()) names << QString::fromStdString(ref.displayName().value_or(""));
    // Sorting ignores case: by character codes "bleach" would come after "Warm". "None", the entry
    // for no look, is sorted among the names instead of standing first, and the second "Warm"
    // becomes "Warm_1".
    EXPECT_EQ(names, (QStringList{QStringLiteral("bleach"), QStringLiteral("None"), QStringLiteral("Warm"),
                                  QStringLiteral("Warm_1")}));
    auto* menu = look->outlet<QComboBox>("_lookMenu");
    EXPECT_EQ(menu->count(), 4);
    // With no content attached the menu stands on its first entry, which is "bleach" here and not
    // "None".
    EXPECT_EQ(menu->currentIndex(), 0);

    // A look announced later comes last, and the selection stays.
    look->selectLookAt(2);
    std::vector<std::uint8_t> rec(LookFileRef::kHeaderSize + 12 * 8);
    LookFileRef added;
    std::error_code ec;
    ASSERT_TRUE(added.generateLUTFile(0x44444444, rec, 2, "Cool", ec));
    // Writing the file does not change the menu by itself; the panel learns of the new look from
    // this notification, which carries a pointer to its reference.
    platform::NotificationCenter::defaultCenter().post(kLookFileImportedNotification, &added);
    // "Cool" would sort to index 1 and push the selected "Warm" from 2 to 3. Added at the end, at
    // index 4, it leaves the existing indexes as they were.
    ASSERT_EQ(menu->count(), 5);
    EXPECT_EQ(menu->itemText(4), QStringLiteral("Cool"));
    EXPECT_EQ(menu->currentIndex(), 2);
    // Menu rows and lookReferences() must keep the same order, since an index of one is used in
    // the other.
    EXPECT_EQ(look->selectedLook()->CRC(), look->lookReferences()[2].CRC());

    // Choosing a look sets the clip's look by CRC.
    RecordingContent content;
    look->setContent(&content);
    menu->activated(4);
    ASSERT_FALSE(content.sent.empty());
    EXPECT_EQ(content.sent.back().first, "look");
    // Read as a 64-bit integer, which holds any 32-bit CRC without turning it negative.
    EXPECT_EQ(*content.sent.back().second.toInt64(), 0x44444444);
}

TEST_F(LookPanel, MissingFolderListsOnlyNoLook)
{
    // SetUp has just made the folder, so it is removed again before the panel is built. The panel
    // must still load and offer the one entry with CRC 0, which stands for no look.
    std::filesystem::remove_all(LookFileRef::looksFolder());
    auto look = expandablePanel::expandablePanelWithNib<expandableLook>(QStringLiteral("lookExpandable"), true, 0);
    ASSERT_EQ(look->lookReferences().size(), 1u);
    EXPECT_EQ(look->lookReferences()[0].CRC(), 0u);
}

}  // namespace
}  // namespace qb::panels
