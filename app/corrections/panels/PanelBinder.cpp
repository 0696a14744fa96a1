/*
 * Ties form controls to the keys of a PanelContent. Each bind method stores a function that shows
 * a value in its control, and for controls that can be edited it also connects the change signal
 * to write. A change in the content makes reload show the bound keys again; an edit goes through
 * write to the content. Binding a null control does nothing.
 */
#include "PanelBinder.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace qb::panels {

namespace {

const corrections::ValueTransformer* transformerNamed(const char* name)
{
    return name ? corrections::valueTransformerNamed(name) : nullptr;
}

double toControl(const corrections::ValueTransformer* t, double v)
{
    // Transformers work in float, so a transformed value keeps only float precision; without one
    // the double passes unchanged.
    return t ? double(t->transformed(float(v))) : v;
}

double fromControl(const corrections::ValueTransformer* t, double v)
{
    return t ? double(t->reverseTransformed(float(v))) : v;
}

}  // namespace

PanelBinder::~PanelBinder() { QObject::disconnect(contentConnection_); }

void PanelBinder::setContent(PanelContent* content)
{
    // Dropped first, or the former content would go on causing reloads.
    QObject::disconnect(contentConnection_);
    contentConnection_ = {};
    content_ = content;
    if (content) {
        // Any change may move other keys (a reset, a kelvin that sets the gains): reload all.
        contentConnection_ = connect(content, &PanelContent::valueChanged, this, [this] {
            // Marks reloads started by the content, during which bindField spares text being
            // typed. Reloads after a refused entry leave it false and overwrite the field.
            followingContent_ = true;
            reload();
            followingContent_ = false;
        });
    }
    reload();
}

void PanelBinder::add(Binding b)
{
    bindings_.push_back(std::move(b));
}

void PanelBinder::reload()
{
    if (!content_) return;
    // Showing a value makes controls send their own change signals. While this is set write drops
    // them, so a slider's rounded position does not replace the exact value.
    loading_ = true;
    for (const auto& b : bindings_) {
        const auto v = content_->valueForKey(b.key);
        // A key without a value, or with one that is not a number, leaves its control as it was.
        if (!v) continue;
        if (const auto d = v->toDouble()) b.show(*d);
    }
    loading_ = false;
}

void PanelBinder::write(const std::string& key, const corrections::ValueTransformer* t, double controlValue)
{
    const double v = fromControl(t, controlValue);
    if (!std::isfinite(v)) {
        reload();
        return;
    }
    write(key, Value(v));
}

void PanelBinder::write(const std::string& key, const Value& value)
{
    if (loading_ || !content_) return;
    // On a refusal the control still shows what was entered; the reload puts back what the content
    // holds.
    if (content_->setValue(value, key) != KeyStatus::ok) reload();
}

void PanelBinder::bindSlider(QAbstractSlider* slider, std::string key, const char* transformer, double scale)
{
    if (!slider) return;
    const auto* t = transformerNamed(transformer);
    add({key, t, [slider, t, scale](double v) {
             // Slider positions are whole numbers, so scale spreads the value over them: with a
             // scale of 1000, 0.25 sits at position 250, and position 250 is written as 0.25.
             const double c = toControl(t, v) * scale;
             // Rounding needs a finite number. Minus infinity goes to the minimum, plus infinity
             // and NaN to the maximum.
             if (!std::isfinite(c)) {
                 slider->setValue(c < 0 ? slider->minimum() : slider->maximum());
                 return;
             }
             slider->setValue(int(std::lround(std::clamp(c, double(slider->minimum()), double(slider->maximum())))));
         }});
    connect(slider, &QAbstractSlider::valueChanged, this,
            [this, key, t, scale](int position) { write(key, t, position / scale); });
}

void PanelBinder::bindField(QLineEdit* field, std::string key, std::shared_ptr<const NumberFormatter> formatter,
                            const char* transformer)
{
    if (!field) return;
    const auto* t = transformerNamed(transformer);
    add({key, t, [this, field, t, formatter](double v) {
             // The clip reports changes while a person types (the play head's keyframe values, a
             // redraw); what they typed and see is what goes in when they leave the field.
             if (followingContent_ && field->isModified() && field->window()->focusWidget() == field) return;
             field->setText(formatter->format(toControl(t, v)));
         }});
    connect(field, &QLineEdit::editingFinished, this, [this, field, key, t, formatter] {
        // Cleared before the write: after Enter the field still has the focus, and the content's
        // reload would otherwise skip it and leave the text unformatted.
        field->setModified(false);
        if (const auto v = formatter->parse(field->text()))
            write(key, t, *v);
        else
            reload();
    });
}

void PanelBinder::bindStepper(QDoubleSpinBox* stepper, std::string key, const char* transformer)
{
    if (!stepper) return;
    const auto* t = transformerNamed(transformer);
    add({key, t, [stepper, t](double v) { stepper->setValue(toControl(t, v)); }});
    connect(stepper, &QDoubleSpinBox::valueChanged, this, [this, key, t](double v) { write(key, t, v); });
}

void PanelBinder::bindCheck(QAbstractButton* box, std::string key)
{
    if (!box) return;
    add({key, nullptr, [box](double v) { box->setChecked(v != 0); }});
    connect(box, &QAbstractButton::toggled, this, [this, key](bool on) { write(key, Value(on)); });
}

void PanelBinder::bindMatrix(QButtonGroup* matrix, std::string key)
{
    if (!matrix) return;
    add({key, nullptr, [matrix](double v) {
             if (auto* b = matrix->button(int(v))) b->setChecked(true);
         }});
    // The signal comes for the button going off as well as the one going on; only the latter's id
    // is the new value.
    connect(matrix, &QButtonGroup::idToggled, this, [this, key](int id, bool on) {
        if (on) write(key, Value(id));
    });
}

void PanelBinder::bindPopup(QComboBox* popup, std::string key, int offset)
{
    if (!popup) return;
    add({key, nullptr, [popup, offset](double v) {
             // Items with data are matched by it, the others by position: with an offset of 1, the
             // value 3 selects item 2 if that item has no data.
             int i = popup->findData(qlonglong(v));
             const double index = v - offset;
             if (i < 0 && index >= 0 && index < popup->count() && !popup->itemData(int(index)).isValid()) i = int(index);
             if (i >= 0) popup->setCurrentIndex(i);
         }});
    // Sent only when a person picks an item, so selections made by a reload are not written back.
    connect(popup, &QComboBox::activated, this, [this, popup, key, offset](int index) {
        const QVariant data = popup->itemData(index);
        write(key, Value(static_cast<long long>(data.isValid() ? data.toLongLong() : index + offset)));
    });
}

void PanelBinder::bindEnabled(QWidget* control, std::string key)
{
    if (!control) return;
    // One way only: the key drives the control's state and nothing is written back.
    add({key, nullptr, [control](double v) { control->setEnabled(v != 0); }});
}

void PanelBinder::bindHidden(QWidget* control, std::string key)
{
    if (!control) return;
    add({key, nullptr, [control](double v) { control->setHidden(v != 0); }});
}

}  // namespace qb::panels
