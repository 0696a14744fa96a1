#pragma once
// What the import panel asks of the edit room's player about the scrub slider, which serves both:
// while the user holds it the player stops following its own play head, and let go, it plays on.

namespace qb::document {

class ScrubFollowing {
public:
    // The user pressed the scrub slider.
    virtual void timeLineStartedMoving() = 0;
    // The user let go of it.
    virtual void timeLineDoneMoving() = 0;

protected:
    ~ScrubFollowing() = default;
};

}  // namespace qb::document
