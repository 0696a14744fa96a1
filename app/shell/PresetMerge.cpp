/*
 * Lays the shipped presets over the user's stored list and writes the result back as XML. Both
 * lists must parse as dictionaries before the user's file is touched, so each early return before
 * the final write leaves that file alone. Failures come back as a status with a message.
 */
#include "app/shell/PresetMerge.h"

#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"

namespace fs = std::filesystem;

namespace qb::shell {

namespace {

// As the preset window's own bound: a user's list of hundreds of presets is well under 1 MB,
// and a parsed list costs tens of times its text.
constexpr std::uint64_t kMaxPresetList = std::uint64_t{4} << 20;

PresetMergeResult outcome(PresetMergeResult::Status status, std::string error) {
  return {status, std::move(error)};
}

}  // namespace

Dictionary mergePresets(Dictionary user, const Dictionary& shipped) {
  // Assignment replaces the whole settings value and does not combine its keys: user {A:1, B:2}
  // with shipped {B:3, C:4} gives {A:1, B:3, C:4}.
  for (const auto& [name, settings] : shipped) user[name] = settings;
  return user;
}

PresetMergeResult mergeShippedPresetList(std::span<const std::uint8_t> shippedPlist,
                                         const fs::path& userList) {
  std::string why;
  const auto shipped = valueFromPlist(shippedPlist, &why);
  if (!shipped || !shipped->isDictionary())
    return outcome(PresetMergeResult::ShippedUnreadable,
                   "the shipped preset list cannot be read" + (why.empty() ? std::string() : ": " + why));

  Dictionary user;
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as present and fails in the
  // read below instead of passing for a first launch. Only a definite "not found" starts from an
  // empty list; a status error such as denied access also goes to the read.
  if (fs::symlink_status(userList, ec).type() == fs::file_type::not_found) {
    fs::create_directories(userList.parent_path(), ec);
    if (ec)
      return outcome(PresetMergeResult::WriteFailed,
                     "the folder of the preset list cannot be made: " + ec.message());
  } else {
    const auto bytes = readWholeFile(userList, ec, kMaxPresetList);
    if (!bytes)
      return outcome(PresetMergeResult::UserUnreadable,
                     ec == std::errc::file_too_large
                         ? "the preset list " + userList.filename().string() + " is larger than 4 MB"
                         : "the preset list cannot be read: " + ec.message());
    const auto value = valueFromPlist(std::span<const std::uint8_t>(*bytes), &why);
    if (!value || !value->isDictionary())
      return outcome(PresetMergeResult::UserUnreadable, "the preset list is damaged");
    // Copied out because `value` ends with this block.
    user = *value->dictionary();
  }

  const auto text = valueToPlist(Value(mergePresets(std::move(user), *shipped->dictionary())),
                                 PlistFormat::Xml, &why);
  if (!text) return outcome(PresetMergeResult::WriteFailed, "the preset list cannot be stored: " + why);
  if (!writeFileAtomically(userList,
                           std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), ec))
    return outcome(PresetMergeResult::WriteFailed, "the preset list cannot be written: " + ec.message());
  // The default result has status Merged and an empty error.
  return {};
}

}  // namespace qb::shell
