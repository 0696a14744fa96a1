// The export page's options: the options view of the movie export's file panel, filled from the
// kept choices or from its own controls, over the tables of ExportOptions.
#include "app/document/ProjectPageHost.h"
#include "app/document/StoryboardCuts.h"
#include "app/document/bins/EditBin.h"
#include "app/document/export/ExportOptions.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/ExportPage.h"

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStandardItemModel>

#include <cmath>

namespace qb::document {

// Looks the row up by its item data, so rows may stand in any order. A tag the box does not hold
// leaves the selection as it was and returns false.
bool selectTag(QComboBox* box, int tag)
{
    const int index = box->findData(tag);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    return true;
}

// Gives 0 when the box is empty or nothing is selected. 0 is also the tag of the "Source" frame
// rate, so a caller cannot tell the two apart.
int selectedTag(const QComboBox* box)
{
    const QVariant data = box->currentData();
    return data.isValid() ? data.toInt() : 0;
}

namespace {

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Each tag is stored as its item's user data, where selectTag and selectedTag find it. Tags
// therefore need not follow the rows.
QComboBox* popup(std::initializer_list<std::pair<const char*, int>> items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [text, tag] : items) box->addItem(QString::fromUtf8(text), tag);
    return box;
}

}  // namespace

// Builds and lays out the controls but connects none of them and sets no values.
// ExportPage::exportOptionsView() does the wiring, and applyExportOptions() fills them in.
ExportOptionsView::ExportOptionsView(QWidget* parent) : QWidget(parent)
{
    presetLabel = label("Preset:", this);
    presetOptions = popup({{"Web (640x360)", 1},
                           {"HD 720p", 2},
                           {"HD 1080p", 3},
                           {"Intermediate codec, full size", 4},
                           {"3D rows averaged", 5},
                           {"3D side by side", 6},
                           {"Custom", 7}},
                          this);
    sizeLabel = label("Size:", this);
    // "Source" has tag 4 but sits in row 3. applyExportOptions() retitles and disables it by that
    // row number, so a size added before it would shift the wrong item.
    sizeOptions = popup({{"640x360", 1}, {"1280x720", 2}, {"1920x1080", 3}, {"Source", 4}}, this);
    frameRateLabel = label("Frame rate:", this);
    // "Source" must stay in row 0, which applyExportOptions() retitles with the source's own rate.
    // The other rows are reached by tag only.
    frameRate = popup({{"Source", 0},   {"23.98", 1}, {"24", 2},   {"25", 3},    {"29.97", 4},  {"30", 5},
                       {"50", 6},       {"59.94", 7}, {"15", 8},   {"12", 9},    {"10", 10},    {"1", 11},
                       {"0.5", 12},     {"0.2", 13},  {"47.95", 14}, {"119.88", 15}, {"5", 16}, {"2", 17}},
                      this);
    encodeLabel = label("Codec:", this);
    encodeH264 = new QRadioButton(QStringLiteral("H.264"), this);
    encodeIntermediate = new QRadioButton(QStringLiteral("Intermediate"), this);
    encodeOption = new QButtonGroup(this);
    // The button ids are the codec values themselves, so checkedId() can go straight into an
    // ExportChoice and button(codec) finds the button again.
    encodeOption->addButton(encodeH264, ExportOptions::kH264);
    encodeOption->addButton(encodeIntermediate, ExportOptions::kIntermediate);
    qualityLabel = label("Quality:", this);
    qualitySlider = new QSlider(Qt::Horizontal, this);
    qualityText = label("", this);
    qualityMbps = label("Mbit/s", this);
    qualityLowLabel = label("Low", this);
    qualityMedLabel = label("Med", this);
    qualityHighLabel = label("High", this);
    qualityMedProLabel = label("Med Pro", this);
    qualityHighProLabel = label("High Pro", this);
    qualityFS1Label = label("FS1", this);
    qualityFS2Label = label("FS2", this);
    title3D = label("3D output:", this);
    options3D = new QComboBox(this);
    for (int mode = 1; mode <= 5; ++mode) options3D->addItem(ExportOptions::mode3DTitle(mode), mode);
    rateChange = label("", this);
    clipDuration = label("", this);
    fileSize = label("", this);

    // One layout for every preset: a control a preset hides keeps its place, so nothing under it
    // (nor the file panel's own fields around the view) moves when the preset changes.
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Puts a label in column 0 and its control across columns 1 to 3, then moves to the next row.
    // Rows filled by hand below advance `row` with their last widget instead.
    const auto line = [&](QWidget* a, QWidget* b) {
        grid->addWidget(a, row, 0);
        grid->addWidget(b, row++, 1, 1, 3);
    };
    line(presetLabel, presetOptions);
    line(sizeLabel, sizeOptions);
    line(frameRateLabel, frameRate);
    grid->addWidget(encodeLabel, row, 0);
    // At their own width: a click beside a radio button's text does not choose it.
    grid->addWidget(encodeH264, row, 1, Qt::AlignLeft);
    grid->addWidget(encodeIntermediate, row++, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(qualityLabel, row, 0);
    grid->addWidget(qualitySlider, row, 1, 1, 2);
    grid->addWidget(qualityText, row, 3);
    grid->addWidget(qualityMbps, row++, 4);
    // The step names sit under the slider's ends and middle, each in its own room.
    auto* steps = new QHBoxLayout;
    steps->setContentsMargins(0, 0, 0, 0);
    qualityLowLabel->setAlignment(Qt::AlignLeft);
    qualityMedLabel->setAlignment(Qt::AlignHCenter);
    qualityHighLabel->setAlignment(Qt::AlignRight);
    for (QLabel* step : {qualityLowLabel, qualityMedLabel, qualityHighLabel}) steps->addWidget(step, 1);
    grid->addLayout(steps, row++, 1, 1, 2);
    // The slider has three steps at most (Low, Med, High): these name none of them.
    for (QLabel* step : {qualityMedProLabel, qualityHighProLabel, qualityFS1Label, qualityFS2Label}) step->hide();
    line(title3D, options3D);
    rateChange->setWordWrap(true);
    grid->addWidget(rateChange, row++, 0, 1, 5);
    grid->addWidget(clipDuration, row, 0, 1, 2);
    grid->addWidget(fileSize, row, 2, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Texts that change with the preset keep their room, so the columns beside them stay put:
    // the quality's widest value, and the duration and size lines at the width they are given.
    qualityText->setMinimumWidth(qualityText->fontMetrics().horizontalAdvance(QStringLiteral("00.0")) + 4);
    // This has to run before the loop below: setting a policy from its two directions builds a new
    // one, which would drop the retain-size flag the loop sets.
    for (QLabel* text : {clipDuration, fileSize, rateChange})
        text->setSizePolicy(QSizePolicy::Ignored, text->sizePolicy().verticalPolicy());
    // sizePolicy() returns a copy, so it is changed and set back. The flag keeps a hidden
    // control's cell at full size in the grid.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // The tallest the view gets, whatever the preset, and a line for the rate note.
    rateChange->setMinimumHeight(rateChange->fontMetrics().lineSpacing() * 2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The slider counts in whole numbers, kSliderSteps to one unit of quality: a quality of 7.0 is the
// position 7 * kSliderSteps.
double ExportOptionsView::quality() const { return double(qualitySlider->value()) / kSliderSteps; }

void ExportOptionsView::setQuality(double quality)
{
    // Rounds to the nearest position, since a product landing just under a whole number would
    // otherwise lose a step. QSlider clamps to its range, so the range must be set before this is
    // called.
    qualitySlider->setValue(int(std::lround(quality * kSliderSteps)));
}

// Makes and wires the view on the first call and returns the same one afterwards. The page keeps
// it through exportOptionsView_, and the connections end with the page.
ExportOptionsView* ExportPage::exportOptionsView()
{
    if (exportOptionsView_) return exportOptionsView_.get();
    exportOptionsView_ = std::make_shared<ExportOptionsView>();
    ExportOptionsView& v = *exportOptionsView_;
    connect(v.presetOptions, &QComboBox::currentIndexChanged, this, [this] { configureExportOptions(false); });
    connect(v.sizeOptions, &QComboBox::currentIndexChanged, this, [this] { exportSizeChange(); });
    connect(v.frameRate, &QComboBox::currentIndexChanged, this, [this] { exportRateChanged(); });
    connect(v.options3D, &QComboBox::currentIndexChanged, this, [this] { configureExportOptions(false); });
    // idClicked comes from a user's click and not from setChecked(), so applying a layout does not
    // raise it. The popups and the slider do signal changes made by code.
    connect(v.encodeOption, &QButtonGroup::idClicked, this, [this] { exportEncodeChange(); });
    connect(v.qualitySlider, &QSlider::valueChanged, this, [this] { exportQualityChange(); });
    return exportOptionsView_.get();
}

std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ExportPage::singleSelectedEditBinClip()
{
    return editBin_.singleSelectedEditBinClip();
}

// Describes what would be exported: the single selected edit bin clip if there is one, else the
// storyboard. With neither, the default ExportSource comes back.
ExportSource ExportPage::exportSource()
{
    ExportSource s;
    QBObjCMediaPlayerPlayList* from = nullptr;
    // `clip` lives to the end of the function because `from` is only a bare pointer into it.
    const auto clip = singleSelectedEditBinClip();
    if (clip)
        from = clip.get();
    else
        from = shared_.playList.get();
    if (!from) return s;
    // The frame rate is playScale / playRate: a rate of 1001 with a scale of 30000 is 29.97 frames
    // a second.
    from->getPlayRateAndPlayScale(&s.playRate, &s.playScale);
    from->getFrameWidthAndHeight(&s.width, &s.height);
    from->getTotalNumPlayableFrames(&s.frames);
    s.videoStreams = from->_numberOfVideoStreams();
    return s;
}

void ExportPage::showExportSummary()
{
    // No count tells summaryText() that a clip is selected, and it then writes "Selected clip". A
    // count, even 0, makes it "Storyboard" with the cuts. The test must match the one in
    // exportSource(), or the heading and the figures would describe different things.
    const std::optional<unsigned> cuts =
        singleSelectedEditBinClip() ? std::nullopt : std::optional<unsigned>(cutCount(shared_.playList.get()));
    // The 3D output is the one the export opens with: the last export's.
    QSettings settings;
    widgets_.summary->setText(
        ExportOptions::summaryText(exportSource(), cuts, ExportOptions::restore(settings)));
}

// Reads hidden controls too; they hold what the last applyExportOptions() put there. Going from
// preset 2 to Custom thus hands on preset 2's 1280x720 and its rate as the starting point.
ExportChoice ExportPage::exportChoice()
{
    ExportOptionsView& v = *exportOptionsView();
    ExportChoice c;
    c.preset = qb::document::selectedTag(v.presetOptions);
    c.size = qb::document::selectedTag(v.sizeOptions);
    // checkedId() is -1 while neither codec button is checked, as in a view no layout has been
    // applied to yet.
    c.codec = v.encodeOption->checkedId() > 0 ? v.encodeOption->checkedId() : ExportOptions::kH264;
    c.rateTag = qb::document::selectedTag(v.frameRate);
    c.mode3D = qb::document::selectedTag(v.options3D);
    c.quality = v.quality();
    return c;
}

// Takes the wanted choices from the settings or from the controls, lets ExportOptions::configure()
// adjust them to the source, and writes the result back to the controls. The source is read anew
// each time, so a changed selection is taken into account.
void ExportPage::configureExportOptions(bool restore)
{
    // Setting the controls here raises their change signals, which would come back here.
    if (configuringExportOptions_) return;
    configuringExportOptions_ = true;
    const ExportSource source = exportSource();
    ExportChoice chosen;
    if (restore) {
        QSettings settings;
        // With no choices kept, this gives preset 2.
        chosen = ExportOptions::restore(settings);
    } else {
        chosen = exportChoice();
    }
    applyExportOptions(ExportOptions::configure(source, chosen));
    // Each way out after the flag is set must pass here; a return in between would leave it set
    // and turn later calls into no-ops.
    configuringExportOptions_ = false;
}

// Expects configuringExportOptions_ to be set by the caller, because the setters below raise
// change signals. The values come from `layout` and are not read back from the controls, so such
// signals cannot alter what is applied.
void ExportPage::applyExportOptions(const ExportOptionsLayout& layout)
{
    ExportOptionsView& v = *exportOptionsView();
    const ExportChoice& c = layout.choice;
    v.sizeOptions->setItemText(3, layout.sourceSizeTitle);
    v.frameRate->setItemText(0, layout.sourceRateTitle);
    // Disabling greys the row out but keeps it in the list. For a 4096-wide source with H.264,
    // configure() has already moved the size to 1920x1080, so the selection does not rest on the
    // disabled row.
    if (auto* model = qobject_cast<QStandardItemModel*>(v.sizeOptions->model()))
        if (QStandardItem* item = model->item(3)) item->setEnabled(layout.sourceSizeEnabled);

    qb::document::selectTag(v.presetOptions, c.preset);
    qb::document::selectTag(v.sizeOptions, c.size);
    qb::document::selectTag(v.frameRate, c.rateTag);
    qb::document::selectTag(v.options3D, c.mode3D);
    // Checking one button unchecks the other, as the group is exclusive. An id without a button
    // changes nothing.
    if (QAbstractButton* codec = v.encodeOption->button(c.codec)) codec->setChecked(true);

    // The range is set before setQuality() below, which would otherwise be clamped to the previous
    // codec's limits. A Custom H.264 maximum of 50 becomes 50 * kSliderSteps positions.
    v.qualitySlider->setMaximum(layout.sliderMaximum * ExportOptionsView::kSliderSteps);
    // With whole steps only, the lowest position is step 1. A quality of 0 is no step of the
    // intermediate codec, and intermediateQuality() would turn it into 4.
    v.qualitySlider->setMinimum(layout.tickValuesOnly ? ExportOptionsView::kSliderSteps : 0);
    v.qualitySlider->setTickPosition(QSlider::TicksBelow);
    // Multiplies before dividing, to lose less to whole-number division, and max() keeps zero tick
    // marks from dividing by zero. A maximum of 50 with 10 marks would give a tick every 5 *
    // kSliderSteps.
    v.qualitySlider->setTickInterval(layout.sliderMaximum * ExportOptionsView::kSliderSteps /
                                     std::max(1, layout.tickMarks));
    // Tick values only: the slider moves a whole step at a time.
    v.qualitySlider->setSingleStep(layout.tickValuesOnly ? ExportOptionsView::kSliderSteps : 1);
    v.qualitySlider->setPageStep(ExportOptionsView::kSliderSteps);
    v.setQuality(c.quality);
    // H.264 shows one decimal, as in "7.0"; the intermediate codec's step is cut to a whole
    // number, as in "3".
    v.qualityText->setText(c.codec == ExportOptions::kH264 ? QString::number(c.quality, 'f', 1)
                                                            : QString::number(int(c.quality)));

    v.presetLabel->setVisible(true);
    v.presetOptions->setVisible(true);
    v.sizeLabel->setVisible(layout.showSize);
    v.sizeOptions->setVisible(layout.showSize);
    v.frameRateLabel->setVisible(layout.showRate);
    v.frameRate->setVisible(layout.showRate);
    v.encodeLabel->setVisible(layout.showCodec);
    v.encodeH264->setVisible(layout.showCodec);
    v.encodeIntermediate->setVisible(layout.showCodec);
    v.qualityLabel->setVisible(layout.showSlider);
    v.qualitySlider->setVisible(layout.showSlider);
    v.qualityText->setVisible(layout.showQualityText);
    v.qualityMbps->setVisible(layout.showMbps);
    for (QLabel* step : {v.qualityLowLabel, v.qualityMedLabel, v.qualityHighLabel})
        step->setVisible(layout.showStepLabels);
    v.title3D->setVisible(layout.show3D);
    v.options3D->setVisible(layout.show3D);
    // A stereo source shows its 3D output under every preset, but the popup is enabled only where
    // the layout leaves the choice open.
    v.options3D->setEnabled(layout.choose3D);
    v.rateChange->setText(layout.rateChangeText);
    // An empty text means the rate stays as it is. A 30 fps source under preset 2 gives "Plays at
    // 30 fps; exported at 29.97 fps."
    v.rateChange->setVisible(!layout.rateChangeText.isEmpty());
    v.clipDuration->setText(layout.durationText);
    v.fileSize->setText(layout.fileSizeText);
    // The view keeps its one height (see its layout); the height of the table is not applied.
}

}  // namespace qb::document
