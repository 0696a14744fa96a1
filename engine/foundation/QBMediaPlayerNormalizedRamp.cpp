/*
 * Stores a curve as a sorted map from position to value and reads it by linear interpolation
 * between the two nodes around a position. The locking calls take the ramp's own mutex and then
 * work on the map, several of them through an Unsynced twin. Node indices are ranks in ascending
 * position, so they shift when nodes are added or removed. A ramp turns invalid when Deserialize
 * fails past its class name check or when an invalid ramp is copied, and a later successful
 * Deserialize makes it valid again.
 */
#include "QBMediaPlayerNormalizedRamp.h"

#include "QBMediaPlayerSerializationObject.h"
#include "QBMediaPlayerStatus.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

using namespace QBMediaPlayerStatus;

namespace {
const char* const kClassName = "QBMediaPlayerNormalizedRamp";
// Rejects NaN as well as infinities: a NaN key would break the ordering that std::map relies on.
bool inUnitRange(double x) { return std::isfinite(x) && x >= 0.0 && x <= 1.0; }
}  // namespace

QBMediaPlayerNormalizedRamp::QBMediaPlayerNormalizedRamp() = default;

// The mutex cannot be copied, so only the nodes are, under the source's lock. A copy of an invalid
// ramp is itself invalid and has no nodes.
QBMediaPlayerNormalizedRamp::QBMediaPlayerNormalizedRamp(const QBMediaPlayerNormalizedRamp& other)
    : QBMediaPlayerSerializable()
{
    if (!other.valid_) {
        valid_ = false;
        return;
    }
    std::lock_guard<std::mutex> g(other.lock_);
    nodes_ = other.nodes_;
}

QBMediaPlayerNormalizedRamp& QBMediaPlayerNormalizedRamp::operator=(const QBMediaPlayerNormalizedRamp& other)
{
    // An invalid ramp on either side makes the assignment a no-op, so assigning cannot make an
    // invalid ramp valid again.
    if (this == &other || !valid_ || !other.valid_) return *this;
    // Copy the other under its own lock first, then lock this one: the two locks are never held
    // together, so two threads assigning in opposite directions cannot deadlock.
    std::map<double, double> copy;
    {
        std::lock_guard<std::mutex> g(other.lock_);
        copy = other.nodes_;
    }
    std::lock_guard<std::mutex> g(lock_);
    // The swap keeps the time under the lock short: the old nodes end up in copy, which is
    // declared before the guard and so is freed after unlocking.
    nodes_.swap(copy);
    return *this;
}

