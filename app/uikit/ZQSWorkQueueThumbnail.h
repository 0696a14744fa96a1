#pragma once
// The conversion-queue row of a job: thumbnail that follows the conversion, type, duration,
// output file name, size and frame rate, status word and progress bar, or why the job is offline.
// The view comes from the "workqueuethumbnail" form.
//
// The first thumbnail given is the clip's own picture (turned by 180 degrees when the job
// flips it); later ones are frames of the running conversion, shown as they are; a null image
// goes back to the clip's own. Pictures are values: a caller may keep and give again any of
// them. Thumbnails may be handed over from any thread; they are applied on the cell's thread,
// in the order given.

#include "app/uikit/ZQSViewWithMenu.h"
#include "libs/common/Value.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

namespace Ui {
class WorkQueueThumbnailForm;
}
class QLabel;

namespace qb {

class ZQSProgressIndicator;

class ZQSWorkQueueThumbnail : public QObject {
    Q_OBJECT
public:
    enum Status { Waiting = 0, Converting = 1, Completed = 2, Offline = 3 };

    ZQSWorkQueueThumbnail();
    ~ZQSWorkQueueThumbnail() override;
    static std::unique_ptr<ZQSWorkQueueThumbnail> controller() { return std::make_unique<ZQSWorkQueueThumbnail>(); }

    ZQSViewWithMenu* view() const { return view_; }
    // The clip's own picture.
    QImage thumbnail() const { return mainThumbnail_; }

    // "clipIs3D", "destinationClipDuration", "inputDestinationFolder", "imageResizeWidth",
    // "imageResizeHeight", "clipFrameRate" and optionally "frameMultiplier".
    void setImageDescription(const Dictionary& description);
    void setThumbnail(const QImage& image);
    // A status other than Offline also takes the reason away.
    void setStatus(int status);
    // Why the job is offline, under its status; empty hides it.
    void setStatusReason(const QString& reason);
    void setDoubleValue(double value);
    void setMaxValue(double value);
    void setMainThumbnailFlipped(bool flipped);

    // What the thumbnail view shows, and turned by how much (0 or 180).
    QImage shownThumbnail() const { return shown_; }
    int shownRotation() const { return rotation_; }
    int frameMultiplier() const { return frameMultiplier_; }
    QLabel* typeLabel() const;
    QLabel* timeLabel() const;
    QLabel* fileNameLabel() const;
    QLabel* descriptionLabel() const;
    QLabel* statusLabel() const;
    QLabel* statusReasonLabel() const;
    ZQSProgressIndicator* progressBar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Q_INVOKABLE void applyThumbnail(const QImage& image);
    // The texts and the bar right of the picture, placed within the row's width.
    void layOutTexts();
    void show(const QImage& image, int rotation);

    std::unique_ptr<Ui::WorkQueueThumbnailForm> ui_;
    QPointer<ZQSViewWithMenu> view_;
    QImage mainThumbnail_;
    QImage tempThumbnail_;
    QImage shown_;
    int rotation_ = 0;
    bool flipMain_ = false;
    int frameMultiplier_ = 1;
};

}  // namespace qb
