/*
 * Finds a conversion plug-in by name, checks its bundle and brings its class into the process.
 * loadConversionPlugin walks the search folders in order; for a bundle that exists there,
 * resolveBundle pins down the real paths, principalClassOfBundle reads the class name, and the
 * module is then opened and must give a class of that same name. A candidate that fails a step
 * leaves its reason in the error text and the walk goes on to the next folder. The first candidate
 * to pass is initialised and returned.
 */
#include "libs/transcode/QBPluginLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"

#ifndef QB_PLUGIN_BUILD_DIR
#define QB_PLUGIN_BUILD_DIR ""
#endif

namespace qb::transcode {

namespace {

// An Info.plist is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t kMaxInfoPlist = 1 << 20;

// The link /proc/self/exe names the running program whatever the working directory or argv[0]. An
// empty path means it could not be read, and the search then leaves this folder out.
std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// Callers may pass a null error when they do not want the text.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// A module is a few megabytes; anything near this is not one.
constexpr std::uint64_t kMaxModule = std::uint64_t{1} << 30;

std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
    // With a null buffer realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, so resolveBundle also uses it as its test of existence.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::filesystem::path out(resolved);
    std::free(resolved);
    return out;
}

// Whether the resolved `path` lies below the resolved `folder`.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares whole path components, so /a/plugins does not count as inside /a/plug, which a text
    // prefix test would accept. The final test refuses the folder itself.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return p != path.end();
}

}  // namespace

std::vector<std::filesystem::path> pluginSearchFolders() {
    std::vector<std::filesystem::path> folders;
    if (auto p = programFolder(); !p.empty()) folders.push_back(p);
    // HOME stands in when XDG_DATA_HOME is unset, empty or relative; with neither usable, no
    // per-user folder is searched.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome == '/') folders.push_back(std::filesystem::path(dataHome) / "Quorbeam/PlugIns");
    else if (home && *home == '/') folders.push_back(std::filesystem::path(home) / ".local/share/Quorbeam/PlugIns");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    // Splits at colons. For "/a:/b" the ends are 2 and 5, and start then becomes 6, past the size,
    // which stops the loop; a missing colon is clamped to the size.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        // XDG_DATA_DIRS holds absolute folders only; a relative entry is ignored.
        if (!dir.empty() && dir[0] == '/') folders.push_back(std::filesystem::path(dir) / "Quorbeam/PlugIns");
        start = end + 1;
    }
    // Comes last, so a valid bundle in an earlier folder wins over the build tree's.
    if (*QB_PLUGIN_BUILD_DIR) folders.push_back(QB_PLUGIN_BUILD_DIR);
    return folders;
}

std::optional<std::string> principalClassOfBundle(const std::filesystem::path& bundle, std::string* error) {
    std::error_code ec;
    // The size limit goes with the read, and a refusal is reported through ec like any other read
    // error.
    const auto bytes = qb::readWholeFile(bundle / "Contents/Info.plist", ec, kMaxInfoPlist);
    if (!bytes) {
        setError(error, "cannot read the Info.plist of " + bundle.string() + ": " + ec.message());
        return std::nullopt;
    }
    return principalClassFromInfoPlist(*bytes, bundle, error);
}

std::optional<std::string> principalClassFromInfoPlist(std::span<const std::uint8_t> bytes,
                                                       const std::filesystem::path& bundle, std::string* error) {
    std::string why;
    const auto plist = qb::valueFromPlist(bytes, &why);
    if (!plist || !plist->isDictionary()) {
        setError(error, "the Info.plist of " + bundle.string() + " is not a dictionary" + (why.empty() ? "" : ": " + why));
        return std::nullopt;
    }
    // The signature is checked before the class name, so a foreign bundle is reported as such even
    // if it names a class. A value that is not text counts as missing.
    const qb::Value* signature = plist->find("CFBundleSignature");
    if (!signature || !signature->text() || *signature->text() != "quor") {
        setError(error, "the bundle " + bundle.string() + " is not signed \"quor\"");
        return std::nullopt;
    }
    const qb::Value* principal = plist->find("NSPrincipalClass");
    if (!principal || !principal->text() || principal->text()->empty()) {
        setError(error, "the bundle " + bundle.string() + " names no principal class");
        return std::nullopt;
    }
    return *principal->text();
}

