/*
 * Edits a title's text, font, size, outline and colours, keeping controls and content in step.
 * Loading runs from the content through usersChosenFont_, usersChosenFontSize_ and usersText_ into
 * the controls; a user's action updates those members, writes the content keys and asks for a
 * redraw. Sizes are points in the controls but a pixel height in the content, so they are
 * converted on the way in and out. Where code fills the text view, size stepper or size list it
 * blocks their signals, as their handlers would otherwise write the shown value back as an edit.
 * initWithNib must succeed before content is set.
 */
#include "StudioNleFontExpandableFraming.h"

#include "PanelForms.h"
#include "PanelStyles.h"

#include "app/corrections/dialogs/ZVFontUtils.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace qb::panels {

namespace {

// Dynamic property in which a colour well keeps its exact QColor; setWellColor writes it and
// chooseColor reads it back as the dialog's starting colour.
constexpr const char* kColorProperty = "qbColor";

// The row resets: plain tag, key, value.
struct RowReset {
    int tag;
    const char* key;
    float value;
};
// Looked up by tag in buttonClicked, not by position. The tags skip 5, so the parallax row, sixth
// in the table, answers to tag 6.
constexpr RowReset kRowResets[] = {
    {0, "_opacity", 1.0f},        {1, "_opacityFadeInDurationSeconds", 3.0f}, {2, "_opacityFadeOutDurationSeconds", 3.0f},
    {3, "_kerningInPixels", 1.0f}, {4, "_baselineOffset", 1.1f},              {6, "_parallax", 0.0f},
};

const char* const kResetButtons[] = {"_opacityButton", "_opacityFadeInDurationSecondsButton",
                                     "_opacityFadeOutDurationSecondsButton", "_kerningPixelsButton",
                                     "_baselineOffsetInPixelsButton", "_parallaxOffsetInPixelsButton"};
// Runs parallel to kResetButtons: entry i is the tag of button i, so
// "_parallaxOffsetInPixelsButton" at index 5 gets tag 6. Adding a button means extending both
// arrays, the row table and the loop bound of 6 in initWithNib.
constexpr int kResetTags[] = {0, 1, 2, 3, 4, 6};

// Writes red, green, blue and alpha in that order, the same layout colorFromValue expects.
Value colorToValue(const QColor& c) { return Value(Array{Value(c.redF()), Value(c.greenF()), Value(c.blueF()), Value(c.alphaF())}); }

// Accepts only an array of exactly four numbers; anything else gives nullopt, and the caller
// leaves its well as it was. Components are clamped to 0 to 1, so a stored 1.2 is read as 1.
std::optional<QColor> colorFromValue(const Value& v)
{
    const Array* a = v.array();
    if (!a || a->size() != 4) return std::nullopt;
    float c[4];
    for (int i = 0; i < 4; ++i) {
        const auto d = (*a)[std::size_t(i)].toDouble();
        if (!d) return std::nullopt;
        c[i] = float(std::clamp(*d, 0.0, 1.0));
    }
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

// Gives the family alone when the font has no style name, which avoids a trailing space.
QString fontDisplayName(const QFont& f)
{
    return f.styleName().isEmpty() ? f.family() : f.family() + QLatin1Char(' ') + f.styleName();
}

}  // namespace

// Built once, on the first call, so the returned reference stays valid while the program runs. The
// entries are shown as they stand and also parsed back with toFloat, so they must remain plain
// numbers.
const std::vector<QString>& titlePointSizes()
{
    static const std::vector<QString> sizes = {
        QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
        QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("24"),
        QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("72"),
        QStringLiteral("96"), QStringLiteral("122"), QStringLiteral("144"), QStringLiteral("288")};
    return sizes;
}

// The observing lambda uses this object's members, which are destroyed before QObject drops its
// connections. Disconnecting here keeps a late valueChanged from reaching a half-destroyed panel.
StudioNleFontExpandableFraming::~StudioNleFontExpandableFraming()
{
    QObject::disconnect(titleObservation_);
}

bool StudioNleFontExpandableFraming::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    // Most outlets may be missing and are checked where they are used, but the text view is used
    // unchecked by the font and title methods, so the panel refuses to start without it.
    textView_ = outlet<QPlainTextEdit>("_nleFontEditedTextView");
    if (!textView_) return false;
    // A title has no use for tabs (the title renderer draws none): Tab moves on, as in any field.
    textView_->setTabChangesFocus(true);

