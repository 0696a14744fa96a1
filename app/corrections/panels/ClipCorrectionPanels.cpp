/*
 * Sets up the correction panels and routes their button clicks. Each initWithNib runs the base
 * set-up first and stops if that fails, then styles the controls it looks up by outlet name. A
 * click is decoded from the sender's tag into a group and an index; a panel looks the index up in
 * its own table and passes foreign groups to the base class. The look panel also keeps a list of
 * look files in the same order as its menu, and adds to both when an import is announced.
 */
#include "ClipCorrectionPanels.h"

#include "PanelForms.h"
#include "PanelStyles.h"

#include "libs/corrections/KeyframeDescriptor.h"
#include "app/utilities/ZV_NSSlider.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qb::panels {

namespace {

using namespace qb::corrections;

constexpr long long k3D = kKeyframe3D;
constexpr long long kWB = kKeyframeWhiteBalance;
constexpr long long kPR = kKeyframePrimaries;
constexpr long long kFR = kKeyframeFraming;

// A row is the button's index, the action, its argument and a flag, set here only for the two
// steps between keyframes. Indices 0 and 1 share reset3DCorrection and differ by the argument
// alone. There is no row 10.
constexpr ButtonAction k3DButtons[] = {
    {0, "reset3DCorrection", 0},  {1, "reset3DCorrection", 1},  {2, "resetHorizontal3D", 0},
    {3, "resetVertical3D", 0},    {4, "resetDiffZoom", 0},      {5, "resetRotation3D", 0},
    {6, "resetKeystone3D", 0},    {7, "resetDepthTilt", 0},     {8, "resetMaskLeft", 0},
    {9, "resetMaskRight", 0},     {11, "addKeyframe", k3D},     {12, "removeKeyframe", k3D},
    {13, "nextKeyframe", k3D, true}, {14, "previousKeyframe", k3D, true}, {15, "have3DKeyframes", 0},
};

// Indices 0 and 1 have two rows each, resetWB and then resetPrimaries, so one click does both
// resets only if the lookup goes on past its first match. Index 14 is absent because buttonPressed
// takes it before the table is used.
constexpr ButtonAction kWBButtons[] = {
    {0, "resetWB", 1},   {0, "resetPrimaries", 1}, {1, "resetWB", 1},       {1, "resetPrimaries", 1},
    {3, "resetRed", 1},  {4, "resetGreen", 1},     {5, "resetBlue", 1},     {6, "resetKelvin", 1},
    {7, "resetTint", 1}, {9, "previousKeyframe", kWB, true}, {10, "addKeyframe", kWB},
    {11, "removeKeyframe", kWB}, {12, "nextKeyframe", kWB, true}, {13, "haveWBKeyframes", 0},
};

// The primaries' buttons the white-balance panel also carries; none redraws.
constexpr ButtonAction kWBPrimaryButtons[] = {
    {2, "resetContrast", 0},     {3, "resetExposure", 0},     {4, "resetSaturation", 0},
    {17, "addKeyframe", kPR},    {18, "removeKeyframe", kPR}, {19, "nextKeyframe", kPR},
    {20, "previousKeyframe", kPR}, {21, "havePrimaryKeyframes", 0},
};

// Gain, gamma and lift have four rows each, told apart by the argument 0 to 3: index 11 is
// resetGamma with 2. Indices 2 to 4 and 17 to 21 name the same actions as in kWBPrimaryButtons, so
// a change to one table usually has to be made in the other, where the keyframe steps carry no
// flag.
constexpr ButtonAction kPrimaryButtons[] = {
    {0, "resetPrimaries", 0, true}, {1, "resetPrimaries", 1},  {2, "resetContrast", 0},
    {3, "resetExposure", 0},        {4, "resetSaturation", 0}, {5, "resetGain", 0},
    {6, "resetGain", 1},            {7, "resetGain", 2},       {8, "resetGain", 3},
    {9, "resetGamma", 0},           {10, "resetGamma", 1},     {11, "resetGamma", 2},
    {12, "resetGamma", 3},          {13, "resetLift", 0},      {14, "resetLift", 1},
    {15, "resetLift", 2},           {16, "resetLift", 3},      {17, "addKeyframe", kPR},
    {18, "removeKeyframe", kPR},    {19, "nextKeyframe", kPR, true}, {20, "previousKeyframe", kPR, true},
    {21, "havePrimaryKeyframes", 0}, {22, "resetSharpness", 0},
};

// Only resetFraming comes in two forms, with argument 0 at index 0 and argument 1 at index 1; the
// other resets pass 1.
constexpr ButtonAction kFramingButtons[] = {
    {0, "resetFraming", 0},  {1, "resetFraming", 1},  {2, "resetHorizontal", 1}, {3, "resetVertical", 1},
    {4, "resetZoom", 1},     {6, "previousKeyframe", kFR, true}, {7, "addKeyframe", kFR},
    {8, "removeKeyframe", kFR}, {9, "nextKeyframe", kFR, true}, {10, "haveFramingKeyframes", 0},
    {11, "resetRotation", 1}, {12, "resetHZoom", 1}, {13, "resetDynamicZoom", 1}, {14, "resetVignetteStart", 1},
    {15, "resetVignetteEnd", 1}, {16, "resetVignetteGain", 1},
};

// A panel's own group runs its table (an index it lacks does nothing); other groups go up.
template <class Base>
bool handleGroup(expandablePanel& p, QObject* sender, int group, std::span<const ButtonAction> table,
                 bool (expandablePanel::*run)(std::span<const ButtonAction>, int))
{
    const int tag = buttonTag(sender);
    // False means that nothing was done and the caller must pass the click on. Once the group
    // matches the result is true, even for an index without a row, so such a click does not reach
    // the base class.
    if (tagGroup(tag) != group) return false;
    (p.*run)(table, tagIndex(tag));
    return true;
}

// Gives the value field's formatter a new pattern and, when a slider is named, that slider's range
// as its limits. Returns null if the panel has no formatter for the field.
NumberFormatter* setFormat(expandablePanel& p, const char* field, const char* pattern, const char* limitingSlider)
{
    auto* text = p.outlet<QLineEdit>(field);
    auto* f = p.formatterOf(text);
    if (!f) return nullptr;
    *f = NumberFormatter(QString::fromLatin1(pattern));
    // The assignment above replaces the whole formatter, earlier limits included, so the limits
    // have to be set after it.
    if (limitingSlider) expandablePanel::setMinMaxOnNumberFormatter(*f, p.outlet<QAbstractSlider>(limitingSlider));
    return f;
}

// Gathers one slider row by outlet names. A null text name stands for a row without a value field
// and leaves that place null.
SliderRow rowOf(const expandablePanel& p, const char* slider, const char* text, const char* stepper)
{
    return {p.outlet<QWidget>(slider), text ? p.outlet<QWidget>(text) : nullptr, p.outlet<QWidget>(stepper)};
}

}  // namespace

