/*
 * Builds a dialog of named check boxes and turns their ticks into a filter for a copied settings
 * set. The constructor creates each box under a text key, and everything later finds it again by
 * that key, so the widgets themselves are the shared state. Clicks in the eye group cascade
 * between a master box, three eye boxes and the settings below them. When the owner asks for a
 * result, the ticks are gathered into a PasteFilterChoices and handed, with the copied set, to the
 * library's filter; clipboard bytes are decoded first.
 */
#include "app/corrections/dialogs/specialCutPasteFilter.h"

#include "app/corrections/dialogs/DialogHooks.h"
#include "libs/common/ValuePlist.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::corrections {

namespace {

// The boxes greyed out while no eye is chosen. "eyeView" and the three eye boxes are left out on
// purpose: they must stay clickable, since ticking one of them is what enables these again.
constexpr const char* kEyeSettings[] = {"orientation", "flips",        "zoom",     "horizontal", "vertical",
                                        "floatingWindows", "whiteBalance", "primaries", "exposure", "contrast",
                                        "saturation",  "lift",         "gamma",    "gain"};

const char* titleOf(std::string_view name)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"workspaceCurves", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Workspace curves")},
        {"look", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Look")},
        {"debayer", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Debayer")},
        {"framing", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Framing")},
        {"localOverlays", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Overlays")},
        {"eyeView", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Eye settings")},
        {"bothEyes", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Both eyes")},
        {"leftDelta", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Left eye")},
        {"rightDelta", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Right eye")},
        {"orientation", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Orientation")},
        {"flips", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Flips")},
        {"zoom", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Zoom")},
        {"horizontal", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Horizontal")},
        {"vertical", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Vertical")},
        {"floatingWindows", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Floating windows")},
        {"whiteBalance", QT_TRANSLATE_NOOP("specialCutPasteFilter", "White balance")},
        {"primaries", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Primaries")},
        {"exposure", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Exposure")},
        {"contrast", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Contrast")},
        {"saturation", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Saturation")},
        {"lift", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Lift")},
        {"gamma", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Gamma")},
        {"gain", QT_TRANSLATE_NOOP("specialCutPasteFilter", "Gain")}};
    // The key is a string_view, so this compares text, not pointers. A key missing from the table
    // gives a box without a title, so a new box needs a row here too.
    for (const auto& [key, title] : titles)
        if (name == key) return title;
    return "";
}

}  // namespace

specialCutPasteFilter::specialCutPasteFilter(const QString& function, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("%1 Filter").arg(function));
    auto make = [](const char* name, QWidget* owner) {
        auto* b = new QCheckBox(tr(titleOf(name)), owner);
        // The object name is the key box() searches for; it must match the spelling in kBoxes,
        // kEyeSettings and choices().
        b->setObjectName(name);
        b->setChecked(true);
        return b;
    };

    auto* groups = new QGroupBox(tr("Clip settings"), this);
    auto* groupLayout = new QVBoxLayout(groups);
    for (const char* name : {"workspaceCurves", "look", "debayer", "framing", "localOverlays"})
        groupLayout->addWidget(make(name, groups));

    auto* eyes = new QGroupBox(this);
    auto* eyeLayout = new QGridLayout(eyes);
    eyeLayout->addWidget(make("eyeView", eyes), 0, 0, 1, 3);
    int column = 0;
    for (const char* name : {"bothEyes", "leftDelta", "rightDelta"}) eyeLayout->addWidget(make(name, eyes), 1, column++);
    // Orientation and primaries head their columns; the boxes they switch sit below them.
    int row = 2;
    // White balance shares this column but is not among the boxes that "orientation" switches.
    for (const char* name : {"orientation", "flips", "zoom", "horizontal", "vertical", "floatingWindows", "whiteBalance"})
        eyeLayout->addWidget(make(name, eyes), row++, 0);
    // Back to row 2 so that both columns start level: seven boxes each, filling rows 2 to 8.
    row = 2;
    for (const char* name : {"primaries", "exposure", "contrast", "saturation", "lift", "gamma", "gain"})
        eyeLayout->addWidget(make(name, eyes), row++, 1);

    auto* setAll = new QPushButton(tr("Select All"), this);
    auto* resetAll = new QPushButton(tr("Select None"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    action_ = new QPushButton(function, this);
    action_->setObjectName("action");
    action_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setAll);
    buttons->addWidget(resetAll);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);

    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    // Top alignment keeps this shorter group from being stretched to the height of the eye grid.
    columns->addWidget(groups, 0, Qt::AlignTop);
    columns->addWidget(eyes);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // The wiring has to follow the creation of the boxes, because box() can only find those that
    // already exist.
    connect(setAll, &QPushButton::clicked, this, &specialCutPasteFilter::setAllPressed);
    connect(resetAll, &QPushButton::clicked, this, &specialCutPasteFilter::resetAllPressed);
    // Neither button closes the dialog here; the signal passes the filter itself, so the receiver
    // can read the choices and decide what happens to the window.
    connect(action_, &QPushButton::clicked, this, [this] { emit specialActionPressed(this); });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit specialCancelPressed(this); });
    // Only the user's clicks cascade; boxes set by these handlers do not call them again.
    connect(box("orientation"), &QCheckBox::clicked, this, [this](bool state) {
        set({"flips", "zoom", "horizontal", "vertical", "floatingWindows"}, state);
    });
    connect(box("primaries"), &QCheckBox::clicked, this, [this](bool state) {
        set({"exposure", "contrast", "saturation", "lift", "gamma", "gain"}, state);
    });
    connect(box("eyeView"), &QCheckBox::clicked, this, [this](bool state) {
        set({"bothEyes", "leftDelta", "rightDelta"}, state);
        // Greying leaves the ticks of the settings as they were, so they reappear unchanged when
        // the group is enabled again.
        eyeSettingsSetEnable(state);
    });
    // Capturing the pointer by value is enough: it points to a string literal, which outlives the
    // loop.
    for (const char* name : {"bothEyes", "leftDelta", "rightDelta"})
        connect(box(name), &QCheckBox::clicked, this, [this, name] { eyeBoxChanged(name); });
}

// Searches all descendants, as the boxes belong to the group boxes and not directly to the dialog.
// An unknown name gives null, which on() and set() dereference unchecked, so they must be given
// names of existing boxes.
QCheckBox* specialCutPasteFilter::box(const std::string& name) const
{
    return findChild<QCheckBox*>(QString::fromStdString(name));
}

bool specialCutPasteFilter::on(const char* name) const { return box(name)->isChecked(); }

void specialCutPasteFilter::set(std::initializer_list<const char*> names, bool state)
{
    for (const char* name : names) box(name)->setChecked(state);
}

// setChecked() does not emit clicked(), so no cascade runs and the order of kBoxes has no effect
// on the result.
void specialCutPasteFilter::setAllPressed()
{
    for (const char* name : kBoxes) box(name)->setChecked(true);
}

void specialCutPasteFilter::resetAllPressed()
{
    for (const char* name : kBoxes) box(name)->setChecked(false);
}

void specialCutPasteFilter::eyeSettingsSetEnable(bool enable)
{
    for (const char* name : kEyeSettings) box(name)->setEnabled(enable);
}

// Keeps the master box in step with the three eye boxes: on as soon as one is ticked, off when the
// last is cleared. With "leftDelta" and "rightDelta" on, clearing the left changes nothing else;
// clearing the right as well turns "eyeView" off and greys the settings.
void specialCutPasteFilter::eyeBoxChanged(const char* changed)
{
    if (on(changed)) {
        eyeSettingsSetEnable(true);
        // Were this to count as a click, the "eyeView" handler would tick all three eyes, not just
        // the one the user chose.
        box("eyeView")->setChecked(true);
        return;
    }
    if (!on("bothEyes") && !on("leftDelta") && !on("rightDelta")) {
        box("eyeView")->setChecked(false);
        eyeSettingsSetEnable(false);
    }
}

// Reads ticks only, not whether a box is enabled: a greyed "exposure" that is still ticked is
// reported as true beside an eyeView of false.
PasteFilterChoices specialCutPasteFilter::choices() const
{
    PasteFilterChoices c;
    c.workspaceCurves = on("workspaceCurves");
    c.look = on("look");
    c.debayer = on("debayer");
    c.framing = on("framing");
    c.localOverlays = on("localOverlays");
    c.eyeView = on("eyeView");
    c.bothEyes = on("bothEyes");
    c.leftDelta = on("leftDelta");
    c.rightDelta = on("rightDelta");
    c.orientation = on("orientation");
    c.flips = on("flips");
    c.zoom = on("zoom");
    c.horizontal = on("horizontal");
    c.vertical = on("vertical");
    c.floatingWindows = on("floatingWindows");
    c.whiteBalance = on("whiteBalance");
    c.primaries = on("primaries");
    c.exposure = on("exposure");
    c.contrast = on("contrast");
    c.saturation = on("saturation");
    c.lift = on("lift");
    c.gamma = on("gamma");
    c.gain = on("gain");
    return c;
}

EyeMetadataSet specialCutPasteFilter::filterMetadata(const EyeMetadataSet& copied) const
{
    // The qualified name is needed: inside the class, filterMetadata alone means this method and
    // hides the free function.
    return qb::corrections::filterMetadata(choices(), copied);
}

std::optional<EyeMetadataSet> specialCutPasteFilter::filterPasted(std::span<const std::uint8_t> copiedSet,
                                                                  std::string& error)
{
    const auto value = valueFromPlist(copiedSet);
    // Bytes that are no property list and a list that is no metadata set both end as an empty
    // optional, and so share one message. On success `error` is left untouched.
    const auto set = value ? EyeMetadataSet::fromValue(*value) : std::nullopt;
    if (!set) {
        error = "The copied clip settings cannot be pasted: they are not clip settings.";
        dialogHooks().tellUser(this, QString::fromStdString(error));
        return std::nullopt;
    }
    return filterMetadata(*set);
}

}  // namespace qb::corrections