    // The font chooser: family and style, and the point sizes beside them.
    fontPanel_ = new QWidget(this, Qt::Tool);
    // The chooser is a separate tool window, yet a child of the panel and destroyed with it. The
    // object names given to its controls below are the names the size methods later pass to
    // outlet, so the two must match.
    fontPanel_->setWindowTitle(tr("Fonts"));
    auto* chooser = new QVBoxLayout(fontPanel_);
    familyChooser_ = new QFontComboBox(fontPanel_);
    familyChooser_->setObjectName(QStringLiteral("_fontFamilyChooser"));
    styleChooser_ = new QComboBox(fontPanel_);
    styleChooser_->setObjectName(QStringLiteral("_fontStyleChooser"));
    chooser->addWidget(familyChooser_);
    chooser->addWidget(styleChooser_);
    auto* accessory = new QWidget(fontPanel_);
    accessory->setObjectName(QStringLiteral("_accessoryFontViewOutlet"));
    auto* sizes = new QHBoxLayout(accessory);
    sizeList_ = new QListWidget(accessory);
    sizeList_->setObjectName(QStringLiteral("_fontSizeTableViewOutlet"));
    for (const auto& s : titlePointSizes()) sizeList_->addItem(s);
    auto* sizeColumn = new QVBoxLayout;
    auto* sizeLabel = new QLabel(tr("Size"), accessory);
    sizeLabel->setObjectName(QStringLiteral("_fontSizeLabelOutlet"));
    auto* sizeField = new QLineEdit(accessory);
    sizeField->setObjectName(QStringLiteral("_fontsizeTextFieldOutlet"));
    auto* sizeStepper = new FLStepper(accessory);
    sizeStepper->setObjectName(QStringLiteral("_fontSizeStepperOutlet"));
    // Has to reach past the largest listed size, 288, because a spin box clamps what setValue
    // gives it; a plain QDoubleSpinBox stops at 99.99 by default.
    sizeStepper->setRange(1, 1000);
    sizeStepper->setSingleStep(1);
    sizeColumn->addWidget(sizeLabel);
    sizeColumn->addWidget(sizeField);
    sizeColumn->addWidget(sizeStepper);
    sizeColumn->addStretch();
    sizes->addWidget(sizeList_);
    sizes->addLayout(sizeColumn);
    chooser->addWidget(accessory);

    setFontPanelPointSize(kZorviQuorbeamStudioDefaultFontSizeInPoints);
    chooseClosestFontSizeTableSelection(kZorviQuorbeamStudioDefaultFontSizeInPoints);
    usersText_.clear();

    if (auto* f = formatterOf(outlet<QLineEdit>("_outlineTextFieldOutlet")))
        setMinMaxOnNumberFormatter(*f, outlet<QAbstractSlider>("_oulineSliderOutlet"));
    // The fade fields drop both limits, so their formatters accept durations outside a fixed
    // range.
    for (const char* field : {"_opacityFadeInEditboxOutlet", "_opacityFadeOutEditboxOutlet"}) {
        if (auto* f = formatterOf(outlet<QLineEdit>(field))) {
            f->setMinimum(std::nullopt);
            f->setMaximum(std::nullopt);
        }
    }
    for (const char* b : kResetButtons) setButtonColor(outlet<QAbstractButton>(b), grey06());
    squeezeIfNeeded();
    for (const char* b : kResetButtons) applyStyle(resetStyle(), {outlet<QAbstractButton>(b)});

