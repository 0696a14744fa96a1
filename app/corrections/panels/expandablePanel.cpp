/*
 * Builds and runs a collapsible section of a corrections panel: a title strip with a disclosure
 * arrow above a form that a builder fills in. initWithNib() must succeed first, because it sets
 * the shell widgets and the settings key that the expansion code depends on. The arrow's checked
 * state is the single record of open or closed; applyExpansion() turns it into geometry, and
 * panelHeight() reports the height to use. Control values go to the content object through
 * sendToContent(), which can then ask the delegate to refresh the media. The remaining helpers fit
 * sliders, fields and steppers into the available width and restyle button titles.
 */
#include "expandablePanel.h"

#include "PanelForms.h"
#include "PanelStyles.h"
#include "SectionEnableBox.h"

#include <algorithm>
#include <cmath>
#include "ui_expandablepanelshell.h"

#include "app/uikit/NumberBoxUndo.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVariant>
#include <QtDebug>

namespace qb::panels {

namespace {

constexpr const char* kTagProperty = "qbTag";
constexpr double kCollapsedHeight = 19.0;
// Must stay below kCollapsedHeight: showsInList() tests for anything taller than this, so a closed
// section (19) is still listed while a hidden one (1) is not.
constexpr double kHiddenHeight = 1.0;

// The map is created on first call, so a form can be registered during static initialisation,
// whatever order the source files are initialised in.
std::map<QString, expandablePanel::FormBuilder>& extraForms()
{
    static std::map<QString, expandablePanel::FormBuilder> forms;
    return forms;
}

// A stored "YES" (or anything a boolean setting reads as true: "Y…", "T…", a non-zero number).
bool settingIsYes(const QVariant& v)
{
    const QString s = v.toString().trimmed();
    // A setting that was never stored arrives here as an empty string, so a section the user has
    // not opened yet starts closed.
    if (s.isEmpty()) return false;
    const QChar c = s[0].toLower();
    return c == QLatin1Char('y') || c == QLatin1Char('t') || s.toInt() != 0;
}

}  // namespace

// A null control and one without the property both give 0, so an untagged button cannot be told
// from one tagged 0.
int buttonTag(const QObject* control) { return control ? control->property(kTagProperty).toInt() : 0; }
void setButtonTag(QObject* control, int tag)
{
    if (control) control->setProperty(kTagProperty, tag);
}

QColor calibratedWhite(double white, double alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }

expandablePanel::expandablePanel(QWidget* parent) : QWidget(parent) {}
// The content is let go while the controls still exist; Qt deletes the child widgets later, in the
// QWidget destructor.
expandablePanel::~expandablePanel() { binder_.setContent(nullptr); }

// Registering a name again replaces the earlier builder. Panels already built keep their form,
// since the builder is looked up only in initWithNib().
void expandablePanel::registerForm(const QString& nibName, FormBuilder builder)
{
    extraForms()[nibName] = std::move(builder);
}

bool expandablePanel::initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType)
{
    FormBuilder builder;
    // Registered forms are looked up before the built-in ones, so a registration under a built-in
    // name overrides it.
    if (auto it = extraForms().find(nibName); it != extraForms().end())
        builder = it->second;
    else if (auto b = builtInForm(nibName))
        builder = std::move(b);
    if (!builder) return false;

    // The shell object is only a set of pointers and may go out of scope; the widgets it creates
    // are children of this panel and live as long as it does.
    Ui::ExpandablePanelShell shell;
    shell.setupUi(this);
    // Every control of the form that has no style of its own: the forms' small face.
    setFont(panelFont(QStringLiteral("PFDinTextPro-Regular"), 11));
    subview_ = this;
    panel_ = shell._panel;
    showDetail_ = shell._showDetail;
    titleContentView_ = shell._titleContentView;
    sectionEnable_ = shell._sectionEnable;
    // Runs after the shell members are set, so that a builder can place its controls in them.
    if (!builder(*this)) return false;

    applicationType_ = applicationType;
    QPalette box = panel_->palette();
    box.setColor(QPalette::Window, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f));
    box.setColor(QPalette::WindowText, grey06());
    panel_->setPalette(box);
    ZVQSTextFieldUtilities::setButtonTextColor(sectionEnable_, calibratedWhite(1.0, 0.8), calibratedWhite(1.0, 0.8),
                                               panelFont(QStringLiteral("PFDinTextPro-Regular"), 11));
    titleContentView_->setStartingColor(QColor::fromRgbF(0.149f, 0.149f, 0.149f, 1.0f));
    titleContentView_->setEndingColor(QColor::fromRgbF(0.27f, 0.27f, 0.27f, 1.0f));
    titleContentView_->setGradientType(1);
    nibName_ = nibName;
    // Restored before the signals are connected, so nothing reacts to it: no setting is written
    // and the delegate is not called. That is why applyExpansion() is called by hand below. The
    // key is the form's name, so panels built from the same form share one stored state.
    showDetail_->setChecked(settingIsYes(QSettings().value(nibName_)));
    useLionScroller_ = usingOverlayScroller;

    connect(showDetail_, &QToolButton::clicked, this, [this] { showUpdate(showDetail_); });
    // A click on the title goes through the arrow's own click, so it toggles, stores and notifies
    // exactly as the arrow does. Qt emits toggled before clicked, so the new geometry is in place
    // when the delegate is told.
    connect(shell._sectionEnable, &SectionEnableBox::titleClicked, showDetail_, &QToolButton::click);
    connect(showDetail_, &QToolButton::toggled, this, [this] { applyExpansion(); });
    applyExpansion();
    return true;
}

