#pragma once
// For tests only: a conversion plug-in loaded once per test program, as the application loads it.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "libs/transcode/QBPluginLoader.h"

namespace qbtest {

// The principal class of the named plug-in; a failed load fails the test that asked and throws.
inline qb::transcode::ConversionPluginClass& loadedPlugin(const std::string& name) {
    static std::map<std::string, qb::transcode::ConversionPluginClass*> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        std::string error;
        auto p = qb::transcode::loadConversionPlugin(name, &error);
        EXPECT_TRUE(p) << error;
        found = loaded.emplace(name, p ? p->pluginClass : nullptr).first;
    }
    if (!found->second) throw std::runtime_error("the plug-in " + name + " did not load");
    return *found->second;
}

}  // namespace qbtest