    for (int i = 0; i < 6; ++i) {
        if (auto* b = outlet<QAbstractButton>(kResetButtons[i])) {
            // The tag is copied into the lambda, so each button carries its own reset. The click
            // goes to buttonClicked, which takes these plain tags without splitting them into
            // group and index.
            setButtonTag(b, kResetTags[i]);
            const int tag = kResetTags[i];
            connect(b, &QAbstractButton::clicked, this, [this, tag] { buttonClicked(tag); });
        }
    }
    // Ties a named button to a member function and quietly skips a name the form does not have.
    auto on = [this](const char* name, void (StudioNleFontExpandableFraming::*action)()) {
        if (auto* b = outlet<QAbstractButton>(name)) connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    };
    on("_fontPanelButton", &StudioNleFontExpandableFraming::changeFontClicked);
    // The panel's width is fixed: a long face name is cut, whole in the tool tip.
    if (auto* b = outlet<QAbstractButton>("_fontPanelButton")) qb::fitButtonText(b);
    on("_outlineCheckboxOutlet", &StudioNleFontExpandableFraming::outlineCheckboxClicked);
    on("_outLineResetButtonOutlet", &StudioNleFontExpandableFraming::resetOutlineWidthToDefaultClicked);
    on("_useBackplateOpacityOutlet", &StudioNleFontExpandableFraming::useBackplateOpacityClicked);
    on("_fontColorWellOutlet", &StudioNleFontExpandableFraming::fontColorWellClicked);
    on("_outlineColorWellOutlet", &StudioNleFontExpandableFraming::outlineColorWellClicked);
    on("_backplateColorWellOutlet", &StudioNleFontExpandableFraming::backplateColorWellClicked);
    connect(textView_, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
    connect(sizeField, &QLineEdit::editingFinished, this, [this] { fontSizeEditFinished(); });
    connect(sizeStepper, &QDoubleSpinBox::valueChanged, this, [this] { fontSizeStepperChanged(); });
    connect(sizeList_, &QListWidget::itemSelectionChanged, this, [this] { fontSizeTableSelectionChanged(); });
    // Runs when the family changes. The style list is refilled for the new family, and since the
    // first item added to an empty combo box becomes current, the family's first style is the one
    // applied. The style list listens to activated, which only a user's choice emits.
    connect(familyChooser_, &QFontComboBox::currentFontChanged, this, [this](const QFont& family) {
        {
            const QSignalBlocker quiet(styleChooser_);
            styleChooser_->clear();
            styleChooser_->addItems(QFontDatabase::styles(family.family()));
        }
        QFont face(family.family());
        face.setStyleName(styleChooser_->currentText());
        changeFont(face);
    });
    connect(styleChooser_, &QComboBox::activated, this, [this] {
        QFont face(familyChooser_->currentFont().family());
        face.setStyleName(styleChooser_->currentText());
        changeFont(face);
    });
    colorChooser_ = [this](const QColor& initial, bool withAlpha) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this, QString(),
                                                withAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions());
        // The dialog returns an invalid colour when it is cancelled; nullopt tells chooseColor to
        // change nothing.
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    // Loading comes first because it sets the outline check box, and the visibility step reads
    // that box. In the other order a title with an outline could show its box checked and its
    // outline controls hidden.
    checkForExistingDataInAEPL();
    adjustAuxilliaryUIVisibility();
    return true;
}

void StudioNleFontExpandableFraming::squeezeIfNeeded()
{
    auto row = [this](const char* slider, const char* text, const char* stepper) {
        return SliderRow{outlet<QWidget>(slider), outlet<QWidget>(text), outlet<QWidget>(stepper)};
    };
    squeezeSliderRows({row("_opacityFadeInSliderOutlet", "_opacityFadeInEditboxOutlet", "_opacityFadeInStepperOutlet"),
                       row("_opacityFadeOutSliderOutlet", "_opacityFadeOutEditboxOutlet", "_opacityFadeOutStepperOutlet"),
                       row("_opacitySliderOutlet", "_opacityEditboxOutlet", "_opacityStepperOutlet"),
                       row("_kerningPixelsSliderOutlet", "_kerningPixelsEditboxOutlet", "_kerningStepperOutlet"),
                       row("_baselineOffsetSliderOutlet", "_baselineEditboxOutlet", "_baselineStepperOutlet"),
                       row("_parallaxPixelsSliderOutlet", "_parallaxEditboxOutlet", "_parallaxStepperOutlet"),
                       row("_oulineSliderOutlet", "_outlineTextFieldOutlet", "_outlineStepperOutlet")});
}