// ---- 3D

bool expandable3DCorrections::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    // No slider is named, so these formats carry no limits: a typed number is not refused for its
    // size.
    for (const char* f : {"_horizontalText", "_verticalText", "_skewText"}) setFormat(*this, f, "0.0000;-0.0000", nullptr);
    squeezeIfNeeded();
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetHorizontal"), outlet<QAbstractButton>("_resetVertical"),
                              outlet<QAbstractButton>("_resetSkew")});
    // Outlet names do not imply a style: here _keyframes takes the small style and _resetKeyframes
    // the keyframe style, while the panels below give the keyframe style to _keyframes.
    applyStyle(smallStyle(), {outlet<QAbstractButton>("_keyframes")});
    applyStyle(toggleStyle(10), {outlet<QAbstractButton>("_editSwapEyes")});
    applyStyle(keyframeStyle(), {outlet<QAbstractButton>("_resetKeyframes")});
    applyLabelStyle({outlet<QLabel>("_keyframeTitle")});
    // Comes after the formats are in place, so that fields filled by the reload are written with
    // them.
    viewController()->reload();
    return true;
}

void expandable3DCorrections::squeezeIfNeeded()
{
    const std::vector<SliderRow> rows{rowOf(*this, "_horizontalSlider", "_horizontalText", "_horizontalStepper"),
                                      rowOf(*this, "_verticalSlider", "_verticalText", "_verticalStepper"),
                                      rowOf(*this, "_skewSlider", "_skewText", "_skewStepper")};
    // The offsets are read to four decimals: each field shows a whole value in the face it has now.
    for (const SliderRow& row : rows) fitFieldToSliderRange(row);
    // The fields are fitted before this call, so the rows are narrowed with the field widths they
    // will keep.
    squeezeSliderRows(rows);
}

