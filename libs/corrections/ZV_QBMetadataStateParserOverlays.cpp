// Burn-in overlays ("DSPm") and the notes and graphics kept as user tags ("TAG ").

#include "ZV_QBMetadataStateParser.h"

#include "libs/metadata/MetadataTags.h"

#include <random>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;

namespace {
// Answer of both index searches on a miss. overlayAtIndex turns it into a null pointer, as it lies
// past the end of the list.
constexpr std::uint32_t kNotFound = 2147483647;
}

// The list holds pointers, so the returned reference stays valid while the list grows or is
// reordered, until that overlay is removed. The metadata does not change before updateOverlayFile
// is called.
overlayInfo& Parser::addOverlay()
{
    if (overlays_.empty()) overlays_.reserve(8);
    overlays_.push_back(std::make_unique<overlayInfo>());
    return *overlays_.back();
}

overlayInfo* Parser::overlayAtIndex(std::uint32_t index)
{
    return index < overlays_.size() ? overlays_[index].get() : nullptr;
}

// Compares addresses, so an equal copy of a listed overlay is not found.
std::uint32_t Parser::indexOfOverlay(const overlayInfo* overlay) const
{
    for (std::size_t i = 0; i < overlays_.size(); ++i)
        if (overlays_[i].get() == overlay) return std::uint32_t(i);
    return kNotFound;
}

bool Parser::removeOverlayAtIndex(std::uint32_t index)
{
    if (index >= overlays_.size()) return false;
    // The overlay is destroyed and later ones move down by one, so an OverlaySelection holding
    // this index then refers to the next overlay.
    overlays_.erase(overlays_.begin() + index);
    return true;
}

// Moves one place per call; a `by` other than -1 or 1 is refused, as is a step beyond either end
// from the first or last overlay.
bool Parser::moveOverlayAtIndex(std::uint32_t index, std::int32_t by)
{
    const std::size_t n = overlays_.size();
    if (n < 2) return false;
    if (by == -1 && index > 0 && index < n) {
        std::swap(overlays_[index], overlays_[index - 1]);
        return true;
    }
    if (by == 1 && index + 1 < n) {
        std::swap(overlays_[index], overlays_[index + 1]);
        return true;
    }
    return false;
}

void Parser::updateOverlayFile()
{
    // The entry list is rebuilt from overlays_ in list order, so reordering and removal are stored
    // along with edits.
    Array entries;
    for (const auto& o : overlays_) entries.emplace_back(o->DSPmEntry());
    current().addObject(Value(std::move(entries)), "DSPm");
    writeCurrent();
}

std::uint32_t Parser::indexOfItemWithKey(std::string_view name, bool freeform) const
{
    const std::string_view key = freeform ? "DFFM" : "DTAG";
    // With duplicates the first match in list order wins.
    for (std::size_t i = 0; i < overlays_.size(); ++i)
        if (overlays_[i]->isEqualTag(key, name)) return std::uint32_t(i);
    return kNotFound;
}

std::string Parser::addUserTag(const char* prefix, const Value& value)
{
    // Edits are made on a copy and take effect with setMetadata below, so giving up for lack of a
    // name leaves the stored tags alone.
    Dictionary m = current().metadata();
    Value& tags = m[std::string(kTagPairKey)];
    // A missing entry, or one of another kind, becomes an empty dictionary.
    if (!tags.isDictionary()) tags = Dictionary{};
    Dictionary& t = *tags.dictionary();
    auto nameOf = [&](unsigned n) { return std::string(prefix) + std::to_string(n); };
    // Draw until the name is free: a note must never replace another.
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<unsigned> draw(0, 65535);
    std::string name;
    for (int attempt = 0; attempt < 4096 && name.empty(); ++attempt)
        if (auto candidate = nameOf(draw(random)); !t.count(candidate)) name = candidate;
    // Random draws can keep missing when few names are left, so this scan tries all 65536 in order
    // and finds a free one if it exists.
    for (unsigned n = 0; n <= 65535 && name.empty(); ++n)
        if (auto candidate = nameOf(n); !t.count(candidate)) name = candidate;
    if (name.empty()) return name;  // every name is taken
    t.emplace(name, value);
    current().setMetadata(std::move(m));
    writeCurrent();
    cameraOutline_.reset();
    return name;
}

std::string Parser::addNote(const Value& note) { return addUserTag("Note:L-", note); }
std::string Parser::addGraphic(const Value& graphic) { return addUserTag("Gfx:L-", graphic); }

// The name is not checked for a prefix, so graphics can be removed this way too. An unknown name
// still causes a write if the tag dictionary exists.
void Parser::removeNote(std::string_view name)
{
    if (!currentData_) return;
    Dictionary m = currentData_->metadata();
    auto it = m.find(kTagPairKey);
    if (it == m.end() || !it->second.dictionary()) return;
    auto& t = *it->second.dictionary();
    if (auto n = t.find(name); n != t.end()) t.erase(n);
    currentData_->setMetadata(std::move(m));
    writeCurrent();
    cameraOutline_.reset();
}

}  // namespace qb::corrections
