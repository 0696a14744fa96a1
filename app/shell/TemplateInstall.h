#pragma once
// Compressed templates: "<name>_V<n>.zvtz" zip archives holding one template package
// "<name>_V<n>.zvt". Their names, whether one is installed, and unpacking one into the
// templates folder without ever leaving a half package under a package's name.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qb::shell {

// n of "<name>_V<n>.zvtz" (the last "_V" before the last ".zvtz"); 0 when there is none.
int templateVersionFromCompressedTemplateName(const QString& name);

// The package name without its version: the text before the first "_V" followed by ".zvt"
// ("Beach_V12.zvtz" gives "Beach.zvt"; a path stays a path). With `nameOnly` the file name
// alone. A null string for an empty name or one without "_V".
QString compressedTemplateUnversionedNameFromTemplateName(const QString& name, bool nameOnly = false);

// The package a compressed template holds: its file name without the last character
// ("X_V2.zvtz" gives "X_V2.zvt").
QString packageNameOfCompressedTemplate(const QString& archivePath);

// Whether the package of `archivePath` exists in `templatesFolder`. Only that exact name
// counts: another version of the same template is a template of its own.
bool isCompressedTemplateInstalled(const QString& archivePath, const QString& templatesFolder);

struct TemplateUnpackLimits {
  std::uint64_t maxEntrySize = std::uint64_t{2} << 30;
  std::uint64_t maxTotalSize = std::uint64_t{8} << 30;
  std::uint64_t maxEntries = 10000;
};

struct TemplateUnpackResult {
  bool ok = false;
  // Stopped through the progress callback; nothing was written.
  bool cancelled = false;
  // Why it failed, as the end of a sentence naming the archive.
  std::string error;
  // Names of the packages put into the templates folder.
  std::vector<std::string> installed;
  explicit operator bool() const { return ok; }
};

// Unpacks the archive into a hidden temporary folder inside `templatesFolder` (made when
// missing), drops "__MACOSX", and renames each template package found at its top into the
// folder. A package already installed under the same name is replaced whole: the two are
// swapped and the old one removed with the temporary folder. On failure nothing new is left
// under a final name and every package that was replaced is back as it was;
// temporaries that a killed install left are removed by the next one. `progress` hears the
// fraction written, from 0 to 1, and cancels by returning false.
using TemplateUnpackProgress = std::function<bool(double fraction)>;
TemplateUnpackResult unpackCompressedTemplate(const std::filesystem::path& archive,
                                              const std::filesystem::path& templatesFolder,
                                              const TemplateUnpackLimits& limits = {},
                                              const TemplateUnpackProgress& progress = {});
// The same for an archive held in memory.
TemplateUnpackResult unpackCompressedTemplate(std::span<const std::uint8_t> archive,
                                              const std::filesystem::path& templatesFolder,
                                              const TemplateUnpackLimits& limits = {},
                                              const TemplateUnpackProgress& progress = {});

// The points of an unpack at which tests stop it, in the order it passes them.
enum class TemplateUnpackPoint {
  dataWritten,    // after each block of an entry written to the temporary folder
  beforeMovingIn,  // every entry whole; no package under its final name yet
  packageMovedIn   // after each package is put under its final name
};
// For tests: `hook` is called at each point (nullptr: none). Not thread-safe.
using TemplateUnpackHook = void (*)(TemplateUnpackPoint point);
void setTemplateUnpackHookForTesting(TemplateUnpackHook hook);

}  // namespace qb::shell