void expandable3DCorrections::buttonPressed(QObject* sender)
{
    // Group 2 belongs to this panel; for another group handleGroup returns false and the base
    // class gets the sender.
    if (!handleGroup<expandable3DCorrections>(*this, sender, 2, k3DButtons, &expandable3DCorrections::runButtonTable))
        expandablePanel::buttonPressed(sender);
}

// ---- white balance

bool expandableWB::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    setFormat(*this, "_tintText", "0.000;-0.000", "_tintSlider");
    // The kelvin is shown whole, so 5600.4 reads "5600", while the tint keeps three decimals. Both
    // fields take their limits from their sliders.
    setFormat(*this, "_kelvinText", "0;-0", "_kelvinSlider");
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetKelvin"), outlet<QAbstractButton>("_resetTint")});
    // The outlet is asked for as a ZV_NSSlider because the coloured track is that class's own;
    // without such a control the colouring is left out.
    if (auto* k = outlet<ZV_NSSlider>("_kelvinSlider")) k->initializeSliderCellWithStartingColor(Qt::blue, Qt::red, true);
    if (auto* t = outlet<ZV_NSSlider>("_tintSlider")) t->initializeSliderCellWithStartingColor(Qt::red, Qt::green, true);
    squeezeIfNeeded();
    applyLabelStyle({outlet<QLabel>("_keyframeTitle")});
    applyStyle(allStyle(), {outlet<QAbstractButton>("_resetAll"), outlet<QAbstractButton>("_restore")});
    applyStyle(keyframeStyle(), {outlet<QAbstractButton>("_keyframes")});
    viewController()->reload();
    return true;
}

void expandableWB::squeezeIfNeeded()
{
    squeezeSliderRows({rowOf(*this, "_kelvinSlider", "_kelvinText", "_kelvinStepper"),
                       rowOf(*this, "_tintSlider", "_tintText", "_tintStepper")});
}

void expandableWB::buttonPressed(QObject* sender)
{
    const int tag = buttonTag(sender);
    // This button needs the delegate and a cursor change rather than a content action, so it is
    // caught before the table lookup.
    if (tagGroup(tag) == 3 && tagIndex(tag) == 14) {
        // The white-point pick: the owner takes the next click in the player, and puts the
        // cursor back when it has it.
        if (delegate()) delegate()->buttonPressed(sender);
        window()->setCursor(Qt::CrossCursor);
        return;
    }
    // The panel carries two groups whose indices overlap, so the group must pick the table: index
    // 3 is resetRed in group 3 but resetExposure in group 4.
    if (tagGroup(tag) == 3) {
        runButtonTable(kWBButtons, tagIndex(tag));
    } else if (tagGroup(tag) == 4) {
        runButtonTable(kWBPrimaryButtons, tagIndex(tag));
    } else {
        expandablePanel::buttonPressed(sender);
    }
}

// ---- primaries

