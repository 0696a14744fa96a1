#pragma once
// The one loader of conversion plug-in bundles. A bundle is a folder
//   Name.plugin/Contents/Info.plist          ("NSPrincipalClass", "CFBundleSignature" "quor")
//   Name.plugin/Contents/Linux/libName.so    (exports the factory below)
// and is looked for, by name, in the folder beside the program, in
// $XDG_DATA_HOME/Quorbeam/PlugIns, in Quorbeam/PlugIns of each of $XDG_DATA_DIRS, then in the
// build tree's plugins folder. Bundles elsewhere are never loaded. A loaded module stays
// loaded for the life of the process.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/transcode/QBConversionPipe.h"

namespace qb::transcode {

// The class side of a conversion plug-in: the contract every bundle's principal class meets.
class ConversionPluginClass {
public:
    virtual ~ConversionPluginClass() = default;
    // The principal class's name, as the bundle's "NSPrincipalClass" gives it.
    virtual std::string className() const = 0;
    virtual bool initializeClass(const std::filesystem::path& bundle) = 0;
    virtual void terminateClass() = 0;
    virtual int version() const = 0;
    virtual std::unique_ptr<QBConversionPipe> conversionPipeFor(const QBConversionPipe::MediaSources& sources) = 0;
    virtual std::unique_ptr<QBConversionPipe> pluginFor(const qb::Value& configuration) = 0;
    virtual std::unique_ptr<QBConversionPipe> fileFilter() = 0;
    virtual qb::Value descriptionFor(const std::filesystem::path& path) = 0;
    virtual qb::Value allowableInputFileTypes() = 0;
    virtual std::string menuItemName() = 0;
};

// The one symbol a plug-in module exports.
inline constexpr char kConversionPluginFactory[] = "QBConversionPluginFactory";
using ConversionPluginFactory = ConversionPluginClass* (*)();

struct LoadedPlugin {
    std::filesystem::path bundle;
    std::string principalClass;
    ConversionPluginClass* pluginClass = nullptr;  // lives as long as the process
};

// The folders searched, in order (those that do not exist included).
std::vector<std::filesystem::path> pluginSearchFolders();

// Reads a bundle's Info.plist: the principal class when the signature is "quor" and the class
// is named; an error otherwise.
std::optional<std::string> principalClassOfBundle(const std::filesystem::path& bundle, std::string* error);
// The same for the bytes of an Info.plist, as read from `bundle` (named in the errors).
std::optional<std::string> principalClassFromInfoPlist(std::span<const std::uint8_t> bytes,
                                                       const std::filesystem::path& bundle, std::string* error);

// A bundle in a search folder with its parts resolved: symbolic links followed, every result
// inside the folder (a link out of it is refused), the Info.plist and the module regular files.
struct BundleInFolder {
    std::filesystem::path bundle, infoPlist, module;
};
std::optional<BundleInFolder> resolveBundle(const std::filesystem::path& folder, const std::string& name,
                                            std::string* error);

// Finds "Name.plugin" in the search folders and loads the first that is valid. The class has
// been sent initializeClass with the bundle.
std::optional<LoadedPlugin> loadConversionPlugin(const std::string& name, std::string* error);

}  // namespace qb::transcode
