#pragma once
// Anything that lends an engine object of class E and keeps it: a receiver takes the object
// through getCPPObject and never owns it. Wrappers that other wrappers hand engine objects to,
// and for which the facade has no class of its own, are reached through this.

template <class E>
class QBObjCMediaPlayerLender {
public:
    virtual ~QBObjCMediaPlayerLender() = default;
    // 1 when empty, 2 for a null out-pointer, else 0 with the object written.
    virtual int getCPPObject(E** object) const = 0;
};