QWidget* expandablePanel::view()
{
    squeezeIfNeeded();
    return subview_;
}

// Earlier children are hidden, not deleted, and stay owned by panel_, which also takes ownership
// of the new view. The final show() is needed because setParent() hides a widget.
void expandablePanel::setPanel(QWidget* view)
{
    if (!panel_ || !view) return;
    for (QWidget* w : panel_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->hide();
    view->setParent(panel_);
    view->move(0, 0);
    view->show();
}

bool expandablePanel::expanded() const { return showDetail_ && showDetail_->isChecked(); }

// Stores the state but does not tell the delegate, unlike a user's click; a caller that needs the
// list laid out again must see to that itself.
void expandablePanel::setExpanded(bool expanded)
{
    if (!showDetail_) return;
    showDetail_->setChecked(expanded);
    QSettings().setValue(nibName_, expanded ? QStringLiteral("YES") : QStringLiteral("NO"));
}

bool expandablePanel::showsInList() { return panelHeight() > kHiddenHeight; }

double expandablePanel::panelHeight()
{
    if (delegate_ && !delegate_->canShowPanel(this)) {
        // A delegate's refusal is overruled when the content's clipIs3D is a non-zero number. No
        // content, no such value or one that is not a number counts as zero, and the panel stays
        // hidden.
        const auto is3D = content() ? content()->valueForKey("clipIs3D") : std::nullopt;
        const auto on = is3D ? is3D->toDouble() : std::nullopt;
        if (!on || *on == 0) return kHiddenHeight;
    }
    if (!expanded()) return kCollapsedHeight;
    return panel_ ? double(float(panel_->height())) : kHiddenHeight;
}

void expandablePanel::applyExpansion()
{
    if (showDetail_) showDetail_->setArrowType(expanded() ? Qt::DownArrow : Qt::RightArrow);
    // panel_ keeps its full height while hidden, so reopening can read the height back from it.
    if (panel_) resize(width(), expanded() ? panel_->height() : int(kCollapsedHeight));
    // A closed section's controls are cut off, not gone: hidden, Tab passes them by.
    if (panel_) panel_->setVisible(expanded());
}

void expandablePanel::setContent(PanelContent* content) { binder_.setContent(content); }

void expandablePanel::showUpdate(QObject* sender)
{
    if (!delegate_) return;
    if (sender == showDetail_) QSettings().setValue(nibName_, expanded() ? QStringLiteral("YES") : QStringLiteral("NO"));
    delegate_->showHideChange();
}

void expandablePanel::eyeUpdate(QObject*)
{
    if (delegate_) delegate_->showHideChange();
}

void expandablePanel::buttonPressed(QObject* sender)
{
    const int tag = buttonTag(sender);
    qInfo("Unhandled Button pressed source %d button %d", tagGroup(tag), tagIndex(tag));
}

// Takes the amount off the slider's width and shifts the field and stepper left by as much,
// keeping the gaps between them. Each call squeezes again, so callers must pass only the overflow
// that remains.
void expandablePanel::squeezeControls(QWidget* slider, QWidget* text, QWidget* stepper, double amount)
{
    if (useLionScroller_) return;
    const int d = int(std::lround(amount));
    if (slider) slider->resize(slider->width() - d, slider->height());
    if (text) text->move(text->x() - d, text->y());
    if (stepper) stepper->move(stepper->x() - d, stepper->y());
}

void expandablePanel::squeezeSliderRows(const std::vector<SliderRow>& rows)
{
    if (rows.empty() || !rows.front().stepper || !subview_) return;
    const QWidget* s = rows.front().stepper;
    // The first row's stepper stands for all rows. With x 250, width 60 and a view 300 wide, the
    // overflow is 10; once squeezed it measures 0, so a repeated call changes nothing.
    const double overflow = double(s->x() + s->width() - subview_->width());
    if (overflow <= 0) return;
    // squeezeControls() returns at once while this flag is set, so it has to be cleared before the
    // loop.
    useLionScroller_ = false;
    for (const auto& r : rows) squeezeControls(r.slider, r.text, r.stepper, overflow);
}

namespace {
// A box that needs `needed` pixels widens to its left, taking them from the slider beside it
// (never more than the slider has).
void growLeftIntoSlider(QWidget* box, QWidget* slider, int needed)
{
    // The right edge stays put. A box at x 200, 40 wide and needing 55, grows by 15 to x 185, and
    // a slider of 100 shrinks to 85.
    const int grow = std::min(needed - box->width(), slider->width());
    if (grow <= 0) return;
    box->setGeometry(box->x() - grow, box->y(), box->width() + grow, box->height());
    slider->resize(slider->width() - grow, slider->height());
}
}  // namespace

void expandablePanel::fitFieldToSliderRange(const SliderRow& row)
{
    auto* field = qobject_cast<QLineEdit*>(row.text);
    auto* slider = qobject_cast<QAbstractSlider*>(row.slider);
    const NumberFormatter* format = field ? formatterOf(field) : nullptr;
    if (!format || !slider) return;
    const double scale = sliderScale(slider);
    const QFontMetrics metrics = field->fontMetrics();
    int text = 0;
    // Both ends are measured because the minimum can be the wider text: -100 takes more room than
    // 100.
    for (const int end : {slider->minimum(), slider->maximum()})
        text = std::max(text, metrics.horizontalAdvance(format->format(end / scale)));
    // As the line edit sizes itself: two pixels either side of the text, its margins, its frame.
    constexpr int kTextSideMargin = 2, kCursorWidth = 1;
    const QMargins margins = field->textMargins();
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QSize contents(text + 2 * kTextSideMargin + kCursorWidth + margins.left() + margins.right(), metrics.height());
    const int needed = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width();
    growLeftIntoSlider(field, slider, needed);
}

void expandablePanel::fitSteppersToSliderRanges(const std::vector<SliderRow>& rows)
{
    // The width each row's stepper needs, its decimals set; the widest for all, so that the
    // numbers line up.
    int widest = 0;
    for (const SliderRow& row : rows) {
        auto* stepper = qobject_cast<QDoubleSpinBox*>(row.stepper);
        auto* slider = qobject_cast<QAbstractSlider*>(row.slider);
        if (!stepper || !slider) continue;
        const double scale = sliderScale(slider);
        // As many decimals as a slider step has: a scale of 1000 reads to three.
        stepper->setDecimals(std::clamp(int(std::lround(std::log10(std::max(scale, 1.0)))), 0, 6));
        const QFontMetrics metrics = stepper->fontMetrics();
        int text = 0;
        for (const int end : {slider->minimum(), slider->maximum()})
            text = std::max(text, metrics.horizontalAdvance(stepper->textFromValue(end / scale)));
        // The arrows and the frame take a fixed share of the box; its edit field gets the rest.
        QStyleOptionSpinBox option;
        option.initFrom(stepper);
        // The 400 is only a trial width, as just the difference from the edit field is used. If
        // the style leaves 380 for editing, arrows and frame take 20; a text of 30 then needs 20 +
        // 30 + 4 + 1 = 55.
        option.rect = QRect(0, 0, 400, stepper->height());
        option.frame = stepper->hasFrame();
        option.buttonSymbols = stepper->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                             QStyle::SC_SpinBoxDown;
        const QRect edit =
            stepper->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, stepper);
        // As the line edit lays its text out: two pixels either side and room for the cursor.
        constexpr int kTextSideMargin = 2, kCursorWidth = 1;
        widest = std::max(widest, option.rect.width() - edit.width() + text + 2 * kTextSideMargin + kCursorWidth);
    }
    // A second pass, because the widest need is known only after every row is measured. Steppers
    // already that wide are left alone.
    for (const SliderRow& row : rows) {
        QWidget* stepper = row.stepper;
        QWidget* slider = row.slider;
        if (qobject_cast<QDoubleSpinBox*>(stepper) && slider) growLeftIntoSlider(stepper, slider, widest);
    }
}

