#include "PanelForms.h"

#include "app/utilities/ZV_NSSlider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>

namespace qb::panels {

namespace {

constexpr const char* kScaleProperty = "qbScale";
constexpr int kLineHeight = 22;
constexpr int kRowRight = 296;  // the steppers' right edge in a box of kFormWidth

}  // namespace

double sliderScale(const QAbstractSlider* slider)
{
    const QVariant v = slider ? slider->property(kScaleProperty) : QVariant();
    return v.isValid() && v.toDouble() > 0 ? v.toDouble() : 1.0;
}

PanelForm::PanelForm(expandablePanel& panel, const QString& title, const char* enableKey) : panel_(panel)
{
    panel_.sectionEnableButton()->setText(title);
    if (enableKey) panel_.viewController()->bindCheck(panel_.sectionEnableButton(), enableKey);
}

QWidget* PanelForm::box() const { return panel_.panel(); }

template <class T>
T* PanelForm::place(T* widget, const char* name, int width, int height)
{
    if (name) widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x_, y_, width, height);
    x_ += width + 2;
    lineUsed_ = true;
    return widget;
}

void PanelForm::newLine()
{
    if (!lineUsed_) return;
    x_ = 6;
    y_ += kLineHeight + extraHeight_;
    lineUsed_ = false;
    extraHeight_ = 0;
}

QWidget* PanelForm::widget(QWidget* w, const char* name, int width, int height)
{
    w->setParent(box());
    place(w, name, width, height);
    extraHeight_ = std::max(extraHeight_, height - 20);
    return w;
}

void PanelForm::row(const RowSpec& s)
{
    newLine();
    auto* binder = panel_.viewController();
    // Reset, title, slider, field, stepper; the stepper ends at kRowRight.
    if (s.reset) {
        auto* reset = button(s.reset, QStringLiteral("\u21BA"), s.resetTag, 16);
        reset->setToolTip(QObject::tr("Reset"));
    } else {
        x_ += 18;
    }
    auto* title = label(nullptr, QString::fromUtf8(s.title), 62);
    title->setToolTip(title->text());
    const int sliderWidth = kRowRight - x_ - 16 - 4 - (s.text ? 48 : 0);
    QSlider* slider = s.gradientSlider ? new qb::ZV_NSSlider(box()) : new QSlider(box());
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(int(std::lround(s.minimum * s.scale)), int(std::lround(s.maximum * s.scale)));
    slider->setProperty(kScaleProperty, s.scale);
    place(slider, s.slider, sliderWidth, 18);
    x_ += 2;
    binder->bindSlider(slider, s.key, s.transformer, s.scale);
    if (s.text) {
        auto* text = field(s.text, 46);
        auto formatter = std::make_shared<NumberFormatter>(QString::fromLatin1(s.format));
        panel_.setFormatterOf(text, formatter);
        binder->bindField(text, s.key, formatter);
    }
    auto* stepper = new FLStepper(box());
    place(stepper, s.stepper, 16);
    stepper->setRange(-1e9, 1e9);
    binder->bindStepper(stepper, s.key);
}

QLabel* PanelForm::label(const char* name, const QString& text, int width)
{
    return place(new QLabel(text, box()), name, width);
}

QPushButton* PanelForm::button(const char* name, const QString& title, int tag, int width)
{
    auto* b = place(new QPushButton(title, box()), name, width);
    b->setFlat(true);
    if (tag) {
        setButtonTag(b, tag);
        QObject::connect(b, &QPushButton::clicked, &panel_, [p = &panel_, b] { p->buttonPressed(b); });
    }
    return b;
}

QCheckBox* PanelForm::check(const char* name, const QString& title, const char* key, int width)
{
    auto* c = place(new QCheckBox(title, box()), name, width);
    if (key) panel_.viewController()->bindCheck(c, key);
    return c;
}

QButtonGroup* PanelForm::matrix(const char* name, const std::vector<std::pair<QString, int>>& cells, const char* key,
                                int offset, int cellWidth)
{
    auto* group = new QButtonGroup(box());
    if (name) group->setObjectName(QString::fromLatin1(name));
    for (const auto& [title, tag] : cells) {
        if (x_ + cellWidth > kFormWidth) newLine();
        auto* cell = place(new QRadioButton(title, box()), nullptr, cellWidth);
        setButtonTag(cell, tag);
        group->addButton(cell, tag);
    }
    if (key) panel_.viewController()->bindMatrix(group, key, offset);
    return group;
}

