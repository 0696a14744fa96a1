/*
 * Two dialogs show progress on a bar that counts whole steps, each a hundredth of a unit. Values
 * pass through toSteps on their way in and are divided by kScale on their way out. They differ in
 * how a cancel is told: the movie-building window calls its delegate and stays open, while the
 * file sheet sets a flag for its owner to read and closes itself.
 */
#include "app/uikit/ProgressDialogs.h"

#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSProgressIndicator.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qb {
namespace {

// Bars count in whole steps; fractional ranges are kept in hundredths.
constexpr double kScale = 100.0;

// NaN (a share of nothing, 0 / 0) is no progress; clamp would hand it on to an undefined
// conversion.
int toSteps(double v)
{
    if (std::isnan(v)) return 0;
    // Rounded, then held to int's limits, because converting a double outside them is undefined.
    // 33.337 becomes 3334 steps and reads back as 33.34.
    return int(std::clamp(std::round(v * kScale), double(INT_MIN), double(INT_MAX)));
}

}  // namespace

MovieBuildProgressController& MovieBuildProgressController::sharedInstance()
{
    static auto* instance = new MovieBuildProgressController;  // lives for the whole run
    return *instance;
}

MovieBuildProgressController::MovieBuildProgressController(QWidget* parent)
    : QDialog(parent),
      title_(new QLabel(tr("Preparing clips"), this)),
      message_(new QLabel(this)),
      bar_(new ZQSProgressIndicator(this)),
      cancel_(new ZQSGradientButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Preparing clips"));
    useStudioBackground(this);
    bar_->setRange(0, toSteps(100));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    ZVQSTextFieldUtilities::setField(title_, 14);
    connect(cancel_, &QPushButton::clicked, this, [this] { handleOKUpdate(kCancelTag); });
}

void MovieBuildProgressController::showStatus(bool show)
{
    if (show) {
        bar_->setValue(0);
        this->show();
        raise();
        activateWindow();
    } else {
        hide();
    }
    showing_ = show;
}

// 42.5 sets 4250 of 10000 steps. QProgressBar ignores a value outside its range, so 120 leaves the
// bar where it was.
void MovieBuildProgressController::setProgress(double percent) { bar_->setValue(toSteps(percent)); }

double MovieBuildProgressController::progress() const { return bar_->value() / kScale; }

void MovieBuildProgressController::handleOKUpdate(int tag)
{
    // The delegate is a plain pointer, so it must be unset before it dies; the shared window
    // outlives most listeners.
    if (delegate_) delegate_->statusOKCancel(tag);
}

ZVFilesReadSheetDisplay::ZVFilesReadSheetDisplay(double minimum, double maximum, QWidget* parent)
    : QDialog(parent),
      bar_(new ZQSProgressIndicator(this)),
      fileLabel_(new QLabel(this)),
      cancel_(new ZQSGradientButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Reading files"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setRange(minimum, maximum);
    connect(cancel_, &QPushButton::clicked, this, &ZVFilesReadSheetDisplay::cancelTheWindowDisplay);
}

void ZVFilesReadSheetDisplay::setRange(double minimum, double maximum)
{
    bar_->hide();
    bar_->setMaximum(toSteps(maximum));
    bar_->setMinimum(toSteps(minimum));
    bar_->setValue(toSteps(0.0));
    // An empty range stays hidden: QProgressBar would draw 0 to 0 as a busy bar.
    bar_->setVisible(minimum < maximum);
}

ZVFilesReadSheetDisplay::~ZVFilesReadSheetDisplay() { close(); }

void ZVFilesReadSheetDisplay::updateFileProgress(const QString& fileName)
{
    // Over a range of 0 to 3, the third call reaches 300 steps. A fourth asks for 400, which the
    // bar ignores, though the label still changes.
    bar_->setValue(bar_->value() + toSteps(1.0));
    fileLabel_->setText(fileName);
    // Paints now, without waiting for the event loop, which a caller reading files in a loop may
    // not reach.
    repaint();
}

void ZVFilesReadSheetDisplay::setFileProgress(double done, const QString& text)
{
    // Cut to the maximum, since a larger value would be ignored and leave the bar behind. With a
    // range of 2 to 5, 1.5 done gives 200 + 150 = 350 steps.
    bar_->setValue(std::min(bar_->maximum(), bar_->minimum() + toSteps(done)));
    fileLabel_->setText(text);
}

void ZVFilesReadSheetDisplay::cancelTheWindowDisplay()
{
    // Set before closing, so that code woken by the close already finds it true. Nothing here
    // clears it again, not even setRange.
    cancelled_ = true;
    close();
}

double ZVFilesReadSheetDisplay::progressValue() const { return bar_->value() / kScale; }
double ZVFilesReadSheetDisplay::progressMinimumValue() const { return bar_->minimum() / kScale; }
double ZVFilesReadSheetDisplay::progressMaximumValue() const { return bar_->maximum() / kScale; }

}  // namespace qb
