#pragma once
// Registers the QBHD codec in the outside video editor's QuickTime codec-rules file: four
// "QTCodec" entries (encode and decode on two platforms) appended to the root element, unless
// an entry for "QBHD" exists already. The file is replaced atomically or not at all.

#include <filesystem>
#include <string>

namespace qb::rules {

// $XDG_DATA_HOME/Adobe/Common/MediaCoreQTCodecRulesCS5.xml
std::filesystem::path codecRulesPath();

// 0: registered (now or before); 1: the file is missing, not XML, has another root element,
// or cannot be written. `message` says why when the answer is 1.
int registerCodec(const std::filesystem::path& rulesFile, std::string& message);

}  // namespace qb::rules