bool QBMediaPlayerNormalizedRamp::operator==(const QBMediaPlayerNormalizedRamp& other) const
{
    if (!valid_ || !other.valid_) return true;
    if (this == &other) return true;
    // Works on a copy for the same reason as assignment: at no point are both locks held.
    std::map<double, double> theirs;
    {
        std::lock_guard<std::mutex> g(other.lock_);
        theirs = other.nodes_;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (theirs.size() != nodes_.size()) return false;
    auto b = theirs.begin();
    for (auto a = nodes_.begin(); a != nodes_.end(); ++a, ++b)
        if (!(a->first == b->first) || !(a->second == b->second)) return false;
    return true;
}

unsigned QBMediaPlayerNormalizedRamp::AddNodeValueUnsynced(double position, double value)
{
    if (!valid_) return NotValid;
    if (!inUnitRange(position) || !std::isfinite(value)) return BadArgument;
    auto [it, inserted] = nodes_.emplace(position, value);
    // The node already existed, so its value is overwritten and Failed reports the replacement.
    // Deserialize passes that code on, which makes a repeated position a read error.
    if (!inserted) {
        it->second = value;
        return Failed;
    }
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::AddNodeValue(double position, double value)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    // Calls the Unsynced twin because std::mutex is not recursive; calling a locking method from
    // here would lock it twice.
    return AddNodeValueUnsynced(position, value);
}

unsigned QBMediaPlayerNormalizedRamp::SetNodeValueUnsynced(unsigned index, double value)
{
    if (!valid_) return NotValid;
    if (index >= nodes_.size()) return BadArgument;
    if (!std::isfinite(value)) return BadArgument;
    std::next(nodes_.begin(), index)->second = value;
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::SetNodeValue(unsigned index, double value)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    return SetNodeValueUnsynced(index, value);
}

unsigned QBMediaPlayerNormalizedRamp::SetNodeValue(unsigned index, double position, double value, bool keepOrder)
{
    if (!valid_) return NotValid;
    if (!inUnitRange(position) || !std::isfinite(value)) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    if (index >= nodes_.size()) return BadArgument;
    const auto node = std::next(nodes_.begin(), index);
    const double pc = node->first;
    bool moved = false;
    if (nodes_.size() > 1) {
        const bool hasNext = std::next(node) != nodes_.end();
        const bool hasPrev = node != nodes_.begin();
        const double pn = hasNext ? std::next(node)->first : 0.0;
        const double pp = hasPrev ? std::prev(node)->first : 0.0;
        if (hasPrev && position <= pp) {
            if (!keepOrder) return BadArgument;
            // Lands 0.001 after the previous node, or halfway to it when the gap is no wider than
            // that. With pp 0.2 and pc 0.5 a request for 0.1 gives 0.201; with pc 0.2004 it gives
            // 0.2002.
            position = pc - pp > 0.001 ? pp + 0.001 : (pp + pc) / 2;
            moved = true;
        } else if (hasNext && position >= pn) {
            if (!keepOrder) return BadArgument;
            // The mirror case: with pc 0.5 and pn 0.8 a request for 0.9 gives 0.799.
            position = pn - pc > 0.001 ? pn - 0.001 : (pc + pn) / 2;
            moved = true;
        }
    }
    // Map keys are const, so a move is an erase followed by an insert. It comes after the refusals
    // above, which thus leave the ramp unchanged, and node is dangling from here on.
    nodes_.erase(node);
    if (unsigned s = AddNodeValueUnsynced(position, value); s != Success) return s;
    return moved ? Limited : Success;
}

unsigned QBMediaPlayerNormalizedRamp::GetNodeValueUnsynced(unsigned index, double* position, double* value) const
{
    if (!valid_) return NotValid;
    if (index >= nodes_.size()) return BadArgument;
    const auto node = std::next(nodes_.begin(), index);
    if (position) *position = node->first;
    if (value) *value = node->second;
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::GetNodeValue(unsigned index, double* position, double* value) const
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    return GetNodeValueUnsynced(index, position, value);
}

unsigned QBMediaPlayerNormalizedRamp::RemoveNodeUnsynced(unsigned index)
{
    if (!valid_) return NotValid;
    if (index >= nodes_.size()) return BadArgument;
    // Nodes after this one move down by one index.
    nodes_.erase(std::next(nodes_.begin(), index));
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::RemoveNode(unsigned index)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    return RemoveNodeUnsynced(index);
}

unsigned QBMediaPlayerNormalizedRamp::GetNodeCount(unsigned* count) const
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    *count = static_cast<unsigned>(nodes_.size());
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::Clear()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    nodes_.clear();
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::GetValue(double position, double* value) const
{
    if (!valid_) return NotValid;
    if (!inUnitRange(position) || !value) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    if (nodes_.empty()) return Failed;
    if (nodes_.size() == 1) {
        *value = nodes_.begin()->second;
        return Success;
    }
    const auto b = nodes_.lower_bound(position);
    if (b == nodes_.end()) {
        *value = std::prev(b)->second;
    } else if (b->first == position || b == nodes_.begin()) {
        *value = b->second;
    } else {
        // Here a lies before position and b after it, so the divisor is above zero. Nodes (0.2, 1)
        // and (0.6, 3) give 1 + 2 * 0.1 / 0.4 = 1.5 at 0.3.
        const auto a = std::prev(b);
        *value = a->second + (b->second - a->second) * (position - a->first) / (b->first - a->first);
    }
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::DebugOut() const
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(lock_);
    std::printf("************************************************\n");
    std::printf("Ramp Map Values:\n");
    for (const auto& [p, v] : nodes_) std::printf("%f   %f\n", p, v);
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::Serialize(QBMediaPlayerSerializationObject* node)
{
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    QBMediaPlayerSerializationObject::NumericMapType values;
    // Children are owned by `values` until SetMap takes them.
    auto discard = [&values] {
        for (auto& [k, c] : values) delete c;
        values.clear();
    };
    unsigned long long key = 0;
    for (const auto& [p, v] : nodes_) {
        // Each node takes two consecutive keys, position first: nodes (0, 1) and (1, 0.5) are
        // stored as 0, 1, 1, 0.5 under keys 0 to 3.
        for (double d : {p, v}) {
            auto* c = QBMediaPlayerSerializationObject::Create();
            if (!c) {
                discard();
                node->Clear();
                return OutOfMemory;
            }
            c->SetDouble(d);
            values[key++] = c;
        }
    }
    std::unique_ptr<QBMediaPlayerSerializationObject> map(QBMediaPlayerSerializationObject::Create());
    if (!map) {
        discard();
        node->Clear();
        return OutOfMemory;
    }
    if (values.empty())
        map->SetLowLevelRepresentationOfEmptyAggregateType(QBMediaPlayerSerializationObject::NumericMap);
    else
        map->SetMap(values);
    // Ownership passes from the unique_ptr to the raw pointer in root. Key 1025 must match the
    // lookup in Deserialize.
    QBMediaPlayerSerializationObject::NumericMapType root{{1025, map.release()}};
    node->SetMap(root);
    node->SetSerializedClassName(kClassName);
    node->SetVersion(0);
    return Success;
}

unsigned QBMediaPlayerNormalizedRamp::Deserialize(QBMediaPlayerSerializationObject* node)
{
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    if (valid_) nodes_.clear();
    // A valid ramp has already lost its nodes when the class name is refused, but valid_ keeps its
    // value.
    if (node->GetSerializedClassName() != kClassName) return BadArgument;
    valid_ = true;  // the Unsynced adders below refuse on an invalid ramp
    // The lambda lets every early return reach the one assignment to valid_ below.
    const unsigned status = [&]() -> unsigned {
        if (node->GetVersion() != 0) return Failed;
        QBMediaPlayerSerializationObject::NumericMapType root, values;
        if (node->GetMap(&root) != Success) return Failed;
        const auto it = root.find(1025);
        if (it == root.end() || !it->second || it->second->GetMap(&values) != Success) return Failed;
        // An odd count would leave a position without a value and make the step of two overrun the
        // end.
        if (values.size() % 2 != 0) return Failed;
        for (auto v = values.begin(); v != values.end(); std::advance(v, 2)) {
            QBMediaPlayerSerializationObject* pc = v->second;
            QBMediaPlayerSerializationObject* vc = std::next(v)->second;
            if (!pc || !vc) return NotValid;
            double p, x;
            if (unsigned s = pc->GetDouble(&p); s != Success) return s;
            if (unsigned s = vc->GetDouble(&x); s != Success) return s;
            if (unsigned s = AddNodeValueUnsynced(p, x); s != Success) return s;
        }
        return Success;
    }();
    valid_ = status == Success;
    return status;
}
