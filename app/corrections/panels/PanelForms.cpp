/*
 * Describes the built-in correction forms as data and turns a description into a working panel. A
 * table maps each form's name to its title, its layout and the pairs of control name and key it
 * binds; builtInForm() looks a name up and returns a builder for it. The builder lays out the
 * widgets first, because the later steps look them up by name, then hands the pairs to the panel's
 * binder, which moves values between controls and content from then on. Forms with keyframes get a
 * further pass that ties their controls to the keyframe flags.
 */
#include "PanelForms.h"

#include "ui_StudioFramingExpandable.h"
#include "ui_StudioNleFontExpandableFraming.h"
#include "ui_StudioPrimariesExpandable.h"
#include "ui_StudioVideoExpandable.h"
#include "ui_StudioWBExpandable.h"
#include "ui_audioExpandable.h"
#include "ui_debayerExpandable.h"
#include "ui_lookExpandable.h"
#include "ui_studio3DExpandable.h"
#include "ui_templateRestrictionExpandable.h"
#include "ui_threeDControlExpandable.h"
#include "ui_workspaceExpandable.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QVariant>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::panels {

namespace {

// Names of dynamic properties set on the widgets. Qt answers an unknown property with an invalid
// QVariant and no error, so a name that differs from the form's goes unnoticed and the default
// applies.
constexpr const char* kScaleProperty = "qbScale";
constexpr const char* kTagProperty = "qbTag";

// A slider row: slider, value field (may be absent) and stepper, bound to one key.
struct RowBinding {
    // Required: build() fails when the form has no slider of this name.
    const char* slider;
    // Null for a row without a field. A name that is given must be found, or build() fails.
    const char* text;
    const char* stepper;
    const char* key;
    // Handed to the slider alone; the field and the stepper are bound without it and work in the
    // key's own units.
    const char* transformer = nullptr;  // the slider's range is in transformed units
    // The part after the semicolon is for negative numbers. Rows that need other precision give
    // their own pattern.
    const char* format = "0.000;-0.000";
};

// One control bound to one key. Check boxes and matrices ignore the offset.
struct NamedKey {
    const char* name;
    const char* key;
    int offset = 0;  // popups: the value of an item without data is its index plus this
};

// The flags of a keyframe group (named by the suffix the clip state gives them) that drive the
// form's keyframe buttons and, away from a keyframe, hold its value rows still.
struct KeyframeGroup {
    std::string suffix;                      // "WB": canAddKeyframeWB, havePreviousKeyframeWB, ...
    std::string have;                        // the group has keyframes ("Use" and Clear)
    std::vector<const char*> resetButtons;   // the rows' own resets, held with the rows
};

// All that build() needs to know of one form. The lists are filled by position in the table below,
// so a new member belongs at the end, with a default, or the existing entries shift.
struct FormDescription {
    const char* title;
    // Null when the section has no key to switch it on and off; its button then just carries the
    // title.
    const char* enableKey;
    // A plain function pointer, so that forms with unrelated Ui classes fit in one table;
    // setupWith() supplies it.
    void (*setup)(QWidget* box);
    std::vector<RowBinding> rows;
    std::vector<NamedKey> checks;  // check boxes and toggle buttons
    std::vector<NamedKey> matrices;
    std::vector<NamedKey> popups;
    // Defaults to none, which lets forms without keyframes leave it out.
    std::optional<KeyframeGroup> keyframes = std::nullopt;
};

// While the group has keyframes its values are those the keyframes give at the play head: a row
// can be changed only on a keyframe (the change goes into it), and says so when it cannot.
void bindKeyframeGroup(expandablePanel& p, const FormDescription& form)
{
    // Not checked here: the caller must have seen that the form has a group.
    const KeyframeGroup& g = *form.keyframes;
    auto* binder = p.viewController();
    binder->bindEnabled(p.outlet<QWidget>("_previousKeyframe"), "havePreviousKeyframe" + g.suffix);
    binder->bindEnabled(p.outlet<QWidget>("_addKeyframe"), "canAddKeyframe" + g.suffix);
    binder->bindEnabled(p.outlet<QWidget>("_removeKeyframe"), "canRemoveKeyframe" + g.suffix);
    binder->bindEnabled(p.outlet<QWidget>("_nextKeyframe"), "haveNextKeyframe" + g.suffix);
    // The group carries this key whole because the suffix sits in its middle: Primary gives
    // havePrimaryKeyframes.
    binder->bindEnabled(p.outlet<QWidget>("_resetKeyframes"), g.have);
    // The form tables bind this same control's check to the same key, so it can be used just while
    // it is checked: the user can switch it off here but not on.
    binder->bindEnabled(p.outlet<QWidget>("_keyframes"), g.have);
    const QString between = QCoreApplication::translate(
        "expandablePanel", "Between keyframes the value follows them. Move to a keyframe, or add one here with +, "
                           "to change it.");
    // Collects the controls to hold still. Framing has nine rows without fields, so up to 18 row
    // controls and nine resets, 27 in all; names that are null or not found are skipped.
    std::vector<QWidget*> held;
    for (const auto& r : form.rows)
        for (const char* name : {r.slider, r.text, r.stepper})
            if (QWidget* w = name ? p.outlet<QWidget>(name) : nullptr) held.push_back(w);
    for (const char* name : g.resetButtons)
        if (QWidget* w = p.outlet<QWidget>(name)) held.push_back(w);
    for (QWidget* w : held) {
        // One flag holds the whole group, for example canChangeWB for the kelvin and tint rows and
        // their resets.
        binder->bindEnabled(w, "canChange" + g.suffix);
        // Shown on the greyed control, where the person tries to change it.
        w->setToolTip(between);
    }
    // A clip without frame numbers cannot carry keyframes: its keyframe controls are not shown.
    for (const char* name : {"_keyframeTitle", "_previousKeyframe", "_addKeyframe", "_removeKeyframe", "_nextKeyframe",
                             "_resetKeyframes", "_keyframes"})
        binder->bindHidden(p.outlet<QWidget>(name), "hidekeyframes");
}

// The Ui object may go at the end of the call: it merely holds pointers, while the widgets it made
// belong to the box and stay. They are found again by name.
template <class Ui>
void setupWith(QWidget* box)
{
    Ui ui;
    ui.setupUi(box);
}

// Fills the panel's box and binds it. The order matters: layout, then matrix ids and button
// signals, then the bindings, and the keyframe pass last. It returns false when there is no box,
// or when a row's slider or named field is missing.
bool build(expandablePanel& p, const FormDescription& form)
{
    QFrame* box = p.panel();
    if (!box) return false;
    // The context must be the one the table marks its titles with, or the translation is not
    // found.
    p.sectionEnableButton()->setText(QCoreApplication::translate("expandablePanel", form.title));
    auto* binder = p.viewController();
    // This button belongs to the panel and not to the form's layout, so it can be bound before the
    // layout exists.
    if (form.enableKey) binder->bindCheck(p.sectionEnableButton(), form.enableKey);
    form.setup(box);

    // A matrix cell's id is its tag, the value its key takes.
    for (auto* group : box->findChildren<QButtonGroup*>()) {
        // Replaces the automatic ids, which Qt makes negative. The binder reads and writes ids as
        // values, so this has to come before the matrices are bound.
        for (auto* cell : group->buttons()) group->setId(cell, buttonTag(cell));
    }
    // Buttons with a tag report their presses to the panel. Radio buttons are left out, as their
    // tag is a value that reaches the content through the matrix binding.
    for (auto* button : box->findChildren<QAbstractButton*>()) {
        if (!button->property(kTagProperty).isValid() || qobject_cast<QRadioButton*>(button)) continue;
        // The clicked signal comes from the user's press and not from setChecked(), so a reload of
        // the controls does not set off actions. The panel as context ends the connection with the
        // panel.
        QObject::connect(button, &QAbstractButton::clicked, &p, [panel = &p, button] { panel->buttonPressed(button); });
    }
    for (const auto& r : form.rows) {
        auto* slider = p.outlet<QAbstractSlider>(r.slider);
        if (!slider) return false;
        // The scale is passed each time, so bindSlider's default of 1000 does not apply here. With
        // a scale of 100, a value of 0.25 puts the slider at 25.
        binder->bindSlider(slider, r.key, r.transformer, sliderScale(slider));
        if (r.text) {
            auto* text = p.outlet<QLineEdit>(r.text);
            if (!text) return false;
            // The panel and the binder share this one formatter, so whatever the panel changes on
            // it also governs how the binder shows and reads the field.
            auto formatter = std::make_shared<NumberFormatter>(QString::fromLatin1(r.format));
            p.setFormatterOf(text, formatter);
            binder->bindField(text, r.key, formatter);
        }
        binder->bindStepper(p.outlet<QDoubleSpinBox>(r.stepper), r.key);
    }
    for (const auto& c : form.checks) binder->bindCheck(p.outlet<QAbstractButton>(c.name), c.key);
    for (const auto& m : form.matrices) binder->bindMatrix(p.outlet<QButtonGroup>(m.name), m.key);
    for (const auto& c : form.popups) binder->bindPopup(p.outlet<QComboBox>(c.name), c.key, c.offset);
    // Runs after the rows are bound and looks up the same controls again, this time to bind
    // whether they can be used.
    if (form.keyframes) bindKeyframeGroup(p, form);
    // Only the width is set; the height stays as it is.
    p.resize(kFormWidth, p.height());
    return true;
}

// Built on the first call and constant from then on. The builders keep pointers to its entries, so
// it must not be changed or rebuilt later.
const std::map<QString, FormDescription>& forms()
{
    static const std::map<QString, FormDescription> table = [] {
        std::map<QString, FormDescription> t;
        // Held in a variable because two form names share it; each gets its own copy in the table.
        const FormDescription threeD{
            QT_TRANSLATE_NOOP("expandablePanel", "3D"),
            "enable3DCorrection",
            setupWith<Ui::studio3DExpandable>,
            {{"_horizontalSlider", "_horizontalText", "_horizontalStepper", "horizontal3D", nullptr, "0.0000;-0.0000"},
             {"_verticalSlider", "_verticalText", "_verticalStepper", "vertical3D", nullptr, "0.0000;-0.0000"},
             {"_skewSlider", "_skewText", "_skewStepper", "rotation3D", nullptr, "0.0000;-0.0000"}},
            {{"_horizontalFlip", "flipHorizontal"},
             {"_verticalFlip", "flipVertical"},
             {"_editSwapEyes", "swapEyes"},
             {"_keyframes", "have3DKeyframes"}},
            {},
            {},
            KeyframeGroup{"3D", "have3DKeyframes", {"_resetHorizontal", "_resetVertical", "_resetSkew"}}};
        t.emplace(QStringLiteral("studio3DExpandable"), threeD);
        t.emplace(QStringLiteral("threeDCorrectionExpandable"), threeD);
        // Kelvin is shown without decimals, while tint gives no pattern and so takes the default
        // of three.
        t.emplace(QStringLiteral("StudioWBExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "White Balance"),
                           "enableWB",
                           setupWith<Ui::StudioWBExpandable>,
                           {{"_kelvinSlider", "_kelvinText", "_kelvinStepper", "kelvin", nullptr, "0;-0"},
                            {"_tintSlider", "_tintText", "_tintStepper", "tint"}},
                           {{"_keyframes", "haveWBKeyframes"}},
                           {},
                           {},
                           KeyframeGroup{"WB", "haveWBKeyframes", {"_resetKelvin", "_resetTint"}}});
        // The names differ within this form: the enabling key says Primaries, but the keyframe
        // flags end in Primary, as in canChangePrimary. The suffix has to follow the flags.
        t.emplace(QStringLiteral("StudioPrimariesExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Primaries"),
                           "enablePrimaries",
                           setupWith<Ui::StudioPrimariesExpandable>,
                           {{"_contrastSlider", "_contrastText", "_contrastStepper", "contrast"},
                            {"_exposureSlider", "_exposureText", "_exposureStepper", "exposure"},
                            {"_saturationSlider", "_saturationText", "_saturationStepper", "saturation"},
                            {"_sharpnessSlider", "_sharpnessText", "_sharpnessStepper", "sharpness"}},
                           {{"_keyframes", "havePrimaryKeyframes"}},
                           {},
                           {},
                           KeyframeGroup{"Primary", "havePrimaryKeyframes",
                                         {"_resetContrast", "_resetExposure", "_resetSaturation", "_resetSharpness"}}});
        // These rows have no text field, so the value shows in the slider and the stepper. Outlet
        // names do not always match their keys: the _vignetteEnd controls drive vignetteWidth, and
        // the _verticalText controls drive vertical.
        t.emplace(QStringLiteral("StudioFramingExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Framing"),
                           "enableFraming",
                           setupWith<Ui::StudioFramingExpandable>,
                           {{"_horizontalSlider", nullptr, "_horizontalStepper", "horizontal"},
                            {"_verticalTextSlider", nullptr, "_verticalTextStepper", "vertical"},
                            {"_zoomSlider", nullptr, "_zoomStepper", "zoom"},
                            {"_rotationSlider", nullptr, "_rotationStepper", "rotation"},
                            {"_horizontalZoomSlider", nullptr, "_horizontalZoomStepper", "horizontalZoom"},
                            {"_dynamicZoomSlider", nullptr, "_dynamicZoomStepper", "dynamicZoom"},
                            {"_vignetteStartSlider", nullptr, "_vignetteStartStepper", "vignetteStart"},
                            {"_vignetteEndSlider", nullptr, "_vignetteEndStepper", "vignetteWidth"},
                            {"_vignetteGainSlider", nullptr, "_vignetteGainStepper", "vignetteGain"}},
                           {{"_flipHorizontal", "flipHorizontal"},
                            {"_flipVertical", "flipVertical"},
                            {"_keyframes", "haveFramingKeyframes"}},
                           {{"_frameFormat", "frameFormat"}},
                           {},
                           KeyframeGroup{"Framing", "haveFramingKeyframes",
                                         {"_resetHorizontal", "_resetVertical", "_resetZoom", "_resetRotation",
                                          "_resetHorizontalZoom", "_resetDynamicZoom", "_resetVignetteStart",
                                          "_resetVignetteEnd", "_resetVignetteGain"}}});
        // The key enableLook is bound twice, to the section's button and to a check box inside the
        // form, so a change made with one shows on the other through the content.
        t.emplace(QStringLiteral("lookExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Look"),
                           "enableLook",
                           setupWith<Ui::lookExpandable>,
                           {},
                           {{"_enableLook", "enableLook"}},
                           {},
                           {{"_lookMenu", "look"}}});
        // An item's index is added to the offset when it has no data: with the first tag at 6144,
        // the item at index 2 writes 6146.
        t.emplace(QStringLiteral("debayerExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Debayer"),
                           nullptr,
                           setupWith<Ui::debayerExpandable>,
                           {},
                           {},
                           {},
                           // The items stand for the tags 6144 and on, which the clip state answers.
                           {{"_debayerAlgorithm", "debayerAlgorithm", makeTag(6, 0)}}});
        // The outlet _satCliptext is spelt with a small t, unlike its neighbours. The lookup goes
        // by this spelling, and a field that is named but not found fails the build.
        t.emplace(QStringLiteral("workspaceExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Workspace"),
                           nullptr,
                           setupWith<Ui::workspaceExpandable>,
                           {{"_satClipSlider", "_satCliptext", "_satClipStepper", "saturationClip"}},
                           {},
                           {{"_primarySelection", "baseMatrix"}},
                           {}});
        // Has no rows at all: the tag of the checked button is the value of eyeChoice.
        t.emplace(QStringLiteral("threeDControlExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Eyes"),
                           nullptr,
                           setupWith<Ui::threeDControlExpandable>,
                           {},
                           {},
                           {{"_eyeChoiceMatrix", "eyeChoice"}},
                           {}});
        // The fades and the speed are keys in VideoContent's own table, whereas
        // _reverseUnsignedSpeed is not among them and goes to the fallback that a codec clip's
        // content sets.
        t.emplace(QStringLiteral("StudioVideoExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Video"),
                           nullptr,
                           setupWith<Ui::StudioVideoExpandable>,
                           {{"_fadeInSlider", "_fadeInText", "_fadeInStepper", "_opacityFadeInDurationSeconds", nullptr,
                             "0.00;-0.00"},
                            {"_fadeOutSlider", "_fadeOutText", "_fadeOutStepper", "_opacityFadeOutDurationSeconds",
                             nullptr, "0.00;-0.00"},
                            // Signed decibels of the factor: 0.0001 at -20, 1 at 20, 100 at 40.
                            {"_viodepSpeedMultiplierSlider", "_videoSpeedMultiplierText", "_videoSpeedMultiplierStepper",
                             "_speedMultiplier", "bidirectionaLog10Transformer", "0%;-0%"}},
                           {{"_reverseButton", "_reverseUnsignedSpeed"}},
                           {},
                           {}});
        // These are the three keys that addFadesAndGain() registers, so the form suits the content
        // of an audio item as well as that of a video.
        t.emplace(QStringLiteral("audioExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Audio"),
                           nullptr,
                           setupWith<Ui::audioExpandable>,
                           {{"_fadeInSlider", "_fadeInText", "_fadeInStepper", "_gainFadeInDurationSeconds", nullptr,
                             "0.00;-0.00"},
                            {"_fadeOutSlider", "_fadeOutText", "_fadeOutStepper", "_gainFadeOutDurationSeconds", nullptr,
                             "0.00;-0.00"},
                            // The gain in decibels.
                            {"_audioGainSlider", "_audioGainText", "_audioGainStepper", "_normalizedMasterGain",
                             "dbValueTransformer", "0.0;-0.0"}},
                           {},
                           {},
                           {}});
        // Nothing to bind: build() just sets the title and lays the form out.
        t.emplace(QStringLiteral("templateRestrictionExpandable"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Template"), nullptr,
                           setupWith<Ui::templateRestrictionExpandable>, {}, {}, {}, {}});
        // The title's row resets carry no tag: the title panel handles them itself.
        t.emplace(QStringLiteral("StudioNleFontExpandableFraming"),
                  FormDescription{QT_TRANSLATE_NOOP("expandablePanel", "Title"),
                           nullptr,
                           setupWith<Ui::StudioNleFontExpandableFraming>,
                           {{"_opacitySliderOutlet", "_opacityEditboxOutlet", "_opacityStepperOutlet", "_opacity", nullptr,
                             "0.00;-0.00"},
                            {"_opacityFadeInSliderOutlet", "_opacityFadeInEditboxOutlet", "_opacityFadeInStepperOutlet",
                             "_opacityFadeInDurationSeconds", nullptr, "0.00;-0.00"},
                            {"_opacityFadeOutSliderOutlet", "_opacityFadeOutEditboxOutlet", "_opacityFadeOutStepperOutlet",
                             "_opacityFadeOutDurationSeconds", nullptr, "0.00;-0.00"},
                            {"_kerningPixelsSliderOutlet", "_kerningPixelsEditboxOutlet", "_kerningStepperOutlet",
                             "_kerningInPixels", nullptr, "0.00;-0.00"},
                            {"_baselineOffsetSliderOutlet", "_baselineEditboxOutlet", "_baselineStepperOutlet",
                             "_baselineOffset", nullptr, "0.00;-0.00"},
                            {"_parallaxPixelsSliderOutlet", "_parallaxEditboxOutlet", "_parallaxStepperOutlet", "_parallax",
                             nullptr, "0.00;-0.00"},
                            {"_oulineSliderOutlet", "_outlineTextFieldOutlet", "_outlineStepperOutlet",
                             "_pixelWidthOutline", nullptr, "0.00;-0.00"}},
                           {{"_useBackplateOpacityOutlet", "_renderExplicitColorBackplate"}},
                           {},
                           {}});
        return t;
    }();
    return table;
}

}  // namespace

// The result is always above zero, so it can be divided by. A null slider, a missing property,
// text that is no number, 0 and negative numbers all give 1.
double sliderScale(const QAbstractSlider* slider)
{
    const QVariant v = slider ? slider->property(kScaleProperty) : QVariant();
    return v.isValid() && v.toDouble() > 0 ? v.toDouble() : 1.0;
}

// An unknown name gives an empty function, which the caller must test for before calling, since
// calling it throws.
expandablePanel::FormBuilder builtInForm(const QString& nibName)
{
    const auto it = forms().find(nibName);
    if (it == forms().end()) return {};
    // Points into the static table, whose entries do not move, so the builder can be copied and
    // kept without copying the description.
    const FormDescription* form = &it->second;
    return [form](expandablePanel& p) { return build(p, *form); };
}

}  // namespace qb::panels
