/*
 * Builds the sheet's controls in the constructor and translates between them and ImportSettings.
 * Each menu item carries a tag, and selections are stored and found by tag, so menu order and tag
 * numbers are independent. The frame skip count is shown twice, as text and on a logarithmic
 * slider. The text holds the exact count, which settings() reads, while the slider only
 * approximates it. Edits in either control update the other without echoing back.
 */
#include "app/document/import/AdvancedSettingsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Upper end of the skip count for the validator, the slider's range and both conversions between
// slider and text.
constexpr int kMaxSkip = 1000;

// findData() answers -1 for a tag without an item. The box then falls back to its first item,
// which is "Source" in both menus, instead of showing nothing.
void selectTag(QComboBox* box, int tag)
{
    const int index = box->findData(tag);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

int tagOf(const QComboBox* box) { return box->currentIndex() >= 0 ? box->currentData().toInt() : -1; }

}  // namespace

AdvancedSettingsSheet::AdvancedSettingsSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("_advancedSettingsPanel"));
    setWindowTitle(tr("Advanced Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    imageResize = new QComboBox(this);
    imageResize->setObjectName(QStringLiteral("_imageResize"));
    // Tags do not follow menu order: 1080p is 3 but comes before 960p, which is 2. An item's index
    // must therefore not be used as its tag.
    const std::pair<const char*, int> sizes[] = {{"Source", 0}, {"1440p", 1}, {"1080p", 3}, {"960p", 2},
                                                 {"720p", 4},   {"576p", 5},  {"480p", 6}};
    for (const auto& [name, tag] : sizes) imageResize->addItem(tr(name), tag);
    form->addRow(tr("Output size"), imageResize);

    frameRateChange = new QComboBox(this);
    frameRateChange->setObjectName(QStringLiteral("_frameRateChange"));
    struct Rate {
        const char* name;
        int tag;
        bool slow;  // the time-lapse rates of still sequences
    };
    // No item has tag 5, so showing settings with that rate selects "Source" through selectTag().
    const Rate rates[] = {{"Source", 0, false}, {"23.98p", 1, false}, {"24p", 2, false},   {"25p", 3, false},
                          {"29.97p", 4, false}, {"48p", 14, false},   {"50p", 6, false},   {"59.94p", 7, false},
                          {"120p", 15, false},  {"15p", 8, true},     {"12p", 9, true},    {"10p", 10, true},
                          {"5p", 16, true},     {"2p", 17, true},     {"1p", 11, true},    {"0.5p", 12, true},
                          {"0.2p", 13, true}};
    for (const Rate& rate : rates) {
        frameRateChange->addItem(tr(rate.name), rate.tag);
        // The item just added is the last one, hence count() - 1. Other rates hold nothing under
        // kActionRole.
        if (rate.slow)
            frameRateChange->setItemData(frameRateChange->count() - 1, QString::fromLatin1(kSlowRateAction), kActionRole);
    }
    form->addRow(tr("Frame rate"), frameRateChange);

    encodeQuality = new QSlider(Qt::Horizontal, this);
    encodeQuality->setObjectName(QStringLiteral("_encodeQuality"));
    encodeQuality->setRange(1, 5);
    encodeQuality->setValue(2);
    form->addRow(tr("Quality"), encodeQuality);

    // Takes the member pointer by reference so that it can fill it in. Boxes go into the outer
    // layout at once, so the order of the calls is their order on the sheet.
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

    box(skipFramesOnConversion, "skipFramesOnConversion", tr("Keep one frame in"));
    frameSkipText = new QLineEdit(QStringLiteral("2"), this);
    frameSkipText->setObjectName(QStringLiteral("_frameSkipText"));
    // The validator still lets the field be empty while the user types, so readers of the text
    // clamp it themselves.
    frameSkipText->setValidator(new QIntValidator(1, kMaxSkip, frameSkipText));
    frameSkipSlider = new QSlider(Qt::Horizontal, this);
    frameSkipSlider->setObjectName(QStringLiteral("_frameSkipSlider"));
    // Comes to 0 to 300, since log10(1000) is 3.
    frameSkipSlider->setRange(0, int(std::lround(100 * std::log10(double(kMaxSkip)))));
    auto* skipRow = new QHBoxLayout;
    skipRow->addWidget(frameSkipText);
    skipRow->addWidget(frameSkipSlider);
    layout->addLayout(skipRow);
    box(blendFamesOnSkip, "blendFamesOnSkip", tr("Blend skipped frames"));
    // textEdited fires for the user's typing but not for setText(), so text written by
    // skipSliderMoved() does not come back to move the slider.
    connect(frameSkipText, &QLineEdit::textEdited, this, [this] { skipTextEdited(); });
    connect(frameSkipSlider, &QSlider::valueChanged, this, [this](int v) { skipSliderMoved(v); });
    // The initial "2" sends no signal, so the slider is placed by hand: 100 * log10(2) is 30.1,
    // position 30.
    skipTextEdited();

    box(applyToFuture, "_applyToFuture", tr("Apply to future imports"));

    auto* buttons = new QHBoxLayout;
    cancel = new QPushButton(tr("Cancel"), this);
    ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

void AdvancedSettingsSheet::skipTextEdited()
{
    const int count = std::clamp(frameSkipText->text().toInt(), 1, kMaxSkip);
    // Without the blocker the slider's signal would overwrite what is being typed with a rounded
    // count: 700 gives position 285, which reads back as 708.
    const QSignalBlocker quiet(frameSkipSlider);
    frameSkipSlider->setValue(int(std::lround(100 * std::log10(double(count)))));
}

// Inverse of the scale in skipTextEdited(): position 150 gives 10^1.5, about 31.6, so 32. Steps
// are coarse at the low end, where positions 0 to 17 all give 1.
void AdvancedSettingsSheet::skipSliderMoved(int value)
{
    const int count = std::clamp(int(std::lround(std::pow(10.0, value / 100.0))), 1, kMaxSkip);
    frameSkipText->setText(QString::number(count));
}

void AdvancedSettingsSheet::setSourceTitles(int width, int height, double rate)
{
    // Looks the item up by its tag and changes only the visible text, so the tag and the current
    // selection stay as they are.
    imageResize->setItemText(imageResize->findData(0), QStringLiteral("Source (%1x%2)").arg(width).arg(height));
    frameRateChange->setItemText(frameRateChange->findData(0),
                                 QStringLiteral("Source (%1)").arg(QString::fromStdString(qb::ImportSettings::stringRate(rate))));
}

qb::ImportSettings AdvancedSettingsSheet::settings() const
{
    qb::ImportSettings s;
    s.sizeTag = tagOf(imageResize);
    s.rateTag = tagOf(frameRateChange);
    s.quality = encodeQuality->value();
    s.force16_9 = force16_9->isChecked();
    s.deinterlace = deInterlace->isChecked();
    s.removeFisheye = removeFisheye->isChecked();
    s.preserveHorizontalFov = preserveHorizontalFov->isChecked();
    s.skipFrames = skipFramesOnConversion->isChecked();
    // Empty text converts to 0, which is raised to 1, so the count handed on is at least one.
    s.skipCount = std::max(1, frameSkipText->text().toInt());
    s.blendFrames = blendFamesOnSkip->isChecked();
    return s;
}

void AdvancedSettingsSheet::showSettings(const qb::ImportSettings& s)
{
    selectTag(imageResize, s.sizeTag);
    selectTag(frameRateChange, s.rateTag);
    // The slider holds the value within its range of 1 to 5.
    encodeQuality->setValue(s.quality);
    force16_9->setChecked(s.force16_9);
    deInterlace->setChecked(s.deinterlace);
    removeFisheye->setChecked(s.removeFisheye);
    preserveHorizontalFov->setChecked(s.preserveHorizontalFov);
    skipFramesOnConversion->setChecked(s.skipFrames);
    frameSkipText->setText(QString::number(std::max(1, s.skipCount)));
    // setText() does not emit textEdited, so the slider has to be brought into line here.
    skipTextEdited();
    blendFamesOnSkip->setChecked(s.blendFrames);
}
