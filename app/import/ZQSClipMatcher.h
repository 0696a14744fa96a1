#pragma once
// The stereo pairing window: the user joins a left-eye clip and a right-eye clip into one stereo
// imported clip. Both clips play side by side with their path, size, rate and duration; a size,
// rate or length that does not agree shows in red and keeps OK disabled.
//
// The document fills the slots (addClip, once, twice or not at all), runs processMatch and
// takes the pair it answers. A clip chosen in the window is described and made on a worker
// thread and stored into its slot on the main thread, unless the window was closed by then.

#include <QDialog>

#include <memory>
#include <thread>

#include "app/import/ZQSImportItem.h"

class QLabel;
class QPushButton;

namespace qb {

class QBMovieView;

class ZQSClipMatcher : public QDialog {
    Q_OBJECT
public:
    // Button tags, carried by each button as its "tag" property.
    enum Tag {
        kCancel = 0,
        kOK = 1,
        kChooseLeft = 1024,
        kChooseRight = 1025,
        kSwap = 1026,
        kStepBack = 1027,
        kStepForward = 1028,
    };

    // The project's pipe is kept, not owned.
    explicit ZQSClipMatcher(qb::transcode::QBConversionPipe* plugin = nullptr, QWidget* parent = nullptr);
    ~ZQSClipMatcher() override;

    // Into the right slot when the name holds "3D_R", the left when it holds "3D_L", else the
    // free slot (a third plain clip goes nowhere); then the display is refreshed.
    void addClip(std::shared_ptr<ZQSImportItem> clip);
    void setLeftItem(std::shared_ptr<ZQSImportItem> clip) { leftItem_ = std::move(clip); }
    void setRightItem(std::shared_ptr<ZQSImportItem> clip) { rightItem_ = std::move(clip); }
    const std::shared_ptr<ZQSImportItem>& leftItem() const { return leftItem_; }
    const std::shared_ptr<ZQSImportItem>& rightItem() const { return rightItem_; }

    // Runs the window modally: the stereo clip of the two slots when the user confirms, else
    // nothing. The previews are released when the window closes.
    std::unique_ptr<ZQSImportItem> processMatch();
    // What every button does, by its tag; other tags do nothing.
    void matchwindowButtonClick(int tag);
    void updateDisplayFromItems();
    // Waits for a chosen clip's description and stores it (tests; the event loop does it
    // otherwise).
    void finishChoosing();

    QBMovieView* leftView() const { return leftView_; }
    QBMovieView* rightView() const { return rightView_; }
    QPushButton* button(int tag) const;
    QLabel* leftPath() const { return leftPath_; }
    QLabel* rightPath() const { return rightPath_; }
    QLabel* leftDimensions() const { return leftDimensions_; }
    QLabel* rightDimensions() const { return rightDimensions_; }
    QLabel* leftDuration() const { return leftDuration_; }
    QLabel* rightDuration() const { return rightDuration_; }
    QLabel* leftFrameRate() const { return leftFrameRate_; }
    QLabel* rightFrameRate() const { return rightFrameRate_; }

    void done(int result) override;

private:
    void choose(int tag);
    void showSlot(const std::shared_ptr<ZQSImportItem>& clip, QBMovieView* view, QLabel* path, QLabel* size,
                  QLabel* rate, QLabel* duration);
    void step(double seconds);

    qb::transcode::QBConversionPipe* plugin_;
    QBMovieView* leftView_;
    QBMovieView* rightView_;
    QLabel* leftPath_;
    QLabel* leftDimensions_;
    QLabel* leftDuration_;
    QLabel* leftFrameRate_;
    QLabel* rightPath_;
    QLabel* rightDimensions_;
    QLabel* rightDuration_;
    QLabel* rightFrameRate_;
    QPushButton* skipForwardButton_;
    QPushButton* skipBackButton_;
    QPushButton* okButton_;
    std::shared_ptr<ZQSImportItem> leftItem_, rightItem_;
    bool closed_ = false;
    double stepTime_ = 0;  // seconds
    std::thread chooser_;
};

}  // namespace qb