// Hides the font chooser, which was showing the previous title's font, then moves the observation
// over and reloads the controls. Null content stops after the base class has taken it: nothing is
// observed and the controls keep what they last showed.
void StudioNleFontExpandableFraming::setContent(PanelContent* c)
{
    if (fontPanel_) fontPanel_->hide();
    // The old title is let go before the new one is observed, so its changes never reach us.
    QObject::disconnect(titleObservation_);
    titleObservation_ = {};
    expandablePanel::setContent(c);
    if (!c) return;
    // An empty key is treated as a change that may include the title, so it reloads as
    // "_titleString" does. Changes to other keys do not come through here.
    titleObservation_ = connect(c, &PanelContent::valueChanged, this, [this](const QString& key) {
        if (key.isEmpty() || key == QLatin1String("_titleString")) titleStringChanged();
    });
    titleStringChanged();
    checkForExistingDataInAEPL();
    adjustAuxilliaryUIVisibility();
}

// Returns a copy of the chosen face, or of the default face when none is chosen, at the size asked
// for. The panel uses it to show text at a fixed display size, whatever the title's own size is.
QFont StudioNleFontExpandableFraming::faceAt(float points) const
{
    QFont f = usersChosenFont_ ? *usersChosenFont_ : QFont(QString::fromLatin1(kZorviQuorbeamStudioDefaultTitleFont));
    f.setPointSizeF(points);
    return f;
}

// Rebuilds the chosen font and its point size from the content. The font token is tried first;
// only if it is absent or empty is a name derived from the font file in "_fontName". The point
// size is not read from a key but taken from the font made for the stored "_pixelHeight".
void StudioNleFontExpandableFraming::loadFontFromContent()
{
    QFont fallback(QString::fromLatin1(kZorviQuorbeamStudioDefaultTitleFont));
    fallback.setPointSizeF(kZorviQuorbeamStudioDefaultFontSizeInPoints);
    auto* c = content();
    missingFontName_.clear();
    const auto h = c ? c->valueForKey("_pixelHeight") : std::nullopt;
    const double height = h && h->toDouble() ? *h->toDouble() : 0;
    // No content, no height or a height of zero or less all mean there is no usable font yet, so
    // the default face and size are taken. missingFontName_ was already cleared, so no warning is
    // shown for this case.
    if (height <= 0) {
        usersChosenFont_ = fallback;
        usersChosenFontSize_ = kZorviQuorbeamStudioDefaultFontSizeInPoints;
        return;
    }
    QString name, stored;
    if (const auto token = c->valueForKey("_OSSpecificFontToken"); token && token->text() && !token->text()->empty()) {
        name = stored = QString::fromStdString(*token->text());
    } else if (const auto file = c->valueForKey("_fontName"); file && file->text()) {
        stored = QString::fromStdString(*file->text());
        name = ZVFontUtils::fontNameFromFontPath(stored);
    }
    auto font = ZVFontUtils::fontWithName(name, float(height));
    if (!font) {
        // A font not installed here: say so, show the default face at the title's height, and
        // leave the stored name alone until the user picks another.
        missingFontName_ = stored;
        // Converts with the fallback face, as that is the one to be shown. A result that is not
        // positive gives way to the default size, since a font needs a point size above zero.
        const float points = ZVFontUtils::pointsFromPixelHeight(float(height), fallback);
        fallback.setPointSizeF(points > 0 ? points : kZorviQuorbeamStudioDefaultFontSizeInPoints);
        font = fallback;
    }
    usersChosenFont_ = *font;
    usersChosenFontSize_ = float(font->pointSizeF());
}