QComboBox* PanelForm::popup(const char* name, const char* key,
                            const std::vector<std::pair<QString, qlonglong>>& items, int width)
{
    auto* p = place(new QComboBox(box()), name, width);
    for (const auto& [title, value] : items) p->addItem(title, QVariant(value));
    if (key) panel_.viewController()->bindPopup(p, key);
    return p;
}

QLineEdit* PanelForm::field(const char* name, int width)
{
    return place(new QLineEdit(box()), name, width);
}

void PanelForm::keyframes(int group, int previous, int add, int remove, int next, int clear, const char* haveKey)
{
    newLine();
    label("_keyframeTitle", QObject::tr("Keyframes"), 80);
    button("_previousKeyframe", QStringLiteral("\u25C0"), makeTag(group, previous), 22);
    button("_addKeyframe", QStringLiteral("+"), makeTag(group, add), 22);
    button("_removeKeyframe", QStringLiteral("\u2212"), makeTag(group, remove), 22);
    button("_nextKeyframe", QStringLiteral("\u25B6"), makeTag(group, next), 22);
    button("_resetKeyframes", QObject::tr("Clear"), makeTag(group, clear), 44);
    auto* use = new QPushButton(QObject::tr("Use"), box());
    use->setCheckable(true);
    place(use, "_keyframes", 40);
    if (haveKey) panel_.viewController()->bindCheck(use, haveKey);
}

bool PanelForm::finish()
{
    newLine();
    box()->resize(kFormWidth, y_ + 4);
    panel_.resize(kFormWidth, panel_.height());
    return true;
}

// ---- the forms

namespace {

bool form3D(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("3D"), "enable3DCorrection");
    f.row({"Horizontal", "horizontal3D", -0.1, 0.1, "_horizontalSlider", "_horizontalText", "_horizontalStepper",
           "_resetHorizontal", makeTag(2, 2)});
    f.row({"Vertical", "vertical3D", -0.1, 0.1, "_verticalSlider", "_verticalText", "_verticalStepper",
           "_resetVertical", makeTag(2, 3)});
    f.row({"Skew", "rotation3D", -5, 5, "_skewSlider", "_skewText", "_skewStepper", "_resetSkew", makeTag(2, 5)});
    f.newLine();
    f.label("_imageFlipLabel", QObject::tr("Flip"), 62);
    f.check("_horizontalFlip", QObject::tr("Horizontal"), "flipHorizontal", 80);
    f.check("_verticalFlip", QObject::tr("Vertical"), "flipVertical", 70);
    f.newLine();
    f.check("_editSwapEyes", QObject::tr("Swap eyes"), "swapEyes", 90);
    f.button("_reset3DAll", QObject::tr("Reset All"), makeTag(2, 0), 70);
    f.keyframes(2, 14, 11, 12, 13, 15, "have3DKeyframes");
    return f.finish();
}

bool formWB(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("White Balance"), "enableWB");
    f.row({"Kelvin", "kelvin", 2000, 12000, "_kelvinSlider", "_kelvinText", "_kelvinStepper", "_resetKelvin",
           makeTag(3, 6), nullptr, "0;-0", true, 1});
    f.row({"Tint", "tint", -1, 1, "_tintSlider", "_tintText", "_tintStepper", "_resetTint", makeTag(3, 7), nullptr,
           "0.000;-0.000", true});
    f.newLine();
    f.button("_resetAll", QObject::tr("Reset All"), makeTag(3, 0), 70);
    f.button("_restore", QObject::tr("Restore"), makeTag(3, 1), 70);
    f.button("_pickWhite", QObject::tr("Pick White"), makeTag(3, 14), 80);
    f.keyframes(3, 9, 10, 11, 12, 13, "haveWBKeyframes");
    return f.finish();
}

bool formPrimaries(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Primaries"), "enablePrimaries");
    f.row({"Contrast", "contrast", 0, 2, "_contrastSlider", "_contrastText", "_contrastStepper", "_resetContrast",
           makeTag(4, 2)});
    f.row({"Exposure", "exposure", 0, 4, "_exposureSlider", "_exposureText", "_exposureStepper", "_resetExposure",
           makeTag(4, 3)});
    f.row({"Saturation", "saturation", 0, 2, "_saturationSlider", "_saturationText", "_saturationStepper",
           "_resetSaturation", makeTag(4, 4)});
    f.row({"Sharpness", "sharpness", 0, 1, "_sharpnessSlider", "_sharpnessText", "_sharpnessStepper",
           "_resetSharpness", makeTag(4, 22)});
    f.newLine();
    f.button("_resetAll", QObject::tr("Reset All"), makeTag(4, 0), 70);
    f.button("_restoreAll", QObject::tr("Restore"), makeTag(4, 1), 70);
    f.keyframes(4, 20, 17, 18, 19, 21, "havePrimaryKeyframes");
    return f.finish();
}

