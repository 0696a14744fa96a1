#pragma once
// Validation of a value about to be written through a binding key. A wrapped object that has no
// rule for a key accepts its values; one that has rules adopts this.

#include "libs/common/Value.h"

#include <string>
#include <string_view>

class QBObjCMediaPlayerKeyValueValidation {
public:
    virtual ~QBObjCMediaPlayerKeyValueValidation() = default;
    // False refuses the value, with a message in `*error` when given.
    virtual bool validateValue(const qb::Value& value, std::string_view key, std::string* error) const = 0;
};