// Reloads the font, outline and colour controls from the content, then the size controls, warning
// and font button from the members. The font must be loaded first, because those last steps use
// the chosen font and size. It writes nothing to the content.
void StudioNleFontExpandableFraming::checkForExistingDataInAEPL()
{
    loadFontFromContent();
    if (auto* c = content()) {
        const auto w = c->valueForKey("_pixelWidthOutline");
        const double width = w && w->toDouble() ? *w->toDouble() : 0;
        // The content has no separate on or off value read here: a width above 0 means the outline
        // is on. The box is set with setChecked, which does not emit clicked, so
        // outlineCheckboxClicked does not run.
        if (auto* box = outlet<QCheckBox>("_outlineCheckboxOutlet")) box->setChecked(width > 0);
        usersChosenOutlineSize_ = float(width);
        if (const auto col = contentColor("_innerColor")) setWellColor(outlet<QWidget>("_fontColorWellOutlet"), *col);
        if (const auto col = contentColor("_outlineColor")) setWellColor(outlet<QWidget>("_outlineColorWellOutlet"), *col);
        if (const auto col = contentColor("_explicitColorBackplateColor"))
            setWellColor(outlet<QWidget>("_backplateColorWellOutlet"), *col);
    }
    setFontPanelPointSize(usersChosenFontSize_);
    chooseClosestFontSizeTableSelection(usersChosenFontSize_);
    updateTTCFontWarningString();
    makeFontDescriptionString();
}

// Brings the text view in line with the content after the title or the whole content changed. The
// font is reloaded too, since a change with an empty key may have replaced it. The text is shown
// in the title's face but at the display size.
void StudioNleFontExpandableFraming::titleStringChanged()
{
    auto* c = content();
    if (!c) return;
    const auto t = c->valueForKey("_titleString");
    usersText_ = t && t->text() ? QString::fromStdString(*t->text()) : QString();
    loadFontFromContent();
    updateTTCFontWarningString();
    QFont shown = faceAt(kZorviQuorbeamStudioDefaultDisplaySizeInPoints);
    textView_->setFont(shown);
    QPalette pal = textView_->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    textView_->setPalette(pal);
    // Typing also arrives here, by way of textDidChange and valueChanged, with the text already
    // equal. Setting it again would move the cursor and clear the undo history, so only a real
    // difference is copied in, and silently, so that it is not written back as an edit.
    if (textView_->toPlainText() != usersText_) {
        const QSignalBlocker quiet(textView_);
        textView_->setPlainText(usersText_);
    }
    makeFontDescriptionString();
    safeRefresh();
}

void StudioNleFontExpandableFraming::textDidChange()
{
    const QString text = textView_->toPlainText();
    usersText_ = text;
    // setValue may signal valueChanged and lead back into this class before it returns. The flag
    // marks that stretch, so a nested call does not write the title a second time.
    if (auto* c = content(); c && !showingTitle_) {
        showingTitle_ = true;
        c->setValue(Value(text.toStdString()), "_titleString");
        showingTitle_ = false;
    }
    safeRefresh();
}

// Reads the content again first, so the chooser opens on the title's present font and not on an
// older choice.
void StudioNleFontExpandableFraming::changeFontClicked()
{
    checkForExistingDataInAEPL();
    {
        // Without the blockers, setting the family would run the handler that calls changeFont,
        // and merely opening the chooser would write a font to the title.
        const QSignalBlocker a(familyChooser_), b(styleChooser_);
        familyChooser_->setCurrentFont(faceAt(kZorviQuorbeamStudioDefaultDisplaySizeInPoints));
        styleChooser_->clear();
        styleChooser_->addItems(QFontDatabase::styles(familyChooser_->currentFont().family()));
        if (usersChosenFont_) styleChooser_->setCurrentText(usersChosenFont_->styleName());
    }
    fontPanel_->show();
    fontPanel_->raise();
    safeRefresh();
}

