#pragma once
// A read-modify-write of the global override file that no other writer can interleave with:
// the agent, the application and any other program that changes the override take an
// exclusive flock on "override.colr.lock" beside it, read the file, change their tags and
// replace it atomically, so two programs changing different tags never lose each other's
// change. Readers need no lock (the file is always replaced whole).

#include "MetadataDictionary.h"

#include <functional>
#include <system_error>

namespace qb {

// Loads the override (no file: no tags), lets `change` edit it and writes it back. Nothing is
// written when the file cannot be read or parsed (`ec` set).
bool updateOverride(const std::function<void(MetadataDictionary&)>& change, std::error_code& ec);

}  // namespace qb
