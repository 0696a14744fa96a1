#pragma once
// The source-bin row of an imported clip: thumbnail, " 2D"/" 3D" type, duration and a badge
// for video, time-lapse or audio. The view comes from the "sourcethumbnail" form.

#include "app/uikit/ZQSViewWithMenu.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

namespace Ui {
class SourceThumbnailForm;
}
class QLabel;

namespace qb {

class ZQSSourceThumbnail : public QObject {
    Q_OBJECT
public:
    ZQSSourceThumbnail();
    ~ZQSSourceThumbnail() override;
    static std::unique_ptr<ZQSSourceThumbnail> controller() { return std::make_unique<ZQSSourceThumbnail>(); }

    ZQSViewWithMenu* view() const { return view_; }

    // Two characters of type ("2D", "3D") followed by the duration text.
    void setImageDescription(const QString& description);
    void setThumbnail(const QImage& image);
    void setClipDescription(const QString& text);
    // YES shows that badge; NO changes nothing; the last YES wins.
    void setVideoAsset(bool yes);
    void setPhotoAsset(bool yes);
    void setAudioAsset(bool yes);
    bool videoAsset() const { return false; }
    bool audioAsset() const { return false; }
    bool photoAsset() const { return false; }
    // Selected parts are opaque, others at 0.4; selecting shows the badge, deselecting keeps it.
    void setSelected(bool selected);
    // The row is chosen: the picture is framed so that it shows on any picture, since the picture
    // covers the row's own highlight under it.
    void setChosen(bool chosen);
    bool chosen() const;
    // A clip whose files are gone (its card taken out) says so across its picture; `why` names
    // what is missing.
    void setMissing(bool missing, const QString& why = {});
    bool missing() const;
    QLabel* missingLabel() const { return missingLabel_; }

    QLabel* thumbnailLabel() const;
    QLabel* typeLabel() const;
    QLabel* timeLabel() const;
    QLabel* badgeLabel() const;

private:
    std::unique_ptr<Ui::SourceThumbnailForm> ui_;
    QPointer<ZQSViewWithMenu> view_;
    QImage videoIcon_, photoIcon_, audioIcon_;
    QString clipDescription_;
    QPointer<QLabel> missingLabel_;
    QPointer<QWidget> chosenFrame_;
};

// The opacity a part of a cell is drawn with (1 when none was set).
double cellOpacity(const QWidget* part);

}  // namespace qb
