/*
 * Holds the work shared by the entry wrappers in two halves: helper functions that act on a plain
 * entry pointer, and a pair of macros that stamp the same methods into a wrapper class. A stamped
 * method passes its entry pointer to a helper, which answers for the empty wrapper first and only
 * then touches the entry, so the pointer may be null on the way in. The two macros must change
 * together: a definition with no matching declaration does not compile, and a declaration with no
 * definition fails to link once called. Fade rate and scale pass through wholeRate, which drops
 * the fraction: 29.97 becomes 29, while 0.5, negatives, infinities and NaN become 0.
 */
#pragma once
// The messages every entry wrapper answers, whatever its kind: points, speed and its ramp,
// fades, the template restriction, the file name and serialization. Each answers 1 when the
// wrapper is empty and otherwise the entry's own status. Used by the two base wrappers only.

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

namespace QBObjCMediaPlayerPlayListEntryMessages {

using namespace QBMediaPlayerStatus;

// Runs op on the entry and turns its status into an int, or answers 1 without running op when
// there is no entry. The parameter is the base class, so a lambda written with auto* sees only
// what the base declares. That is why the stamped frame-point and fade methods ignore the argument
// and call through the captured member, whose static type is the wrapper's own entry class. The
// lambdas capture by reference, which holds because op runs before forward returns; an op kept for
// later would be left with dangling parameters.
template <class Op>
int forward(QBMediaPlayerPlayListEntry* e, Op op)
{
    // The engine's status is unsigned or an enumerator, so both arms are cast to int to give the
    // conditional one type.
    return e ? int(op(e)) : int(NotValid);
}

// Needs more than forward because the engine writes an enum while the caller holds an int. The
// stamped method of the same name has to call it with the namespace prefix, since an unqualified
// call inside the class would find the method itself.
inline int getTemplateRestriction(QBMediaPlayerPlayListEntry* e, int* restriction)
{
    // The empty wrapper is tested before the out-pointer, so a call that has both faults answers 1
    // and not 2. The other helpers with an out-pointer keep the same order.
    if (!e) return int(NotValid);
    if (!restriction) return int(BadArgument);
    // A local of the enum type receives the answer, because an int pointer cannot be passed where
    // the engine expects a pointer to its enum. It starts at None so that it is never read
    // uninitialized.
    QBMediaPlayerPlayListEntry::TemplateRestriction r = QBMediaPlayerPlayListEntry::None;
    const unsigned s = e->GetTemplateRestriction(&r);
    // Copied out on success alone, so a caller's variable holding 3 still holds 3 after a failed
    // call.
    if (s == Success) *restriction = int(r);
    return int(s);
}

// The file of a video, clip-sound or music entry; empty for every other kind.
inline int getFileName(QBMediaPlayerPlayListEntry* e, std::string* name)
{
    if (!e) return int(NotValid);
    if (!name) return int(BadArgument);
    // Cleared before the kind is known, so a reused string cannot carry an old name into the
    // answer. A string holding "a.mov" comes back empty when the entry is neither a video nor
    // file-based audio.
    name->clear();
    // The kind is found by casting at run time, since the two file-carrying classes are reached
    // here from the common base pointer. A new kind of entry with a file needs its own branch, or
    // it will report an empty name.
    if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e))
        v->GetFileName(name);
    else if (auto* a = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e))
        a->GetFileName(name);
    // Having no file is an answer and not an error, so callers must look at the string, and not
    // the status, to learn whether there is one.
    return int(Success);
}