void expandablePanel::setButtonColor(QAbstractButton* button, const QColor& color)
{
    if (!button) return;
    const StyledText old = styledText(button);
    if (old.text.isEmpty()) return;
    // The first character's format is applied to the whole title, so any differences between runs
    // are lost. Font and alignment carry over; only the colour changes.
    QTextCharFormat format = old.formatAt(0);
    format.setForeground(color);
    StyledText styled;
    styled.text = button->text();
    styled.alignment = old.alignment;
    styled.lineBreak = old.lineBreak;
    QTextLayout::FormatRange run;
    run.start = 0;
    run.length = int(styled.text.size());
    run.format = format;
    styled.runs.push_back(run);
    setStyledText(button, styled);
}

void expandablePanel::setMatrixColor(QButtonGroup* matrix, const QColor& color)
{
    if (!matrix) return;
    for (QAbstractButton* cell : matrix->buttons()) setButtonColor(cell, color);
}

void expandablePanel::setMinMaxOnNumberFormatter(NumberFormatter& formatter, float minimum, float maximum)
{
    formatter.setMinimum(double(minimum));
    formatter.setMaximum(double(maximum));
}

void expandablePanel::setMinMaxOnNumberFormatter(NumberFormatter& formatter, const QAbstractSlider* slider)
{
    if (!slider) return;
    // Slider positions are whole numbers, so they are divided by the scale to get the values
    // shown: 0 to 1000 at a scale of 10 limits the formatter to 0 to 100.
    const double scale = sliderScale(slider);
    setMinMaxOnNumberFormatter(formatter, float(slider->minimum() / scale), float(slider->maximum() / scale));
}