bool formFraming(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Framing"), "enableFraming");
    f.row({"Horizontal", "horizontal", -1, 1, "_horizontalSlider", nullptr, "_horizontalStepper", "_resetHorizontal",
           makeTag(7, 2)});
    f.row({"Vertical", "vertical", -1, 1, "_verticalTextSlider", nullptr, "_verticalTextStepper", "_resetVertical",
           makeTag(7, 3)});
    f.row({"Zoom", "zoom", 0.25, 4, "_zoomSlider", nullptr, "_zoomStepper", "_resetZoom", makeTag(7, 4)});
    f.row({"Rotation", "rotation", -180, 180, "_rotationSlider", nullptr, "_rotationStepper", "_resetRotation",
           makeTag(7, 11)});
    f.row({"H Zoom", "horizontalZoom", -1, 1, "_horizontalZoomSlider", nullptr, "_horizontalZoomStepper",
           "_resetHorizontalZoom", makeTag(7, 12)});
    f.row({"Dyn. Zoom", "dynamicZoom", -1, 1, "_dynamicZoomSlider", nullptr, "_dynamicZoomStepper",
           "_resetDynamicZoom", makeTag(7, 13)});
    f.row({"Vignette", "vignetteStart", 0, 1, "_vignetteStartSlider", nullptr, "_vignetteStartStepper",
           "_resetVignetteStart", makeTag(7, 14)});
    f.row({"Width", "vignetteWidth", 0, 1, "_vignetteEndSlider", nullptr, "_vignetteEndStepper", "_resetVignetteEnd",
           makeTag(7, 15)});
    f.row({"Gain", "vignetteGain", 0, 1, "_vignetteGainSlider", nullptr, "_vignetteGainStepper", "_resetVignetteGain",
           makeTag(7, 16)});
    f.newLine();
    f.label("_flipTitle", QObject::tr("Flip"), 62);
    f.check("_flipHorizontal", QObject::tr("Horizontal"), "flipHorizontal", 80);
    f.check("_flipVertical", QObject::tr("Vertical"), "flipVertical", 70);
    f.newLine();
    // The clip state takes the cell's tag and answers the choice's index.
    const int base = makeTag(7, 5);
    f.matrix("_frameFormat",
             {{QObject::tr("Native"), base}, {QStringLiteral("1.33"), base + 1}, {QStringLiteral("1.78"), base + 2},
              {QStringLiteral("1.85"), base + 3}, {QStringLiteral("2.35"), base + 4}, {QStringLiteral("2.39"), base + 5}},
             "frameFormat", base, 56);
    f.newLine();
    f.button("_resetFraming", QObject::tr("Reset All"), makeTag(7, 0), 70);
    f.button("_restoreFraming", QObject::tr("Restore"), makeTag(7, 1), 70);
    f.keyframes(7, 6, 7, 8, 9, 10, "haveFramingKeyframes");
    return f.finish();
}

bool formLook(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Look"), "enableLook");
    f.newLine();
    f.button("_resetLook", QStringLiteral("\u21BA"), 0, 16);
    f.popup("_lookMenu", "look", {}, 200);
    f.button("_removeLook", QObject::tr("Remove"), 0, 60)->hide();
    f.newLine();
    f.button("_enableLook", QObject::tr("Show look"), 0, 90)->setCheckable(true);
    return f.finish();
}

bool formDebayer(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Debayer"), nullptr);
    f.newLine();
    f.label("_debayerLabel", QObject::tr("Algorithm"), 62);
    f.popup("_debayerAlgorithm", "debayerAlgorithm",
            {{QObject::tr("Fast"), 0}, {QObject::tr("Standard"), 1}, {QObject::tr("Best"), 2}}, 160);
    return f.finish();
}

bool formWorkspace(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Workspace"), nullptr);
    f.newLine();
    f.label("_encodeLabel", QObject::tr("Encode"), 62);
    f.label("_decodeLabel", QObject::tr("Decode"), 62);
    f.label("_decodeAsLabel", QObject::tr("Decode as"), 70);
    f.newLine();
    f.label("_primaries", QObject::tr("Primaries"), 62);
    f.matrix("_primarySelection", {{QObject::tr("Camera"), 40}, {QObject::tr("Rec. 709"), 41}, {QObject::tr("Custom"), 42}},
             "baseMatrix", 40, 72);
    f.newLine();
    f.button("_satClipPoint", QObject::tr("Clip"), 0, 40);
    f.row({"Sat. clip", "saturationClip", 0, 1, "_satClipSlider", "_satCliptext", "_satClipStepper", nullptr, 0});
    f.newLine();
    f.label("_baseMatrixLabel", QObject::tr("Base matrix"), 90);
    const char* names[] = {"_mat0", "_mat1", "_mat2", "_mat3", "_mat4", "_mat5",
                           "_mat6", "_mat7", "_mat8", "_mat9", "_mat10", "_mat11"};
    const char* rows[] = {"_redLabel", "_greenLabel", "_blueLabel"};
    const QString titles[] = {QObject::tr("Red"), QObject::tr("Green"), QObject::tr("Blue")};
    for (int r = 0; r < 3; ++r) {
        f.newLine();
        f.label(rows[r], titles[r], 50);
        for (int c = 0; c < 4; ++c) f.field(names[r * 4 + c], 52);
    }
    return f.finish();
}

