/*
 * Implements the joins between neighbouring playlist entries: where the shared region starts and
 * ends, how strongly each side shows or sounds inside it, and how a join is stored and duplicated.
 * Two normalized positions and a validity flag live in the common base; the concrete kinds add a
 * blending rule, and the J/L split also a control point. Storing nests the base's node as child 1
 * of the kind's node, and reading goes back through the family's class-name dispatch to the base
 * reader. Reading reports bad contents through the validity flag instead of the status, and that
 * flag then makes the accessors and blending calls answer NotValid.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {

// Both ends count as inside, so a region may cover a whole entry or have no share in it.
bool unit(double v) { return v >= 0.0 && v <= 1.0; }  // false for NaN

// Reads a kind's node: key 1 through the family's selective reader, then the kind's own keys.
template <class Family, class Kind>
unsigned readKind(Kind* self, Node* node, const char* className, bool* valid,
                  const std::function<bool(QBMediaPlayerNodeReader&)>& own = {})
{
    // A node of another class is refused before anything is touched, so the transition keeps its
    // earlier values and validity.
    if (!node || node->GetSerializedClassName() != className) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    // The order matters: key 1 fills the shared positions and sets the validity flag through
    // BaseDeserialize, and IsValid then tells whether that worked, since its Success status alone
    // does not. The kind's own keys are read only after that.
    bool ok = r.Ok() && r.Has(1) && Family::SelectiveDeserialize(self, r.Find(1)) == Success && self->IsValid();
    // If this step fails, the positions from key 1 have already been taken over; only the validity
    // flag marks the result as unusable.
    if (ok && own) ok = own(r);
    *valid = ok;
    // Success means that the node was of the right class, not that its contents were good. Callers
    // must check IsValid as well.
    return Success;
}

}  // namespace

// The destructor is pure virtual to keep the class abstract, yet the destructors of derived
// classes still call it, so it needs this definition.
QBMediaPlayerPlayListEntryTransition::~QBMediaPlayerPlayListEntryTransition() = default;

unsigned QBMediaPlayerPlayListEntryTransition::Serialize(Node* node) { return BaseSerialize(node); }
unsigned QBMediaPlayerPlayListEntryTransition::Deserialize(Node* node) { return BaseDeserialize(node); }

// Commits under the base's class name whatever the kind, because SelectiveDeserialize looks for
// that name in the key-1 child. Keys 1025 and 1026 must match those in BaseDeserialize.
unsigned QBMediaPlayerPlayListEntryTransition::BaseSerialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Double(1025, frontEntryNormalizedTransitionStart_);
    w.Double(1026, backEntryNormalizedTransitionEnd_);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryTransition::BaseDeserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    double start = 0, end = 0;
    // Positions outside 0..1 would place the region outside its entries.
    const bool ok = r.Ok() && r.Fraction(1025, &start) && r.Fraction(1026, &end);
    // Both values are read into locals first, so a node with only one good position cannot leave a
    // region mixed from old and new values.
    if (ok) {
        frontEntryNormalizedTransitionStart_ = start;
        backEntryNormalizedTransitionEnd_ = end;
    }
    // The flag is set in both directions: a failed read invalidates the transition, and a later
    // good read makes it usable again.
    valid_ = ok;
    return Success;
}

// No kind in this family overrides creating or deleting, so even the J/L split refuses them and
// keeps exactly one control point. It overrides only the set, get and reset calls below.
unsigned QBMediaPlayerPlayListEntryTransition::CreateNormalizedControlPoint(double)
{
    return valid_ ? Refused : NotValid;
}
unsigned QBMediaPlayerPlayListEntryTransition::DeleteNormalizedControlPoint(unsigned)
{
    return valid_ ? Refused : NotValid;
}
unsigned QBMediaPlayerPlayListEntryTransition::SetControlPointNormalizedPosition(unsigned, double)
{
    return valid_ ? Refused : NotValid;
}
unsigned QBMediaPlayerPlayListEntryTransition::GetControlPointNormalizedPosition(unsigned, double*)
{
    return valid_ ? Refused : NotValid;
}
unsigned QBMediaPlayerPlayListEntryTransition::ResetControlPointsToDefault(unsigned, unsigned)
{
    return valid_ ? Refused : NotValid;
}

// With a start of 0.8, the region covers the last 20 frames of a 100-frame front entry; the
// default of 1.0 gives it no share there.
unsigned QBMediaPlayerPlayListEntryTransition::SetFrontEntryNormalizedTransitionStart(double start)
{
    if (!valid_) return NotValid;
    if (!unit(start)) return BadArgument;
    frontEntryNormalizedTransitionStart_ = start;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryTransition::GetFrontEntryNormalizedTransitionStart(double* start) const
{
    if (!valid_) return NotValid;
    if (!start) return BadArgument;
    *start = frontEntryNormalizedTransitionStart_;
    return Success;
}
// With an end of 0.2, the region covers the first 10 frames of a 50-frame back entry; the default
// of 0.0 gives it no share there.
unsigned QBMediaPlayerPlayListEntryTransition::SetBackEntryNormalizedTransitionEnd(double end)
{
    if (!valid_) return NotValid;
    if (!unit(end)) return BadArgument;
    backEntryNormalizedTransitionEnd_ = end;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryTransition::GetBackEntryNormalizedTransitionEnd(double* end) const
{
    if (!valid_) return NotValid;
    if (!end) return BadArgument;
    *end = backEntryNormalizedTransitionEnd_;
    return Success;
}

// ---- Visual ----

unsigned QBMediaPlayerPlayListEntryTransitionVisual::CopyParameters(QBMediaPlayerPlayListEntryTransitionVisual* other)
{
    if (!valid_) return NotValid;
    if (!other) return BadArgument;
    // Only the two positions move from `other` to this transition; its kind and its validity stay
    // as they are.
    CopyPositions(*other);
    return Success;
}

QBMediaPlayerPlayListEntryTransitionVisual* QBMediaPlayerPlayListEntryTransitionVisual::Copy(
    const QBMediaPlayerPlayListEntryTransitionVisual* source)
{
    // The dissolve is the one visual kind that can be duplicated; another type gives null, as does
    // a failed allocation. The caller owns the result.
    if (!source || source->GetType() != TypeDissolve) return nullptr;
    auto* copy = new (std::nothrow) QBMediaPlayerPlayListEntryTransitionVisualDissolve();
    if (!copy) return nullptr;
    copy->CopyPositions(*source);
    // Validity travels with the copy, so duplicating a transition that failed to read does not
    // turn it into a usable one.
    copy->valid_ = source->valid_;
    return copy;
}

QBMediaPlayerPlayListEntryTransitionVisual* QBMediaPlayerPlayListEntryTransitionVisual::Create(Node* node)
{
    if (!node || node->GetSerializedClassName() != QBMediaPlayerPlayListEntryTransitionVisualDissolve::kClassName)
        return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryTransitionVisual> t(
        new (std::nothrow) QBMediaPlayerPlayListEntryTransitionVisualDissolve());
    // Bad contents under the right class name still give an object, with IsValid false, because
    // Deserialize answers Success for them. ReadOptionalTransition relies on this and checks both
    // the pointer and IsValid.
    if (!t || t->Deserialize(node) != Success) return nullptr;
    return t.release();
}

unsigned QBMediaPlayerPlayListEntryTransitionVisual::SelectiveDeserialize(
    QBMediaPlayerPlayListEntryTransitionVisual* target, Node* node)
{
    if (!target || !node) return BadArgument;
    const std::string name = node->GetSerializedClassName();
    // The key-1 child written by BaseSerialize carries the base's class name, so a kind's read
    // comes through here and ends in BaseDeserialize instead of entering the kind's Deserialize
    // again.
    if (name == QBMediaPlayerPlayListEntryTransition::kClassName || name == kClassName)
        return target->BaseDeserialize(node);
    if (name == QBMediaPlayerPlayListEntryTransitionVisualDissolve::kClassName) {
        auto* d = dynamic_cast<QBMediaPlayerPlayListEntryTransitionVisualDissolve*>(target);
        // The qualified call bypasses virtual dispatch, so the reader that runs is the one whose
        // class name was just matched. A target of another kind answers Failed.
        return d ? d->QBMediaPlayerPlayListEntryTransitionVisualDissolve::Deserialize(node) : Failed;
    }
    return BadArgument;
}

unsigned QBMediaPlayerPlayListEntryTransitionVisualDissolve::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return BaseSerialize(c); });
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryTransitionVisualDissolve::Deserialize(Node* node)
{
    return readKind<QBMediaPlayerPlayListEntryTransitionVisual>(this, node, kClassName, &valid_);
}

// The front stays at 1.0 because the back is laid over it: at x = 0.5 the picture is half back and
// half front. Fading the front to 0.5 as well would let a quarter of whatever lies behind both
// show through. The images are not consulted.
unsigned QBMediaPlayerPlayListEntryTransitionVisualDissolve::GetEntryOpacityAndAlphas(double x, double* front,
                                                                                      double* back,
                                                                                      QBMediaPlayerImage*,
                                                                                      QBMediaPlayerImage*, bool* flag)
{
    if (!valid_) return NotValid;
    if (!front || !back || !flag || !unit(x)) return BadArgument;
    *front = 1.0;
    *back = x;
    *flag = false;
    return Success;
}

// ---- Audible ----

unsigned QBMediaPlayerPlayListEntryTransitionAudible::CopyParameters(QBMediaPlayerPlayListEntryTransitionAudible* other)
{
    if (!valid_) return NotValid;
    if (!other) return BadArgument;
    // A J/L split's control point is not among the copied values, so it keeps its own.
    CopyPositions(*other);
    return Success;
}

QBMediaPlayerPlayListEntryTransitionAudible* QBMediaPlayerPlayListEntryTransitionAudible::Copy(
    const QBMediaPlayerPlayListEntryTransitionAudible* source)
{
    if (!source) return nullptr;
    QBMediaPlayerPlayListEntryTransitionAudible* copy = nullptr;
    // A new kind must be added here as well as in Create and SelectiveDeserialize; an unlisted
    // type cannot be duplicated and gives null.
    switch (source->GetType()) {
    case TypeDissolve: copy = new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleDissolve(); break;
    case TypeOverlap: copy = new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleOverlap(); break;
    case TypeJLSplit: {
        auto* src = dynamic_cast<const QBMediaPlayerPlayListEntryTransitionAudibleJLSplit*>(source);
        if (!src) return nullptr;
        // The copy constructor is used here, unlike in the other cases, because it brings the
        // control point along; CopyPositions below moves only the shared positions.
        copy = new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleJLSplit(*src);
        break;
    }
    default: return nullptr;
    }
    if (!copy) return nullptr;
    copy->CopyPositions(*source);
    copy->valid_ = source->valid_;
    return copy;
}

QBMediaPlayerPlayListEntryTransitionAudible* QBMediaPlayerPlayListEntryTransitionAudible::Create(Node* node)
{
    if (!node) return nullptr;
    const std::string name = node->GetSerializedClassName();
    std::unique_ptr<QBMediaPlayerPlayListEntryTransitionAudible> t;
    if (name == QBMediaPlayerPlayListEntryTransitionAudibleDissolve::kClassName)
        t.reset(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleDissolve());
    else if (name == QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::kClassName)
        t.reset(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleJLSplit());
    else if (name == QBMediaPlayerPlayListEntryTransitionAudibleOverlap::kClassName)
        t.reset(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleOverlap());
    // An unknown class name leaves `t` empty and ends here too, like a failed allocation. As in
    // the visual family, the returned object may be invalid and its owner must check.
    if (!t || t->Deserialize(node) != Success) return nullptr;
    return t.release();
}

unsigned QBMediaPlayerPlayListEntryTransitionAudible::SelectiveDeserialize(
    QBMediaPlayerPlayListEntryTransitionAudible* target, Node* node)
{
    if (!target || !node) return BadArgument;
    const std::string name = node->GetSerializedClassName();
    if (name == QBMediaPlayerPlayListEntryTransition::kClassName || name == kClassName)
        return target->BaseDeserialize(node);
    if (name == QBMediaPlayerPlayListEntryTransitionAudibleDissolve::kClassName) {
        auto* d = dynamic_cast<QBMediaPlayerPlayListEntryTransitionAudibleDissolve*>(target);
        return d ? d->QBMediaPlayerPlayListEntryTransitionAudibleDissolve::Deserialize(node) : Failed;
    }
    if (name == QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::kClassName) {
        auto* d = dynamic_cast<QBMediaPlayerPlayListEntryTransitionAudibleJLSplit*>(target);
        return d ? d->QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::Deserialize(node) : Failed;
    }
    if (name == QBMediaPlayerPlayListEntryTransitionAudibleOverlap::kClassName) {
        auto* d = dynamic_cast<QBMediaPlayerPlayListEntryTransitionAudibleOverlap*>(target);
        return d ? d->QBMediaPlayerPlayListEntryTransitionAudibleOverlap::Deserialize(node) : Failed;
    }
    return BadArgument;
}

// Dissolve and overlap store nothing beyond the shared positions, so one body serves both.
// `kClassName` resolves in the scope of each Kind, which gives each node its own class name. The
// J/L split has an extra key and so its own pair.
#define QB_AUDIBLE_KIND_IO(Kind)                                                                          \
    unsigned Kind::Serialize(Node* node)                                                                  \
    {                                                                                                     \
        if (!node) return BadArgument;                                                                    \
        QBMediaPlayerNodeWriter w;                                                                        \
        w.Child(1, [this](Node* c) { return BaseSerialize(c); });                                         \
        return w.Commit(node, kClassName);                                                                \
    }                                                                                                     \
    unsigned Kind::Deserialize(Node* node)                                                                \
    {                                                                                                     \
        return readKind<QBMediaPlayerPlayListEntryTransitionAudible>(this, node, kClassName, &valid_);   \
    }
QB_AUDIBLE_KIND_IO(QBMediaPlayerPlayListEntryTransitionAudibleDissolve)
QB_AUDIBLE_KIND_IO(QBMediaPlayerPlayListEntryTransitionAudibleOverlap)
#undef QB_AUDIBLE_KIND_IO

unsigned QBMediaPlayerPlayListEntryTransitionAudibleDissolve::GetGains(double x, double* front, double* back)
{
    if (!valid_) return NotValid;
    if (!front || !back || !unit(x)) return BadArgument;
    *front = 1.0 - x;
    *back = x;
    return Success;
}

// Both sounds play at full gain throughout the region, so their sum can exceed the level of either
// one. The fraction is still checked, although the result does not depend on it.
unsigned QBMediaPlayerPlayListEntryTransitionAudibleOverlap::GetGains(double x, double* front, double* back)
{
    if (!valid_) return NotValid;
    if (!front || !back || !unit(x)) return BadArgument;
    *front = 1.0;
    *back = 1.0;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return BaseSerialize(c); });
    // Key 1025 also names the front start in the base's node, but that one lies inside child 1, so
    // the two do not collide.
    w.Double(1025, controlPointPosition_);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::Deserialize(Node* node)
{
    return readKind<QBMediaPlayerPlayListEntryTransitionAudible>(this, node, kClassName, &valid_,
                                                                 [this](QBMediaPlayerNodeReader& r) {
                                                                     double p;
                                                                     // Returning false makes readKind clear the validity
                                                                     // flag, while the control point keeps its former
                                                                     // value.
                                                                     if (!r.Fraction(1025, &p)) return false;
                                                                     controlPointPosition_ = p;
                                                                     return true;
                                                                 });
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::GetGains(double x, double* front, double* back)
{
    if (!valid_) return NotValid;
    if (!front || !back || !unit(x)) return BadArgument;
    // The switch is hard, without a blend, and the control point itself belongs to the front: with
    // 0.5, x = 0.5 still plays the front. A control point of 1 keeps the back silent for the whole
    // region.
    const bool frontPlays = x <= controlPointPosition_;
    *front = frontPlays ? 1.0 : 0.0;
    *back = frontPlays ? 0.0 : 1.0;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::SetControlPointNormalizedPosition(unsigned index,
                                                                                                double position)
{
    if (!valid_) return NotValid;
    // The single control point has index 0; other indices are refused.
    if (index != 0 || !unit(position)) return BadArgument;
    controlPointPosition_ = position;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::GetControlPointNormalizedPosition(unsigned index,
                                                                                                double* position)
{
    if (!valid_) return NotValid;
    if (index != 0 || !position) return BadArgument;
    *position = controlPointPosition_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryTransitionAudibleJLSplit::ResetControlPointsToDefault(unsigned frontFrames,
                                                                                          unsigned backFrames)
{
    if (!valid_) return NotValid;
    if (frontFrames == 0 || backFrames == 0) return BadArgument;
    // Each side's share of the region in frames. For a 100-frame front entry with start 0.8 and a
    // 50-frame back entry with end 0.2, `a` is 20 and `b` is 10, so the control point lands at 20
    // / 30, about 0.667.
    const double a = frontFrames * (1.0 - frontEntryNormalizedTransitionStart_);
    const double b = backFrames * backEntryNormalizedTransitionEnd_;
    // An empty region, as with the default positions, would give 0 / 0 and store a NaN, for which
    // the comparison in GetGains is always false; 0.0 is stored instead.
    controlPointPosition_ = a + b == 0.0 ? 0.0 : a / (a + b);
    return Success;
}