bool expandablePrimaries::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    // As with the tint, each field shows three decimals and is limited by the slider of its own
    // row.
    setFormat(*this, "_contrastText", "0.000;-0.000", "_contrastSlider");
    setFormat(*this, "_exposureText", "0.000;-0.000", "_exposureSlider");
    setFormat(*this, "_saturationText", "0.000;-0.000", "_saturationSlider");
    setFormat(*this, "_sharpnessText", "0.000;-0.000", "_sharpnessSlider");
    applyStyle(allStyle(), {outlet<QAbstractButton>("_resetAll"), outlet<QAbstractButton>("_restoreAll")});
    squeezeIfNeeded();
    applyLabelStyle({outlet<QLabel>("_keyframeTitle")});
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetContrast"), outlet<QAbstractButton>("_resetExposure"),
                              outlet<QAbstractButton>("_resetSaturation"), outlet<QAbstractButton>("_resetSharpness")});
    applyStyle(keyframeStyle(), {outlet<QAbstractButton>("_keyframes")});
    viewController()->reload();
    return true;
}

void expandablePrimaries::squeezeIfNeeded()
{
    squeezeSliderRows({rowOf(*this, "_contrastSlider", "_contrastText", "_contrastStepper"),
                       rowOf(*this, "_exposureSlider", "_exposureText", "_exposureStepper"),
                       rowOf(*this, "_saturationSlider", "_saturationText", "_saturationStepper"),
                       rowOf(*this, "_sharpnessSlider", "_sharpnessText", "_sharpnessStepper")});
}

void expandablePrimaries::buttonPressed(QObject* sender)
{
    // Group 4 is also used by the white-balance panel, but with the shorter table: index 5 runs
    // resetGain here and does nothing there.
    if (!handleGroup<expandablePrimaries>(*this, sender, 4, kPrimaryButtons, &expandablePrimaries::runButtonTable))
        expandablePanel::buttonPressed(sender);
}

// ---- panels of both eyes

double expandableBothEyesPanel::panelHeight()
{
    // Any eyeChoice other than 0 folds the panel to a height of 1. A missing value counts as 0 and
    // keeps the base height.
    if (contentInteger("eyeChoice").value_or(0) != 0) return 1.0;
    return expandablePanel::panelHeight();
}

// ---- framing

bool expandableFraming::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    setMatrixColor(outlet<QButtonGroup>("_frameFormat"), grey06());
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetZoom"), outlet<QAbstractButton>("_resetHorizontal")});
    applyStyle(resetMediumStyle(),
               {outlet<QAbstractButton>("_resetVertical"), outlet<QAbstractButton>("_resetRotation"),
                outlet<QAbstractButton>("_resetHorizontalZoom"), outlet<QAbstractButton>("_resetDynamicZoom"),
                outlet<QAbstractButton>("_resetVignetteStart"), outlet<QAbstractButton>("_resetVignetteEnd"),
                outlet<QAbstractButton>("_resetVignetteGain")});
    applyStyle(toggleStyle(11), {outlet<QAbstractButton>("_flipHorizontal"), outlet<QAbstractButton>("_flipVertical")});
    applyStyle(keyframeStyle(), {outlet<QAbstractButton>("_keyframes")});
    applyLabelStyle({outlet<QLabel>("_keyframeTitle"), outlet<QLabel>("_flipTitle")});
    // The steppers are measured in the font they have at this point, so a font change has to come
    // before this call.
    squeezeIfNeeded();
    viewController()->reload();
    return true;
}

void expandableFraming::squeezeIfNeeded()
{
    const std::vector<SliderRow> rows{rowOf(*this, "_horizontalSlider", nullptr, "_horizontalStepper"),
                                      rowOf(*this, "_verticalTextSlider", nullptr, "_verticalTextStepper"),
                                      rowOf(*this, "_zoomSlider", nullptr, "_zoomStepper"),
                                      rowOf(*this, "_rotationSlider", nullptr, "_rotationStepper"),
                                      rowOf(*this, "_horizontalZoomSlider", nullptr, "_horizontalZoomStepper"),
                                      rowOf(*this, "_dynamicZoomSlider", nullptr, "_dynamicZoomStepper")};
    // The rows have no value field: their steppers show the number, whole, in the face they have now.
    std::vector<SliderRow> all = rows;
    // The vignette rows join only the list for fitting; they are not in rows and so are not
    // narrowed below. The outlet names are put together from the base, as _vignetteStartSlider and
    // _vignetteStartStepper.
    for (const char* name : {"_vignetteStart", "_vignetteEnd", "_vignetteGain"}) {
        const std::string base(name);
        all.push_back(rowOf(*this, (base + "Slider").c_str(), nullptr, (base + "Stepper").c_str()));
    }
    // Fits nine steppers, then narrows only the first six rows. The fitting comes first so that
    // the narrowing sees the final stepper widths.
    fitSteppersToSliderRanges(all);
    squeezeSliderRows(rows);
}

