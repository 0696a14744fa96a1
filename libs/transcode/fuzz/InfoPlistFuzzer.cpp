// A plug-in bundle's Info.plist as outside input (anyone can drop a bundle into a plug-in
// folder). A principal class is answered only for a dictionary signed "quor" that names one;
// every refusal says why.
// Seeds: fuzz/seeds/infoplist (the shipped plug-in's Info.plist and its binary form).
#include "libs/common/ValuePlist.h"
#include "libs/transcode/QBPluginLoader.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    const auto principal = qb::transcode::principalClassFromInfoPlist(bytes, "Fuzzed.plugin", &error);
    if (!principal) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (principal->empty()) __builtin_trap();
    const auto plist = qb::valueFromPlist(bytes, nullptr);
    if (!plist || !plist->isDictionary()) __builtin_trap();
    const qb::Value* signature = plist->find("CFBundleSignature");
    if (!signature || !signature->text() || *signature->text() != "quor") __builtin_trap();
    return 0;
}