// Builds a fresh tree, lets the entry write itself into it, then moves the tree into a wrapper
// that the caller owns. Ownership passes from node to handed to the new wrapper, and each early
// exit leaves nothing behind. Null stands for several outcomes alike: no entry, no tree, a failed
// write or no memory for the wrapper, so the engine's status is lost to the caller.
inline std::unique_ptr<QBObjCMediaPlayerSerializationObject> serialize(QBMediaPlayerPlayListEntry* e)
{
    if (!e) return nullptr;
    // Held by a smart pointer from the start, so a tree that the entry has only partly written is
    // freed on the early return below.
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    if (!node || e->Serialize(node.get()) != Success) return nullptr;
    // The wrapper's constructor takes the address of a raw pointer so that it can clear it, which
    // a unique_ptr cannot offer directly. From here until the wrapper has taken the tree, no smart
    // pointer guards it, so no early return may be put in between.
    QBMediaPlayerSerializationObject* handed = node.release();
    // When the non-throwing new yields null, the constructor is not run and handed keeps its
    // value, so the delete below frees the tree and null is returned. When the constructor has
    // cleared handed, that delete acts on null and does nothing.
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> w(new (std::nothrow)
                                                                QBObjCMediaPlayerSerializationObject(&handed));
    delete handed;  // still ours when the wrapper did not take it
    return w;
}

// Rate and scale reach the fade as whole numbers.
inline unsigned wholeRate(double v) { return v > 0.0 && std::isfinite(v) ? unsigned(v) : 0u; }

}  // namespace QBObjCMediaPlayerPlayListEntryMessages

// The declarations both base wrappers carry.
#define QB_ENTRY_COMMON_MESSAGES                                                                 \
    int setFrameIndexPointIn(unsigned frame);                                                    \
    int getFrameIndexPointIn(unsigned* frame);                                                   \
    int setFrameIndexPointOut(unsigned frame);                                                   \
    int getFrameIndexPointOut(unsigned* frame);                                                  \
    int setNormalizedPointIn(double point);                                                      \
    int getNormalizedPointIn(double* point);                                                     \
    int setNormalizedPointOut(double point);                                                     \
    int getNormalizedPointOut(double* point);                                                    \
    int addRampedSpeedNodeAfterExistingNodeIndex(unsigned index);                                \
    int setRampedSpeedNodeNormedPosition(unsigned index, double position);                       \
    int setRampedSpeedNodeSpeed(unsigned index, double speed);                                   \
    int setRampedSpeedNodeNormedPositionAndSpeed(unsigned index, double position, double speed); \
    int getRampedSpeedNode(unsigned index, double* position, double* speed);                     \
    int removeRampedSpeedNodeAtNodeIndex(unsigned index);                                        \
    int getRampedSpeedNodeCount(unsigned* count);                                                \
    int resetRampedSpeedToDefault();                                                             \
    /* True when empty. */                                                                       \
    bool rampedSpeedIsTrivial();                                                                 \
    int setSpeed(double speed);                                                                  \
    int getSpeed(double* speed);                                                                 \
    int setSpeedMultiplier(double multiplier);                                                   \
    int getSpeedMultiplier(double* multiplier);                                                  \
    int setFadeDuration(double fadeIn, double fadeOut);                                          \
    int getFadeDuration(double* fadeIn, double* fadeOut);                                        \
    /* Rate and scale are taken as whole numbers. */                                             \
    int getFadeAtNormalizedPosition(double position, double rate, double scale, double* fade);   \
    int clearFade();                                                                             \
    int setTemplateRestriction(int restriction);                                                 \
    /* 2 for a null out. */                                                                      \
    int getTemplateRestriction(int* restriction);                                                \
    /* The file of a file-based entry, else empty; 0 either way. 2 for a null out. */            \
    int getFileName(std::string* name);                                                          \
    /* The entry as a new serialization tree; null when empty or unwritable. */                  \
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> serialize();