// Applies a new face at the current point size; a size carried by the argument is ignored. The
// pixel height is worked out again because it depends on the face as well as on the points.
void StudioNleFontExpandableFraming::changeFont(const QFont& face)
{
    QFont f = face;
    f.setPointSizeF(usersChosenFontSize_);
    usersChosenFont_ = f;
    const float ph = ZVFontUtils::pixelHeightFromPoints(usersChosenFontSize_, f);
    updateTTCFontWarningString();
    textView_->setFont(faceAt(kZorviQuorbeamStudioDefaultDisplaySizeInPoints));
    makeFontDescriptionString();
    if (auto* c = content()) {
        const QString path = ZVFontUtils::fontPathFromFont(f);
        // A face with no file (nothing installed matches) changes nothing stored.
        if (!path.isEmpty() && ph > 0) {
            // File, height and token are stored together, as loadFontFromContent needs them to
            // agree: it prefers the token but falls back to the file. Only now is the missing font
            // forgotten, and the warning is rebuilt; if nothing was stored, the warning stays.
            c->setValue(Value(path.toStdString()), "_fontName");
            c->setValue(Value(ph), "_pixelHeight");
            c->setValue(Value(ZVFontUtils::postScriptName(f).toStdString()), "_OSSpecificFontToken");
            missingFontName_.clear();
            updateTTCFontWarningString();
        }
    }
    safeRefresh();
}

// The button shows the face's name in that face at the display size, while the number is the
// title's real size. It is padded to six characters with one decimal, so 48 becomes "48.0" with
// two spaces before it.
void StudioNleFontExpandableFraming::makeFontDescriptionString()
{
    auto* button = outlet<QAbstractButton>("_fontPanelButton");
    if (!button) return;
    const QFont shown = faceAt(kZorviQuorbeamStudioDefaultDisplaySizeInPoints);
    button->setText(QStringLiteral("A\t%1  %2 pts")
                        .arg(fontDisplayName(shown))
                        .arg(double(usersChosenFontSize_), 6, 'f', 1));
    ZVQSTextFieldUtilities::setButtonTextColor(button, Qt::black, Qt::black, shown);
}

void StudioNleFontExpandableFraming::updateTTCFontWarningString()
{
    auto* warning = outlet<QLabel>("_ttcFontWarningText");
    if (!warning) return;
    if (!missingFontName_.isEmpty()) {
        warning->setText(tr("The title's font \u201C%1\u201D is not installed; the title is shown in another font. "
                            "Install the font, or choose one here.")
                             .arg(missingFontName_));
        return;
    }
    const bool ttc = usersChosenFont_ && ZVFontUtils::isTTCFileFromFontPath(ZVFontUtils::fontPathFromFont(*usersChosenFont_));
    warning->setText(ttc ? tr("Note: Some typeface styles for this particular font may be ignored.") : QString());
}

// Shows a size without applying it: the stepper is blocked, and setText on a line edit does not
// emit editingFinished, so neither handler runs.
void StudioNleFontExpandableFraming::setFontPanelPointSize(float size)
{
    if (auto* stepper = outlet<QDoubleSpinBox>("_fontSizeStepperOutlet")) {
        const QSignalBlocker quiet(stepper);
        stepper->setValue(size);
    }
    if (auto* field = outlet<QLineEdit>("_fontsizeTextFieldOutlet")) field->setText(QString::number(double(size), 'g', 6));
}

void StudioNleFontExpandableFraming::chooseClosestFontSizeTableSelection(float size)
{
    if (!sizeList_) return;
    const QSignalBlocker quiet(sizeList_);
    sizeList_->clearSelection();
    // Sizes with a fraction in the hundredths select nothing: 12.5 gives 1250, which leaves 50.
    // 12.004 gives 1200, passes, and matches "12" because the difference is under 0.01. The old
    // selection is already cleared by then, so an unlisted size leaves the list with none.
    const auto hundredths = static_cast<long long>(std::floor(100.0 * double(size)));
    // Only whole sizes of the list are ever selected.
    if (hundredths % 100 != 0) return;
    for (int i = 0; i < sizeList_->count(); ++i) {
        if (std::abs(sizeList_->item(i)->text().toFloat() - size) < 0.01f) {
            sizeList_->setCurrentRow(i);
            return;
        }
    }
}