void expandableFraming::buttonPressed(QObject* sender)
{
    // Index 5 is the first frame-format cell, which the matrix binding handles.
    if (!handleGroup<expandableFraming>(*this, sender, 7, kFramingButtons, &expandableFraming::runButtonTable))
        expandablePanel::buttonPressed(sender);
}

// ---- look

bool expandableLook::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    return initWithNib(nibName, overlay, applicationType, LookFileRef::looksFolder());
}

bool expandableLook::initWithNib(const QString& nibName, bool overlay, int applicationType,
                                 const std::filesystem::path& folder)
{
    // The list is built whole before the menu is filled: the no-look entry, then the files found,
    // then the sort. The menu's index serves as the list's index, so sorting after rebuildMenu
    // would pair names with the wrong looks.
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    setButtonColor(outlet<QAbstractButton>("_resetLook"), grey06());
    setButtonColor(outlet<QAbstractButton>("_enableLook"), grey06());
    // Starts from an empty list, so that a repeated set-up does not list the looks twice.
    lookFileReferences_.clear();
    lookFileReferences_.reserve(32);
    lookFileReferences_.push_back(LookFileRef::initNone());
    // A missing or unreadable folder lists only the no-look entry; unreadable entries and
    // looping links are passed over (directory links are not followed).
    std::error_code ec;
    namespace fs = std::filesystem;
    // The forms taking an error code do not throw. An error during the walk ends the loop, and the
    // looks found up to then stay in the list.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // The comparison minds case, so a file ending in .QBLOOK is passed over.
        if (path.extension() != ".qblook") continue;
        // Kept apart from ec: a file that fails to load is skipped, whereas an error in ec would
        // end the whole walk.
        std::error_code readError;
        auto look = LookFileRef::initFromPath(path, readError);
        if (!look) continue;
        // Tries modifier 1, then 2 and so on until the look no longer matches an entry. This has
        // to happen before the look is added, or it would be compared with itself.
        for (int modifier = 1; look->isInArray(lookFileReferences_); ++modifier) look->makeNameUnique(modifier);
        lookFileReferences_.push_back(std::move(*look));
    }
    // The sort is stable, so entries that compare equal keep the order they were added in, with
    // the no-look entry ahead of any file.
    std::stable_sort(lookFileReferences_.begin(), lookFileReferences_.end(),
                     [](const LookFileRef& a, const LookFileRef& b) { return a.lookNameCompare(b) < 0; });
    rebuildMenu();
    // Picks whichever entry the sort put first.
    selectLookAt(0);
    if (auto* reset = outlet<QAbstractButton>("_resetLook"))
        connect(reset, &QAbstractButton::clicked, this, [this] { sendToContent("look", Value(0), true); });
    if (auto* remove = outlet<QWidget>("_removeLook")) remove->hide();
    // Held in a member so that the subscription, whose handler uses this, lasts no longer than the
    // panel.
    lookImported_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(), kLookFileImportedNotification,
                                             nullptr, [this](const platform::Notification& n) {
                                                 // The cast is unchecked: whoever posts this
                                                 // notification must pass a LookFileRef. A null
                                                 // object is ignored.
                                                 if (n.object) lookFileAdded(*static_cast<const LookFileRef*>(n.object));
                                             });
    viewController()->reload();
    return true;
}