// Their definitions, for a wrapper class `W` whose entry pointer is `member`.
#define QB_ENTRY_COMMON_DEFINITIONS(W, member)                                                                     \
    namespace M = QBObjCMediaPlayerPlayListEntryMessages;                                                          \
    int W::setFrameIndexPointIn(unsigned f) { return M::forward(member, [&](auto*) { return member->SetFrameIndexPointIn(f); }); } \
    int W::getFrameIndexPointIn(unsigned* f) { return M::forward(member, [&](auto*) { return member->GetFrameIndexPointIn(f); }); } \
    int W::setFrameIndexPointOut(unsigned f) { return M::forward(member, [&](auto*) { return member->SetFrameIndexPointOut(f); }); } \
    int W::getFrameIndexPointOut(unsigned* f) { return M::forward(member, [&](auto*) { return member->GetFrameIndexPointOut(f); }); } \
    int W::setNormalizedPointIn(double p) { return M::forward(member, [&](auto* e) { return e->SetNormalizedPointIn(p); }); } \
    int W::getNormalizedPointIn(double* p) { return M::forward(member, [&](auto* e) { return e->GetNormalizedPointIn(p); }); } \
    int W::setNormalizedPointOut(double p) { return M::forward(member, [&](auto* e) { return e->SetNormalizedPointOut(p); }); } \
    int W::getNormalizedPointOut(double* p) { return M::forward(member, [&](auto* e) { return e->GetNormalizedPointOut(p); }); } \
    int W::addRampedSpeedNodeAfterExistingNodeIndex(unsigned i) { return M::forward(member, [&](auto* e) { return e->AddRampedSpeedNode(i); }); } \
    int W::setRampedSpeedNodeNormedPosition(unsigned i, double p) { return M::forward(member, [&](auto* e) { return e->SetRampedSpeedNodeNormedPosition(i, p); }); } \
    int W::setRampedSpeedNodeSpeed(unsigned i, double s) { return M::forward(member, [&](auto* e) { return e->SetRampedSpeedNodeSpeed(i, s); }); } \
    int W::setRampedSpeedNodeNormedPositionAndSpeed(unsigned i, double p, double s) { return M::forward(member, [&](auto* e) { return e->SetRampedSpeedNodeNormedPositionAndSpeed(i, p, s); }); } \
    int W::getRampedSpeedNode(unsigned i, double* p, double* s) { return M::forward(member, [&](auto* e) { return e->GetRampedSpeedNodeNormedPositionAndSpeed(i, p, s); }); } \
    int W::removeRampedSpeedNodeAtNodeIndex(unsigned i) { return M::forward(member, [&](auto* e) { return e->RemoveRampedSpeedNode(i); }); } \
    int W::getRampedSpeedNodeCount(unsigned* c) { return M::forward(member, [&](auto* e) { return e->GetRampedSpeedNodeCount(c); }); } \
    int W::resetRampedSpeedToDefault() { return M::forward(member, [&](auto* e) { return e->ResetRampedSpeedToDefault(); }); } \
    bool W::rampedSpeedIsTrivial() { return !member || member->RampedSpeedIsTrivial(); }                       \
    int W::setSpeed(double s) { return M::forward(member, [&](auto* e) { return e->SetSpeed(s); }); }          \
    int W::getSpeed(double* s) { return M::forward(member, [&](auto* e) { return e->GetSpeed(s); }); }         \
    int W::setSpeedMultiplier(double m) { return M::forward(member, [&](auto* e) { return e->SetSpeedMultiplier(m); }); } \
    int W::getSpeedMultiplier(double* m) { return M::forward(member, [&](auto* e) { return e->GetSpeedMultiplier(m); }); } \
    int W::setFadeDuration(double i, double o) { return M::forward(member, [&](auto*) { return member->SetFadeDuration(i, o); }); } \
    int W::getFadeDuration(double* i, double* o) { return M::forward(member, [&](auto*) { return member->GetFadeDuration(i, o); }); } \
    int W::getFadeAtNormalizedPosition(double p, double r, double s, double* f) { return M::forward(member, [&](auto*) { return member->GetFadeValue(M::wholeRate(r), M::wholeRate(s), p, f); }); } \
    int W::clearFade() { return M::forward(member, [&](auto*) { return member->ClearFade(); }); }              \
    int W::setTemplateRestriction(int r) { return M::forward(member, [&](auto* e) { return e->SetTemplateRestriction(static_cast<QBMediaPlayerPlayListEntry::TemplateRestriction>(r)); }); } \
    int W::getTemplateRestriction(int* r) { return M::getTemplateRestriction(member, r); }                     \
    int W::getFileName(std::string* n) { return M::getFileName(member, n); }                                   \
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> W::serialize() { return M::serialize(member); }