std::optional<BundleInFolder> resolveBundle(const std::filesystem::path& folder, const std::string& name,
                                            std::string* error) {
    const std::filesystem::path named = folder / (name + ".plugin");
    // The folder is resolved as well, since it may itself be reached through a link; comparing a
    // resolved bundle with an unresolved root would refuse valid bundles.
    const auto root = realPath(folder);
    const auto bundle = root ? realPath(named) : std::nullopt;
    if (!bundle) {
        setError(error, "no bundle " + name + ".plugin in the plug-in folders");
        return std::nullopt;
    }
    std::error_code ec;
    if (!isInside(*bundle, *root) || !std::filesystem::is_directory(*bundle, ec)) {
        setError(error, "the bundle " + named.string() + " is not a folder inside " + folder.string());
        return std::nullopt;
    }
    BundleInFolder out{*bundle, {}, {}};
    // Pairs each required part with the field of the result that receives its resolved path.
    const std::pair<std::filesystem::path, std::filesystem::path*> parts[] = {
        {named / "Contents/Info.plist", &out.infoPlist},
        {named / "Contents/Linux" / ("lib" + name + ".so"), &out.module},
    };
    // The parts are resolved one by one because a link inside the bundle can lead out of the
    // folder even when the bundle itself lies in it. The limit here is the module's; the tighter
    // one for the Info.plist applies when it is read.
    for (const auto& [part, into] : parts) {
        const auto resolved = realPath(part);
        if (!resolved || !isInside(*resolved, *root) || !qb::isReadableRegularFile(*resolved, ec, kMaxModule)) {
            setError(error, "the bundle " + named.string() + " has no file " + part.string() + " inside " +
                                folder.string() + (ec ? ": " + ec.message() : std::string()));
            return std::nullopt;
        }
        *into = *resolved;
    }
    return out;
}

std::optional<LoadedPlugin> loadConversionPlugin(const std::string& name, std::string* error) {
    // The name becomes part of the bundle's folder name and of the module's file name, so a slash
    // in it would make both paths reach into other folders.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        setError(error, "not a plug-in name: " + name);
        return std::nullopt;
    }
    // Holds the reason of the latest candidate that failed. Folders without the bundle do not
    // touch it, so a real fault is not overwritten by "no bundle".
    std::string last = "no bundle " + name + ".plugin in the plug-in folders";
    for (const auto& folder : pluginSearchFolders()) {
        std::error_code ec;
        if (!std::filesystem::exists(folder / (name + ".plugin"), ec)) continue;
        const auto found = resolveBundle(folder, name, &last);
        if (!found) continue;
        const std::filesystem::path& bundle = found->bundle;
        const auto principal = principalClassOfBundle(bundle, &last);
        if (!principal) continue;
        const std::filesystem::path& module = found->module;
        // RTLD_NOW makes a module with unresolved functions fail here instead of at a later call,
        // and RTLD_LOCAL keeps its symbols from serving modules loaded after it. The path is
        // absolute, so the library search path plays no part.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            last = "cannot load " + module.string() + (why ? std::string(": ") + why : std::string());
            continue;
        }
        auto factory = reinterpret_cast<ConversionPluginFactory>(dlsym(handle, kConversionPluginFactory));
        ConversionPluginClass* pluginClass = factory ? factory() : nullptr;
        // The class must carry the name the Info.plist promised; a module without the factory, or
        // a factory that returns null, is refused in the same way.
        if (!pluginClass || pluginClass->className() != *principal) {
            last = "the module of " + bundle.string() + " does not give the class " + *principal;
            dlclose(handle);
            continue;
        }
        // From here the module must stay open, because the code behind pluginClass lives in it;
        // the handle is not kept.
        pluginClass->initializeClass(bundle);
        return LoadedPlugin{bundle, *principal, pluginClass};
    }
    setError(error, last);
    return std::nullopt;
}

}  // namespace qb::transcode
