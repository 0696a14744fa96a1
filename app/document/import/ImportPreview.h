#pragma once
// What the edit side's pages ask of the import panel's preview: its view, which full screen takes
// whole; its controls enabled; the edit menu's commands while the import page shows (stop, slower,
// faster, the in and out points); and where the scrub slider's knob stands, which the edit room's
// player follows.

namespace qb {
class QBMovieView;
}

namespace qb::document {

class ImportPreview {
public:
    // The preview's view.
    virtual qb::QBMovieView* preview() const = 0;
    // The viewer controls enabled or not; the in and out buttons follow the slider.
    virtual void setPlayControlEnable(bool enabled) = 0;
    // The preview stopped, its play button showing Play.
    virtual void stopPreview() = 0;
    // The preview's rate one doubling step up or down.
    virtual void incrementPreviewPlayerSpeed() = 0;
    virtual void decrementPreviewPlayerSpeed() = 0;
    // The in or out button: the slider's mark at its knob, and the job's point.
    virtual void setInPointClick() = 0;
    virtual void setOutPointClick() = 0;
    // Where the scrub slider's knob stands, 0 to 1 along it.
    virtual double scrubPosition() const = 0;

protected:
    ~ImportPreview() = default;
};

}  // namespace qb::document