// The pointer is borrowed from the map; giving the field another formatter may destroy the one
// returned here.
NumberFormatter* expandablePanel::formatterOf(const QLineEdit* field) const
{
    const auto it = formatters_.find(field);
    return it == formatters_.end() ? nullptr : it->second.get();
}

void expandablePanel::setFormatterOf(QLineEdit* field, std::shared_ptr<NumberFormatter> formatter)
{
    qb::markNumberBox(field);
    formatters_[field] = std::move(formatter);
}

// The value is written before the refresh, so the delegate finds the new one in the content. With
// no content the value is dropped, but a requested refresh still goes out.
void expandablePanel::sendToContent(const char* key, const Value& value, bool refresh)
{
    if (auto* c = content()) c->setValue(value, key);
    if (refresh) refreshMedia();
}

void expandablePanel::refreshMedia(const std::optional<std::string>& key)
{
    if (delegate_) delegate_->refreshMedia(this, key);
}

bool expandablePanel::runButtonTable(std::span<const ButtonAction> table, int index)
{
    bool found = false;
    for (const auto& a : table) {
        // The search goes on after a match, so one button can set several keys. Entries are sent
        // in table order, and a refresh flag on the last one alone gives a single refresh after
        // all are written.
        if (a.index != index) continue;
        found = true;
        sendToContent(a.key, Value(a.number), a.refresh);
    }
    return found;
}

std::optional<std::int64_t> expandablePanel::contentInteger(std::string_view key) const
{
    const auto v = content() ? content()->valueForKey(key) : std::nullopt;
    // Empty, not 0, when there is no content, no value for the key or no integer to be had from
    // it, so callers can tell these from a stored zero.
    return v ? v->toInt64() : std::nullopt;
}

}  // namespace qb::panels