// Takes the typed size when editing ends, shows it in the stepper and list, and then applies it.
// Empty text fails to parse and is treated like zero or a negative number.
void StudioNleFontExpandableFraming::fontSizeEditFinished()
{
    auto* field = outlet<QLineEdit>("_fontsizeTextFieldOutlet");
    bool ok = false;
    const float v = field ? field->text().toFloat(&ok) : 0;
    // A size must give the title a height: anything else puts the current size back.
    if (!ok || !std::isfinite(v) || v <= 0) {
        setFontPanelPointSize(usersChosenFontSize_);
        return;
    }
    if (auto* stepper = outlet<QDoubleSpinBox>("_fontSizeStepperOutlet")) {
        const QSignalBlocker quiet(stepper);
        stepper->setValue(v);
    }
    chooseClosestFontSizeTableSelection(v);
    updateFontSizeToAEPL(v);
}

// The field's text is set directly, which does not trigger fontSizeEditFinished, so the size is
// applied once for each step.
void StudioNleFontExpandableFraming::fontSizeStepperChanged()
{
    auto* stepper = outlet<QDoubleSpinBox>("_fontSizeStepperOutlet");
    if (!stepper) return;
    const float v = float(stepper->value());
    if (auto* field = outlet<QLineEdit>("_fontsizeTextFieldOutlet")) field->setText(QString::number(double(v), 'g', 6));
    updateFontSizeToAEPL(v);
    chooseClosestFontSizeTableSelection(v);
}

void StudioNleFontExpandableFraming::fontSizeTableSelectionChanged()
{
    // Clearing the selection leaves the list's current item in place, so selectedItems is checked
    // as well; otherwise a deselected size would be applied again.
    if (!usersChosenFont_ || !sizeList_ || !sizeList_->currentItem() || sizeList_->selectedItems().isEmpty()) return;
    const float v = sizeList_->currentItem()->text().toFloat();
    sizeList_->scrollToItem(sizeList_->currentItem());
    updateFontSizeToAEPL(v);
    setFontPanelPointSize(v);
}

// The common end of the three ways to change the size. Only "_pixelHeight" is written; the stored
// font name and token stay, so resizing a title whose font is missing does not replace that font.
// It returns false, with nothing changed, when no font is chosen or the size is not positive.
bool StudioNleFontExpandableFraming::updateFontSizeToAEPL(float size)
{
    if (!usersChosenFont_ || size <= 0) return false;
    usersChosenFontSize_ = size;
    usersChosenFont_->setPointSizeF(size);
    const float ph = ZVFontUtils::pixelHeightFromPoints(size, *usersChosenFont_);
    textView_->setFont(faceAt(kZorviQuorbeamStudioDefaultDisplaySizeInPoints));
    makeFontDescriptionString();
    if (auto* c = content(); c && ph > 0) c->setValue(Value(ph), "_pixelHeight");
    safeRefresh();
    return true;
}

void StudioNleFontExpandableFraming::outlineCheckboxClicked()
{
    auto* box = outlet<QCheckBox>("_outlineCheckboxOutlet");
    if (auto* c = content()) {
        if (box && box->isChecked()) {
            // An outline switched on for the first time gets the default width, not an
            // invisible 0.
            if (usersChosenOutlineSize_ <= 0) usersChosenOutlineSize_ = kZorviQuorbeamStudioDefaultPixelWidthOutline;
            c->setValue(Value(usersChosenOutlineSize_), "_pixelWidthOutline");
        } else {
            // Switching off stores a width of 0, so the present width is remembered first. With a
            // width of 4, off writes 0 and keeps 4 in usersChosenOutlineSize_, and switching on
            // again writes 4. A stored 0 does not overwrite the remembered width.
            const auto w = c->valueForKey("_pixelWidthOutline");
            if (w && w->toDouble() && *w->toDouble() > 0) usersChosenOutlineSize_ = float(*w->toDouble());
            c->setValue(Value(0.0f), "_pixelWidthOutline");
        }
    }
    adjustOutlineUIVisibility();
    safeRefresh();
}

void StudioNleFontExpandableFraming::resetOutlineWidthToDefaultClicked()
{
    if (auto* c = content()) c->setValue(Value(kZorviQuorbeamStudioDefaultPixelWidthOutline), "_pixelWidthOutline");
    safeRefresh();
}

