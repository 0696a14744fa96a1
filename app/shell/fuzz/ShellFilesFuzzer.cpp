// libFuzzer: the files the shell takes from outside. The first byte chooses: 0 a compressed
// template unpacked into a folder of templates, 1 the user's preset list merged with a shipped
// one, anything else a compressed template's file name read for its version and package names.
// The rest of the input is the file (or the name).
#include <QString>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <unistd.h>

#include "app/shell/PresetMerge.h"
#include "app/shell/TemplateInstall.h"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("shell_files_fuzzer." + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

constexpr char kShipped[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Warm</key><dict><key>Gain</key><real>1.5</real></dict></dict></plist>
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::error_code ec;
  switch (data[0]) {
    case 0: {
      const auto folder = scratch() / "Templates";
      (void)qb::shell::unpackCompressedTemplate(rest, folder, {1 << 20, 4 << 20, 64});
      std::filesystem::remove_all(folder, ec);
      break;
    }
    case 1: {
      const auto user = scratch() / "presets.plist";
      {
        std::ofstream out(user, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rest.data()), std::streamsize(rest.size()));
      }
      (void)qb::shell::mergeShippedPresetList(
          std::span(reinterpret_cast<const std::uint8_t*>(kShipped), sizeof kShipped - 1), user);
      std::filesystem::remove(user, ec);
      break;
    }
    default: {
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));
      (void)qb::shell::templateVersionFromCompressedTemplateName(name);
      (void)qb::shell::compressedTemplateUnversionedNameFromTemplateName(name);
      (void)qb::shell::compressedTemplateUnversionedNameFromTemplateName(name, true);
      (void)qb::shell::packageNameOfCompressedTemplate(name);
      break;
    }
  }
  return 0;
}
