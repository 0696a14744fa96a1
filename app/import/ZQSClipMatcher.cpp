/*
 * Lets the user put one clip in each eye's slot, compares the two and joins them into a stereo
 * clip. Every button carries a tag and ends up in matchwindowButtonClick, and each change of a
 * slot made there or by addClip is followed by updateDisplayFromItems, which redraws both sides
 * and decides whether OK is enabled. Stepping moves both previews by time rather than by frame
 * number. A chosen file is described on a worker thread, which only posts its result; the slots
 * themselves are changed on the main thread.
 */
#include "app/import/ZQSClipMatcher.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "app/import/ImportChooser.h"
#include "app/import/ImportValues.h"
#include "app/uikit/QBMovieView.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"

namespace qb {

namespace fs = std::filesystem;

namespace {

constexpr char kTagProperty[] = "tag";

std::string nameOf(const ZQSImportItem& clip) {
    // A clip of a single eye keeps its file as the right eye's, whichever slot it ends in. The
    // stem drops the folder and extension, so a "3D_R" in a folder's name does not count.
    const auto path = clip.rightPathAtIndex(0);
    return path ? fs::path(*path).stem().string() : std::string();
}

// The view's frame as a time in seconds.
double timeOf(const QBMovieView* view) {
    const auto movie = view->movie();
    if (!movie || !(movie->frameRate() > 0)) return 0;
    return double(view->currentFrame()) / movie->frameRate();
}

void setFrameAtTime(QBMovieView* view, double seconds) {
    const auto movie = view->movie();
    if (!movie || !(movie->frameRate() > 0)) return;
    // The small addition keeps a time made from a frame on that frame: at 100 fps frame 29 is 0.29
    // s, and 0.29 * 100 comes out just under 29, which floor alone would turn into 28.
    view->setCurrentFrame(std::int64_t(std::floor(seconds * movie->frameRate() + 1e-6)));
}

void colour(QLabel* label, bool wrong) {
    QPalette p = label->palette();
    // The normal colour is read from the parent each time, so a label that was red goes back to
    // what the window uses now.
    p.setColor(QPalette::WindowText, wrong ? QColor(Qt::red) : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(p);
}

}  // namespace

ZQSClipMatcher::ZQSClipMatcher(transcode::QBConversionPipe* plugin, QWidget* parent)
    : QDialog(parent),
      plugin_(plugin),
      leftView_(new QBMovieView(this)),
      rightView_(new QBMovieView(this)),
      leftPath_(new QLabel(this)),
      leftDimensions_(new QLabel(this)),
      leftDuration_(new QLabel(this)),
      leftFrameRate_(new QLabel(this)),
      rightPath_(new QLabel(this)),
      rightDimensions_(new QLabel(this)),
      rightDuration_(new QLabel(this)),
      rightFrameRate_(new QLabel(this)),
      skipForwardButton_(nullptr),
      skipBackButton_(nullptr),
      okButton_(nullptr)
{
    setWindowTitle(tr("Pair Stereo Clips"));
    setWindowModality(Qt::ApplicationModal);
    auto makeButton = [this](const QString& title, int tag) {
        auto* b = new QPushButton(title, this);
        b->setProperty(kTagProperty, tag);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { matchwindowButtonClick(b->property(kTagProperty).toInt()); });
        return b;
    };
    auto* eyes = new QGridLayout;
    int column = 0;
    // One pass builds one eye's column: heading, preview, path, facts and file button in rows 0 to
    // 4. The tuple's order must match the names bound here, since four of its members are labels
    // of the same type and a mix-up would still compile.
    for (const auto& [heading, view, path, size, rate, duration, tag] :
         {std::tuple{tr("Left eye"), leftView_, leftPath_, leftDimensions_, leftFrameRate_, leftDuration_, int(kChooseLeft)},
          std::tuple{tr("Right eye"), rightView_, rightPath_, rightDimensions_, rightFrameRate_, rightDuration_,
                     int(kChooseRight)}}) {
        view->setMinimumSize(320, 180);
        path->setWordWrap(true);
        auto* title = new QLabel(heading, this);
        eyes->addWidget(title, 0, column);
        eyes->addWidget(view, 1, column);
        eyes->addWidget(path, 2, column);
        auto* facts = new QHBoxLayout;
        facts->addWidget(size);
        facts->addWidget(rate);
        facts->addWidget(duration);
        eyes->addLayout(facts, 3, column);
        eyes->addWidget(makeButton(tr("Choose File..."), tag), 4, column);
        ++column;
    }
    auto* buttons = new QHBoxLayout;
    skipBackButton_ = makeButton(tr("Back"), kStepBack);
    buttons->addWidget(skipBackButton_);
    buttons->addWidget(makeButton(tr("Swap"), kSwap));
    skipForwardButton_ = makeButton(tr("Forward"), kStepForward);
    buttons->addWidget(skipForwardButton_);
    buttons->addStretch(1);
    buttons->addWidget(makeButton(tr("Cancel"), kCancel));
    okButton_ = makeButton(tr("OK"), kOK);
    buttons->addWidget(okButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(eyes);
    layout->addLayout(buttons);
    // Comes last because it enables and disables the step and OK buttons, which are null until
    // they are made above.
    updateDisplayFromItems();
}

ZQSClipMatcher::~ZQSClipMatcher() {
    // Destroying a joinable std::thread ends the program, and the worker still uses this window to
    // post its result.
    if (chooser_.joinable()) chooser_.join();
}

QPushButton* ZQSClipMatcher::button(int tag) const {
    for (auto* b : findChildren<QPushButton*>())
        if (b->property(kTagProperty).toInt() == tag) return b;
    return nullptr;
}

void ZQSClipMatcher::addClip(std::shared_ptr<ZQSImportItem> clip) {
    if (!clip) return;
    const std::string name = nameOf(*clip);
    // A marked clip takes its own eye's slot if that is free, else the other one. Of two plain
    // clips the first becomes the right eye and the second the left.
    if (name.find("3D_R") != std::string::npos) {
        (rightItem_ ? leftItem_ : rightItem_) = std::move(clip);
    } else if (name.find("3D_L") != std::string::npos) {
        (leftItem_ ? rightItem_ : leftItem_) = std::move(clip);
    } else if (!rightItem_) {
        rightItem_ = std::move(clip);
    } else if (!leftItem_) {
        leftItem_ = std::move(clip);
    }
    updateDisplayFromItems();
}

std::unique_ptr<ZQSImportItem> ZQSClipMatcher::processMatch() {
    // Cleared for each run, since the window may be shown again after an earlier close.
    closed_ = false;
    const int code = exec();
    // Closing the window with Escape ends with QDialog's rejected code 0, the same as kCancel, so
    // it also gives no clip.
    if (code != kOK) return nullptr;
    return ZQSImportItem::fromPair(rightItem_.get(), leftItem_.get());
}

void ZQSClipMatcher::done(int result) {
    // The previews live until the window closes; a clip still being chosen is dropped.
    closed_ = true;
    // Escape and the window's close button also pass through done, so the previews are released on
    // every way out.
    leftView_->setMovie(nullptr);
    rightView_->setMovie(nullptr);
    QDialog::done(result);
}

void ZQSClipMatcher::matchwindowButtonClick(int tag) {
    switch (tag) {
    case kCancel:
    case kOK:
        done(tag);
        break;
    case kChooseLeft:
    case kChooseRight:
        choose(tag);
        break;
    case kSwap:
        std::swap(leftItem_, rightItem_);
        updateDisplayFromItems();
        break;
    case kStepBack:
        step(-0.5);
        break;
    case kStepForward:
        step(0.5);
        break;
    default:
        break;
    }
}

void ZQSClipMatcher::step(double seconds) {
    // The exact time of the last step, while the left view still shows it: times taken back
    // from whole frames would lose a little at every step.
    const auto left = leftView_->movie();
    // Example at 23.976 fps: the first half second shows frame 11. Going on from that frame's own
    // time (0.459 s) would show frame 22 next, while going on from the exact 0.5 s gives 1.0 s and
    // frame 23. If something else moved the view, the frames differ and the view's time is used.
    double now = timeOf(leftView_);
    if (left && left->frameRate() > 0 &&
        std::int64_t(std::floor(stepTime_ * left->frameRate() + 1e-6)) == leftView_->currentFrame())
        now = stepTime_;
    double t = std::max(0.0, now + seconds);
    // The left preview stops at its last frame, as a movie stops at its end.
    if (left && left->frameRate() > 0) t = std::min(t, double(std::max<std::int64_t>(0, left->frameCount() - 1)) / left->frameRate());
    stepTime_ = t;
    // Both views get the same time, not the same frame number, so each finds the frame by its own
    // rate.
    setFrameAtTime(leftView_, t);
    setFrameAtTime(rightView_, t);
    // Back is limited by the left preview reaching frame 0, Forward by the right one reaching its
    // last frame. A step one way always opens the other way again.
    if (seconds < 0) {
        skipBackButton_->setEnabled(left && leftView_->currentFrame() > 0);
        skipForwardButton_->setEnabled(true);
    } else {
        skipBackButton_->setEnabled(true);
        const auto right = rightView_->movie();
        skipForwardButton_->setEnabled(right && rightView_->currentFrame() < right->frameCount() - 1);
    }
}

void ZQSClipMatcher::choose(int tag) {
    FileChoice choice;
    choice.extensions = {"MP4", "JPG"};
    const auto path = chooseFile(choice);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return;
    closed_ = false;
    // Assigning to a thread that is still joinable would end the program. Waiting also keeps the
    // results in order: the earlier clip is posted first, so a later choice for the same slot
    // wins.
    if (chooser_.joinable()) chooser_.join();
    // Describing a still run reads every still: off the main thread.
    chooser_ = std::thread([this, tag, file = *path] {
        const qb::Value description = importvalues::lowerExtension(file) == ".mp4"
                                          ? sources::MovieSource().descriptionFor(file)
                                          : sources::StillSequenceSource().descriptionFor(file);
        std::shared_ptr<ZQSImportItem> clip = ZQSImportItem::fromDescriptions(description);
        QMetaObject::invokeMethod(
            this,
            [this, tag, clip] {
                // closed_ is read here and written elsewhere on the main thread, so it needs no
                // lock.
                if (closed_ || !clip) return;
                (tag == kChooseLeft ? leftItem_ : rightItem_) = clip;
                updateDisplayFromItems();
            },
            Qt::QueuedConnection);
    });
}

void ZQSClipMatcher::finishChoosing() {
    // The worker posts its result before it ends, so after the join the call is in the queue and
    // can be delivered at once.
    if (chooser_.joinable()) chooser_.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ZQSClipMatcher::showSlot(const std::shared_ptr<ZQSImportItem>& clip, QBMovieView* view, QLabel* path,
                              QLabel* size, QLabel* rate, QLabel* duration) {
    if (clip) {
        view->setMovie(clip->rightPreviewMovie(&ZQSImportItem::fixPath));
        path->setText(QString::fromStdString(clip->rightPathAtIndex(0).value_or(std::string())));
        size->setText(QStringLiteral("%1 x %2").arg(clip->width()).arg(clip->height()));
        rate->setText(QString::asprintf("%2.2f fps", clip->frameRate()));
        // The timecode of the frame count is the clip's length. Its first eight characters leave
        // out the frames: "00:01:10:12" shows as "00:01:10". A negative count is taken as 0.
        const auto tc = clip->frameToTC(std::uint32_t(std::max(0, clip->frameCount())));
        duration->setText(QString::fromStdString(tc.value_or(std::string()).substr(0, 8)));
    } else if (view->movie()) {
        view->setMovie(nullptr);
        path->setText(QString());
        duration->setText(QStringLiteral("00:00:00"));
    }
}

void ZQSClipMatcher::updateDisplayFromItems() {
    showSlot(rightItem_, rightView_, rightPath_, rightDimensions_, rightFrameRate_, rightDuration_);
    showSlot(leftItem_, leftView_, leftPath_, leftDimensions_, leftFrameRate_, leftDuration_);
    okButton_->setEnabled(false);
    // Earlier red marks are cleared first, so a mismatch does not stay marked once a slot has
    // changed or become empty.
    for (auto* label : {leftDimensions_, rightDimensions_, leftFrameRate_, rightFrameRate_, leftDuration_, rightDuration_})
        colour(label, false);
    if (leftItem_ && rightItem_) {
        bool ok = true;
        const bool sizes = leftItem_->width() == rightItem_->width() && leftItem_->height() == rightItem_->height();
        const bool rates = leftItem_->frameRate() == rightItem_->frameRate();
        // Lengths may differ by one and a half seconds of the left clip: at 24 fps that is 36
        // frames, so 1000 and 1036 agree and 1037 does not. Size and rate must be equal exactly.
        const bool lengths = std::abs(double(leftItem_->frameCount()) - double(rightItem_->frameCount())) <=
                             1.5 * leftItem_->frameRate();
        for (const auto& [agree, l, r] : {std::tuple{sizes, leftDimensions_, rightDimensions_},
                                          std::tuple{rates, leftFrameRate_, rightFrameRate_},
                                          std::tuple{lengths, leftDuration_, rightDuration_}}) {
            colour(l, !agree);
            colour(r, !agree);
            ok = ok && agree;
        }
        okButton_->setEnabled(ok);
    }
    skipBackButton_->setEnabled(false);
    skipForwardButton_->setEnabled(true);
    // New clips start stepping from time 0, which is also why Back is off.
    stepTime_ = 0;
}

}  // namespace qb
