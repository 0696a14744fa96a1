/*
 * Builds the dialog for naming a new preset and turns its check boxes back into settings. The
 * group flags tie it together: each one names a check box, supplies its starting state from the
 * clip's dictionary, and is the key its answer is written under. The caller runs the dialog first
 * and, on a 1, takes the trimmed name and the filtered copy; the clip's own dictionary is not
 * touched.
 */
#include "app/corrections/dialogs/PresetFilterController.h"

#include "libs/corrections/PresetSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::corrections {

namespace {

// The last return serves whichever flag the tests above do not match, which among kGroupFlags is
// "applyVignette" alone. A flag added to kGroupFlags needs its own line here, or its box is titled
// "Vignette" too.
const char* groupTitle(std::string_view flag)
{
    if (flag == "applyCurves") return QT_TRANSLATE_NOOP("PresetFilterController", "Curves");
    if (flag == "apply3DCorrections") return QT_TRANSLATE_NOOP("PresetFilterController", "3D corrections");
    if (flag == "applyWB") return QT_TRANSLATE_NOOP("PresetFilterController", "White balance");
    if (flag == "applyPrimaries") return QT_TRANSLATE_NOOP("PresetFilterController", "Primaries");
    if (flag == "applyLooks") return QT_TRANSLATE_NOOP("PresetFilterController", "Look");
    if (flag == "applyFraming") return QT_TRANSLATE_NOOP("PresetFilterController", "Framing");
    return QT_TRANSLATE_NOOP("PresetFilterController", "Vignette");
}

}  // namespace

PresetFilterController::PresetFilterController(Dictionary clipSettings, QWidget* parent)
    : QDialog(parent), settings_(std::move(clipSettings))
{
    setWindowTitle(tr("New Preset"));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("presetName");
    name_->setPlaceholderText(tr("Preset name"));
    form->addRow(tr("Name:"), name_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (const char* flag : kGroupFlags) {
        auto* box = new QCheckBox(tr(groupTitle(flag)), this);
        // groupBox() finds the box by this object name, so it must stay equal to the flag.
        box->setObjectName(flag);
        box->setChecked(presetFlagOn(settings_, flag));
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(tr("Save Preset"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A preset is kept by its name: no name, no preset.
    ok_->setEnabled(false);
    connect(name_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(goodName()); });
}

// The name is tested again after exec(), so an accept that did not come through the Save button
// still gives 0 when the name is blank.
int PresetFilterController::runModal()
{
    const int code = exec();
    hide();
    return code == QDialog::Accepted && goodName() ? 1 : 0;
}

QCheckBox* PresetFilterController::groupBox(const std::string& flag) const
{
    return findChild<QCheckBox*>(QString::fromStdString(flag));
}

bool PresetFilterController::goodName() const { return !name_->text().trimmed().isEmpty(); }

std::string PresetFilterController::presetName() const { return name_->text().trimmed().toStdString(); }

// All seven flags are written, including those the clip did not have, so a missing flag becomes an
// explicit false unless its box is ticked. The name is not put in; presetName() gives it
// separately.
Dictionary PresetFilterController::filteredPreset() const
{
    Dictionary preset = settings_;
    for (const char* flag : kGroupFlags) preset[flag] = Value(groupBox(flag)->isChecked());
    return preset;
}

}  // namespace qb::corrections