void expandableLook::rebuildMenu()
{
    auto* menu = outlet<QComboBox>("_lookMenu");
    if (!menu) return;
    // Clearing the menu and adding its first item both move the current index; blocking the
    // signals keeps listeners from taking that for a choice.
    const QSignalBlocker quiet(menu);
    menu->clear();
    // Adds one item per entry, in list order, which selectedLook depends on. The checksum goes in
    // as item data, the form in which PanelBinder::bindPopup searches for a value; a look without
    // a name gets an empty text.
    for (const auto& look : lookFileReferences_)
        menu->addItem(QString::fromStdString(look.displayName().value_or(std::string())), QVariant(qlonglong(look.CRC())));
}

std::optional<LookFileRef> expandableLook::selectedLook() const
{
    auto* menu = outlet<QComboBox>("_lookMenu");
    const int i = menu ? menu->currentIndex() : -1;
    // An index of -1, from an empty selection or a missing menu, gives nothing. Otherwise the
    // caller gets a copy, which stays valid when the list changes later.
    if (i < 0 || std::size_t(i) >= lookFileReferences_.size()) return std::nullopt;
    return lookFileReferences_[std::size_t(i)];
}

void expandableLook::selectLookAt(int index)
{
    if (auto* menu = outlet<QComboBox>("_lookMenu")) {
        // A selection made by code sends no index change to listeners.
        const QSignalBlocker quiet(menu);
        menu->setCurrentIndex(index);
    }
}

void expandableLook::lookFileAdded(const LookFileRef& look)
{
    auto* menu = outlet<QComboBox>("_lookMenu");
    // Read before rebuildMenu, which clears the menu and with it the selection.
    const int selected = menu ? menu->currentIndex() : 0;
    // Appended rather than sorted in, so the older entries keep their indices: if item 2 of 5 was
    // selected, index 2 is still the same look among 6.
    lookFileReferences_.push_back(look);
    rebuildMenu();
    selectLookAt(selected);
}

// ---- workspace

bool expandableWorkspace::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    // The outlet is spelled with a small t here and in squeezeIfNeeded; both must match the name
    // in the form.
    setFormat(*this, "_satCliptext", "0.000;-0.000", "_satClipSlider");
    for (const char* l : {"_encodeLabel", "_decodeLabel", "_decodeAsLabel", "_primaries", "_redLabel", "_greenLabel",
                          "_blueLabel", "_baseMatrixLabel"})
        setLabelColor(outlet<QLabel>(l), grey06());
    setMatrixColor(outlet<QButtonGroup>("_primarySelection"), grey06());
    setButtonColor(outlet<QAbstractButton>("_satClipPoint"), grey06());
    const NumberFormatter matrixFormat(QStringLiteral("0.000;-0.000"));
    matrixFields_.clear();
    // The cells are numbered along rows of four, so index 5 is row 1, column 1. Diagonal cells
    // start as "1.000" and the rest as "0.000".
    for (int i = 0; i < 12; ++i) {
        auto* field = outlet<QLineEdit>(QStringLiteral("_mat%1").arg(i).toLatin1().constData());
        // A field the form lacks is stored as null, which keeps position i equal to cell i; users
        // of matrixFields have to check for it.
        matrixFields_.push_back(field);
        // The identity on the diagonal of the 3 × 4 matrix.
        if (field) field->setText(matrixFormat.format(i == 0 || i == 5 || i == 10 ? 1.0 : 0.0));
    }
    squeezeIfNeeded();
    viewController()->reload();
    return true;
}

void expandableWorkspace::squeezeIfNeeded()
{
    squeezeSliderRows({rowOf(*this, "_satClipSlider", "_satCliptext", "_satClipStepper")});
}

double expandableWorkspace::panelHeight()
{
    const auto eye = contentInteger("eyeChoice");
    // Unlike the both-eyes panels, a missing eyeChoice folds this panel too; only an explicit 0
    // gives it the full height.
    if (!eye || *eye != 0) return 1.0;
    return expandablePanel::panelHeight();
}

// ---- eye choice

bool threeDControl::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    // Only a colour is added to the base set-up, with no slider rows to narrow.
    setMatrixColor(outlet<QButtonGroup>("_eyeChoiceMatrix"), calibratedWhite(0.6, 1.0));
    return true;
}

}  // namespace qb::panels