bool formEyes(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Eyes"), nullptr);
    f.newLine();
    f.matrix("_eyeChoiceMatrix", {{QObject::tr("Both"), 0}, {QObject::tr("Left"), 1}, {QObject::tr("Right"), 2}},
             "eyeChoice", 0, 70);
    return f.finish();
}

bool formVideo(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Video"), nullptr);
    f.row({"Fade In", "_opacityFadeInDurationSeconds", 0, 10, "_fadeInSlider", "_fadeInText", "_fadeInStepper",
           "_resetFadeIn", makeTag(11, 3), nullptr, "0.00;-0.00"});
    f.row({"Fade Out", "_opacityFadeOutDurationSeconds", 0, 10, "_fadeOutSlider", "_fadeOutText", "_fadeOutStepper",
           "_resetFadeOut", makeTag(11, 4), nullptr, "0.00;-0.00"});
    // The speed slider runs in signed decibels of the factor: 0.0001 at -20, 1 at 20, 100 at 40.
    f.row({"Speed", "_speedMultiplier", -20, 40, "_viodepSpeedMultiplierSlider", "_videoSpeedMultiplierText",
           "_videoSpeedMultiplierStepper", "_resetVideoSpeedMultiplier", makeTag(11, 9), "bidirectionaLog10Transformer",
           "0%;-0%", false, 100});
    f.newLine();
    f.label("_directionLabel", QObject::tr("Direction"), 62);
    f.check("_reverseButton", QObject::tr("Reverse"), "_reverseUnsignedSpeed", 76);
    f.button("_halfClipSpeed", QStringLiteral("\u00BD\u00D7"), 0, 34);
    f.button("_doubleClipSpeed", QStringLiteral("2\u00D7"), 0, 34);
    f.newLine();
    f.label(nullptr, QObject::tr("Speed keys"), 62);
    f.button("_previousSpeedNode", QStringLiteral("\u25C0"), makeTag(11, 5), 24);
    f.button("_nextSpeedNode", QStringLiteral("\u25B6"), makeTag(11, 6), 24);
    f.button("_ignoreSpeedRampButton", QObject::tr("Clear ramp"), makeTag(11, 1), 80);
    f.newLine();
    f.button("_resetAll", QObject::tr("Reset All"), makeTag(11, 0), 70);
    return f.finish();
}

bool formAudio(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Audio"), nullptr);
    f.row({"Fade In", "_gainFadeInDurationSeconds", 0, 10, "_fadeInSlider", "_fadeInText", "_fadeInStepper",
           "_resetFadeIn", makeTag(9, 1), nullptr, "0.00;-0.00"});
    f.row({"Fade Out", "_gainFadeOutDurationSeconds", 0, 10, "_fadeOutSlider", "_fadeOutText", "_fadeOutStepper",
           "_resetFadeOut", makeTag(9, 2), nullptr, "0.00;-0.00"});
    // The gain slider and field run in decibels.
    f.row({"Gain", "_normalizedMasterGain", -40, 12, "_audioGainSlider", "_audioGainText", "_audioGainStepper",
           "_resetAudioGain", makeTag(9, 3), "dbValueTransformer", "0.0;-0.0", false, 10});
    f.newLine();
    f.button("_resetAll", QObject::tr("Reset All"), makeTag(9, 0), 70);
    return f.finish();
}

QPushButton* colorWell(PanelForm& f, const char* name)
{
    auto* well = f.button(name, QString(), 0, 36);
    well->setFlat(false);
    return well;
}

