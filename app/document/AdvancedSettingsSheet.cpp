/*
 * Builds the sheet's widgets in one column: a form with the two choices, the check boxes, then the
 * buttons. It connects no signals, so the choices simply stay in the widgets until they are read.
 * Each combo item carries its meaning as data, apart from its translated text. The dialog is the
 * parent of the widgets and deletes them with itself.
 */
#include "app/document/AdvancedSettingsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

AdvancedSettingsSheet::AdvancedSettingsSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("_advancedSettingsPanel"));
    setWindowTitle(tr("Advanced Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    imageResize = new QComboBox(this);
    imageResize->setObjectName(QStringLiteral("_imageResize"));
    // Tag 2 keeps the source's size; the others are 16:9 frames.
    const std::pair<const char*, int> sizes[] = {{"1920 × 1080", 1}, {"Same as source", 2}, {"1280 × 720", 3},
                                                 {"960 × 540", 4},   {"640 × 360", 5},      {"480 × 270", 6}};
    for (const auto& [name, tag] : sizes) imageResize->addItem(tr(name), tag);
    // This is a position, not a tag: index 1 is "Same as source", whose tag is 2.
    imageResize->setCurrentIndex(1);
    form->addRow(tr("Output size"), imageResize);

    frameRateChange = new QComboBox(this);
    frameRateChange->setObjectName(QStringLiteral("_frameRateChange"));
    frameRateChange->addItem(tr("Same as source"), 0);
    frameRateChange->addItem(tr("Slow motion"), 1);
    // Index 1 is the slow motion item just added, so it must follow both addItem calls. The first
    // item names no action.
    frameRateChange->setItemData(1, QString::fromLatin1(kSlowRateAction), kActionRole);
    form->addRow(tr("Frame rate"), frameRateChange);

    // The member is taken by reference because the box is created here and stored into it. Boxes
    // appear in the order of the calls below.
    const auto box = [this, layout](QCheckBox*& field, const char* name, const QString& text) {
        field = new QCheckBox(text, this);
        field->setObjectName(QString::fromLatin1(name));
        layout->addWidget(field);
    };
    box(removeFisheye, "_removeFisheye", tr("Remove fisheye"));
    box(force16_9, "_force16_9", tr("Force 16:9"));
    box(canon601Source, "_canon601Source", tr("Source uses Rec. 601 colour"));
    box(filter420To422, "_filter420To422", tr("Filter 4:2:0 to 4:2:2"));
    box(deInterlace, "_deInterlace", tr("Deinterlace"));
    box(preserveHorizontalFov, "_preserveHorizontalFov", tr("Preserve horizontal field of view"));
    box(applyToFuture, "_applyToFuture", tr("Apply to future imports"));

    auto* buttons = new QHBoxLayout;
    cancel = new QPushButton(tr("Cancel"), this);
    ok = new QPushButton(tr("OK"), this);
    // Enter presses this button unless another one has the focus.
    ok->setDefault(true);
    // The stretch comes first and takes the spare width, keeping both buttons together at the far
    // end.
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}
