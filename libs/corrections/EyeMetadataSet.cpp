/*
 * Turns the snapshot of three correction sets into a dictionary value and back; a set that is
 * absent gets no entry, so absent and empty sets stay distinct.
 */
#include "EyeMetadataSet.h"

namespace qb::corrections {

Value EyeMetadataSet::toValue() const
{
    Dictionary d;
    if (mainEye) d.emplace("MainEye", *mainEye);
    if (leftEye) d.emplace("LeftEye", *leftEye);
    if (rightEye) d.emplace("RightEye", *rightEye);
    return Value(std::move(d));
}

std::optional<EyeMetadataSet> EyeMetadataSet::fromValue(const Value& value)
{
    if (!value.isDictionary()) return std::nullopt;
    auto take = [&](std::string_view key) -> std::optional<Dictionary> {
        const Value* v = value.find(key);
        // Copies the dictionary, so the snapshot does not depend on `value` afterwards.
        if (v && v->isDictionary()) return *v->dictionary();
        return std::nullopt;
    };
    return EyeMetadataSet{take("MainEye"), take("LeftEye"), take("RightEye")};
}

}  // namespace qb::corrections