bool formTitle(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Title"), nullptr);
    f.newLine();
    // The font description is shown in the title's face at 14 points.
    f.widget(new QPushButton, "_fontPanelButton", kFormWidth - 12, 28);
    f.newLine();
    f.widget(new QPlainTextEdit, "_nleFontEditedTextView", kFormWidth - 12, 60);
    f.newLine();
    f.label("_ttcFontWarningText", QString(), kFormWidth - 12);
    f.newLine();
    colorWell(f, "_fontColorWellOutlet");
    f.label(nullptr, QObject::tr("Text colour"), 100);
    // Row resets carry plain tags, which the title panel handles itself.
    f.row({"Opacity", "_opacity", 0, 1, "_opacitySliderOutlet", "_opacityEditboxOutlet", "_opacityStepperOutlet",
           "_opacityButton", 0, nullptr, "0.00;-0.00"});
    f.row({"Fade In", "_opacityFadeInDurationSeconds", 0, 10, "_opacityFadeInSliderOutlet", "_opacityFadeInEditboxOutlet",
           "_opacityFadeInStepperOutlet", "_opacityFadeInDurationSecondsButton", 0, nullptr, "0.00;-0.00"});
    f.row({"Fade Out", "_opacityFadeOutDurationSeconds", 0, 10, "_opacityFadeOutSliderOutlet",
           "_opacityFadeOutEditboxOutlet", "_opacityFadeOutStepperOutlet", "_opacityFadeOutDurationSecondsButton", 0,
           nullptr, "0.00;-0.00"});
    f.row({"Kerning", "_kerningInPixels", -20, 100, "_kerningPixelsSliderOutlet", "_kerningPixelsEditboxOutlet",
           "_kerningStepperOutlet", "_kerningPixelsButton", 0, nullptr, "0.00;-0.00"});
    f.row({"Baseline", "_baselineOffset", -200, 200, "_baselineOffsetSliderOutlet", "_baselineEditboxOutlet",
           "_baselineStepperOutlet", "_baselineOffsetInPixelsButton", 0, nullptr, "0.00;-0.00"});
    f.row({"Parallax", "_parallax", -50, 50, "_parallaxPixelsSliderOutlet", "_parallaxEditboxOutlet",
           "_parallaxStepperOutlet", "_parallaxOffsetInPixelsButton", 0, nullptr, "0.00;-0.00"});
    f.newLine();
    f.check("_outlineCheckboxOutlet", QObject::tr("Outline"), nullptr, 90);
    f.label("_outlineSelectColorLabelOutlet", QObject::tr("Colour"), 50);
    colorWell(f, "_outlineColorWellOutlet");
    f.row({"Width", "_pixelWidthOutline", 0, 50, "_oulineSliderOutlet", "_outlineTextFieldOutlet", "_outlineStepperOutlet",
           "_outLineResetButtonOutlet", 0, nullptr, "0.00;-0.00"});
    f.newLine();
    f.check("_useBackplateOpacityOutlet", QObject::tr("Backplate"), "_renderExplicitColorBackplate", 90);
    f.label("_backplateColorLabel", QObject::tr("Colour"), 50);
    colorWell(f, "_backplateColorWellOutlet");
    return f.finish();
}

bool formRestriction(expandablePanel& p)
{
    PanelForm f(p, QObject::tr("Template"), nullptr);
    f.newLine();
    f.label("_restrictionLabel", QObject::tr("Restriction"), 70);
    f.matrix("_templateRestriction",
             {{QObject::tr("None"), 0}, {QObject::tr("Replace"), 1}, {QObject::tr("Optional"), 2}}, nullptr, 0, 70);
    f.newLine();
    f.button("_propertiesBakedIn", QObject::tr("Properties baked in"), 0, 150)->setCheckable(true);
    return f.finish();
}

}  // namespace

expandablePanel::FormBuilder builtInForm(const QString& nibName)
{
    static const std::map<QString, bool (*)(expandablePanel&)> forms = {
        {QStringLiteral("studio3DExpandable"), form3D},
        {QStringLiteral("threeDCorrectionExpandable"), form3D},
        {QStringLiteral("StudioWBExpandable"), formWB},
        {QStringLiteral("StudioPrimariesExpandable"), formPrimaries},
        {QStringLiteral("StudioFramingExpandable"), formFraming},
        {QStringLiteral("lookExpandable"), formLook},
        {QStringLiteral("debayerExpandable"), formDebayer},
        {QStringLiteral("workspaceExpandable"), formWorkspace},
        {QStringLiteral("threeDControlExpandable"), formEyes},
        {QStringLiteral("StudioVideoExpandable"), formVideo},
        {QStringLiteral("audioExpandable"), formAudio},
        {QStringLiteral("templateRestrictionExpandable"), formRestriction},
        {QStringLiteral("StudioNleFontExpandableFraming"), formTitle},
    };
    const auto it = forms.find(nibName);
    if (it == forms.end()) return {};
    return it->second;
}

}  // namespace qb::panels