// Follows the check box, not the stored width, so the box must be up to date before this is
// called. A form without the box hides these controls.
void StudioNleFontExpandableFraming::adjustOutlineUIVisibility()
{
    auto* box = outlet<QCheckBox>("_outlineCheckboxOutlet");
    const bool hidden = !box || !box->isChecked();
    for (const char* n : {"_outLineResetButtonOutlet", "_outlineTextFieldOutlet", "_oulineSliderOutlet",
                          "_outlineStepperOutlet", "_outlineColorWellOutlet", "_outlineSelectColorLabelOutlet"}) {
        if (auto* w = outlet<QWidget>(n)) w->setHidden(hidden);
    }
}

void StudioNleFontExpandableFraming::adjustBackplateUIVisibility()
{
    auto* box = outlet<QCheckBox>("_useBackplateOpacityOutlet");
    const bool hidden = !box || !box->isChecked();
    for (const char* n : {"_backplateColorLabel", "_backplateColorWellOutlet"}) {
        if (auto* w = outlet<QWidget>(n)) w->setHidden(hidden);
    }
}

void StudioNleFontExpandableFraming::adjustAuxilliaryUIVisibility()
{
    adjustOutlineUIVisibility();
    adjustBackplateUIVisibility();
}

// Handles only the visibility and the redraw; no content key is written here.
void StudioNleFontExpandableFraming::useBackplateOpacityClicked()
{
    adjustBackplateUIVisibility();
    safeRefresh();
}

std::optional<QColor> StudioNleFontExpandableFraming::contentColor(const char* key) const
{
    const auto v = content() ? content()->valueForKey(key) : std::nullopt;
    return v ? colorFromValue(*v) : std::nullopt;
}

// The property holds the colour itself, and the style sheet merely paints it in components of 0 to
// 255. Both are set here, so wells should be coloured through this method, or chooseColor would
// start from an outdated colour.
void StudioNleFontExpandableFraming::setWellColor(QWidget* well, const QColor& color)
{
    if (!well) return;
    well->setProperty(kColorProperty, color);
    well->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4);")
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue())
                            .arg(color.alpha()));
}

// Starts from the well's own colour, or from white when it has none yet. A cancelled choice leaves
// both the well and the content alone. Where transparency is not offered, alpha is forced to 1, so
// a translucent starting colour cannot be carried into the stored value.
void StudioNleFontExpandableFraming::chooseColor(const char* key, QWidget* well, bool withAlpha)
{
    if (!colorChooser_ || !well) return;
    const QColor initial = well->property(kColorProperty).value<QColor>();
    auto chosen = colorChooser_(initial.isValid() ? initial : QColor(Qt::white), withAlpha);
    if (!chosen) return;
    if (!withAlpha) chosen->setAlphaF(1.0f);
    setWellColor(well, *chosen);
    if (auto* c = content()) c->setValue(colorToValue(*chosen), key);
    safeRefresh();
}

void StudioNleFontExpandableFraming::fontColorWellClicked()
{
    chooseColor("_innerColor", outlet<QWidget>("_fontColorWellOutlet"), false);
}

void StudioNleFontExpandableFraming::outlineColorWellClicked()
{
    chooseColor("_outlineColor", outlet<QWidget>("_outlineColorWellOutlet"), false);
}

void StudioNleFontExpandableFraming::backplateColorWellClicked()
{
    chooseColor("_explicitColorBackplateColor", outlet<QWidget>("_backplateColorWellOutlet"), true);
}

// Sends the default value of the row whose tag matches; tag 3, for example, sends 1 to
// "_kerningInPixels". A tag without a row, such as 5, does nothing.
void StudioNleFontExpandableFraming::buttonClicked(int tag)
{
    for (const auto& r : kRowResets) {
        if (r.tag == tag) sendToContent(r.key, Value(r.value));
    }
}

void StudioNleFontExpandableFraming::safeRefresh() { refreshMedia(std::string("Title")); }

}  // namespace qb::panels
