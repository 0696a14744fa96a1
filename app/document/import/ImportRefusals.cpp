/*
 * Finds out why a file gave no clip, and words the messages an import ends with. refusalReason
 * runs from the cheapest test to the dearest: the file itself, then its first bytes or its
 * top-level atoms, and last the description MovieSource reads. The first sentence that fits is
 * returned, so the order of the tests decides what the user is told. refusalMessage takes finished
 * pairs of path and reason, and keptApartMessage takes plain paths; neither opens a file.
 */
#include "app/document/import/ImportRefusals.h"

#include "libs/runtime/FourCC.h"
#include "libs/sources/MovieSource.h"
#include "libs/common/ConversionParameterKeys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <utility>

namespace qb::importflow {

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// beyond ASCII would be where char is signed.
std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The file's top-level atoms, as far as they make sense.
struct TopLevel {
    bool atoms = false;  // at least one atom header that looks like one
    bool moov = false, mdat = false, ftyp = false;
    bool cut = false;  // an atom runs past the end of the file
};

// Hops from header to header without reading the contents, so a large movie costs a few small
// reads. Whatever was found before a break is kept, and fewer than 8 bytes left at the end are
// ignored.
TopLevel topLevelAtoms(std::ifstream& in, std::uint64_t fileSize) {
    TopLevel t;
    for (std::uint64_t at = 0; at + 8 <= fileSize;) {
        std::array<unsigned char, 16> h{};
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(h.data()), 8)) break;
        // Printable type bytes are weak proof: a text starting "shopping" passes with type "ping"
        // and a size of about 1.9 billion. That is why refusalReason also wants a moov, mdat or
        // ftyp.
        if (!std::all_of(h.begin() + 4, h.begin() + 8, [](unsigned char c) { return c >= 0x20 && c < 0x7f; })) break;
        std::uint64_t size = std::uint64_t(h[0]) << 24 | std::uint64_t(h[1]) << 16 | std::uint64_t(h[2]) << 8 | h[3];
        std::uint64_t header = 8;
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long. Size 0 means that the atom runs to the end of the file.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(h.data() + 8), 8)) break;
            size = 0;
            for (int k = 8; k < 16; ++k) size = size << 8 | h[std::size_t(k)];
            header = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        // An atom cannot be smaller than its own header. Without this test a 64-bit size of 0
        // would keep the loop at the same place for ever.
        if (size < header) break;
        const std::string type(reinterpret_cast<const char*>(h.data() + 4), 4);
        t.atoms = true;
        t.moov = t.moov || type == "moov";
        t.mdat = t.mdat || type == "mdat";
        t.ftyp = t.ftyp || type == "ftyp";
        // Compared with what is left, since at + size could overflow with a 64-bit size. The type
        // is already noted, so an mdat that is cut off still counts as an mdat.
        if (size > fileSize - at) {
            t.cut = true;
            break;
        }
        at += size;
    }
    return t;
}

// The video format as people know it; else its four-character code.
std::string codecName(std::uint32_t code) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"hvc1", "HEVC (H.265)"}, {"hev1", "HEVC (H.265)"}, {"mp4v", "MPEG-4 Part 2"}, {"jpeg", "Motion JPEG"},
        {"mjpa", "Motion JPEG"},  {"mjpb", "Motion JPEG"},  {"apch", "ProRes"},        {"apcn", "ProRes"},
        {"apcs", "ProRes"},       {"apco", "ProRes"},       {"ap4h", "ProRes"},        {"av01", "AV1"},
        {"vp09", "VP9"},          {"mp2v", "MPEG-2"},       {"m2v1", "MPEG-2"},
    };
    const std::string text = qb::runtime::fourCCText(code);
    for (const auto& [fourcc, name] : kNames)
        if (text == fourcc) return name;
    return "\u201c" + text + "\u201d";
}

}  // namespace

std::string refusalReason(const fs::path& file) {
    std::error_code ec;
    // Also turns away folders, dangling links and FIFOs; opening a FIFO to read could wait for a
    // writer for ever. The error code keeps the call from throwing.
    if (!fs::is_regular_file(file, ec)) return "it is not a file that can be read";
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return "it cannot be read";
    if (size == 0) return "the file is empty";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "it cannot be read (is it yours to read?)";

    if (lowerExtension(file) == ".jpg") {
        std::array<unsigned char, 3> head{};
        // A file that does start as a JPEG was refused for something further in, such as a picture
        // size too large to accept, and gets the general reason below.
        if (!in.read(reinterpret_cast<char*>(head.data()), 3) || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
            return "it is not a JPEG photo";
        return "the photo cannot be read";
    }

    const TopLevel atoms = topLevelAtoms(in, size);
    if (!atoms.atoms || (!atoms.moov && !atoms.mdat && !atoms.ftyp)) return "it is not a movie";
    // Tested before the cut, because a recording broken off inside its mdat has both faults, and
    // the missing index is the more telling one.
    if (!atoms.moov)
        return "the movie has no index: its recording was cut short (did the camera lose power while recording?)";
    if (atoms.cut) return "the movie was cut short";

    // A whole movie: what it holds.
    const qb::sources::MovieSource movies;
    const qb::Value description = movies.mutableDescriptionFor(file, std::nullopt);
    const qb::Value* format = description.find(qb::transcode::kClipDataFormat);
    const auto codec = format ? format->toInt64() : std::nullopt;
    // The studio's own movies are named before the H.264 test, which would otherwise report their
    // codec as a foreign one.
    if (codec && std::uint32_t(*codec) == qb::runtime::kQBHD)
        return "it is a movie the studio has already converted: import it in the edit room instead";
    if (!description.dictionary() || description.dictionary()->empty())
        return "it holds no video that the import page can convert";
    if (codec && std::uint32_t(*codec) != qb::runtime::fourCC("avc1"))
        return "its video is " + codecName(std::uint32_t(*codec)) + ", and the import page converts H.264 video only";
    return "its H.264 video could not be made into a clip";
}

RefusalText refusalMessage(const std::vector<Refusal>& refused) {
    // These point into the caller's list, which outlives the call. A path met again is dropped, so
    // its first reason stands.
    std::vector<const Refusal*> unique;
    std::set<std::string> seen;
    for (const Refusal& r : refused)
        if (seen.insert(r.path).second) unique.push_back(&r);
    if (unique.empty()) return {};
    const auto files = [](std::size_t n) { return n == 1 ? std::string("1 file") : std::to_string(n) + " files"; };
    RefusalText out;
    out.text = (unique.size() == 1 ? std::string("1 file was") : files(unique.size()) + " were") + " not imported.\n";
    if (unique.size() <= kRefusalsNamed) {
        for (std::size_t i = 0; i < unique.size(); ++i)
            out.text += (i ? "\n" : "") + fs::path(unique[i]->path).filename().string() + ": " + unique[i]->reason;
        return out;
    }
    // Summed up by reason, the commonest first (ties in the order met).
    std::vector<std::pair<std::string, std::size_t>> reasons;
    for (const Refusal* r : unique) {
        // A linear search keeps the reasons in the order first met, which the stable sort then
        // preserves among equal counts.
        auto it = std::find_if(reasons.begin(), reasons.end(), [r](const auto& e) { return e.first == r->reason; });
        if (it == reasons.end()) reasons.emplace_back(r->reason, 1);
        else ++it->second;
    }
    std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    constexpr std::size_t kReasons = 6;
    std::size_t other = 0;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i >= kReasons) {
            // Adds up files, not reasons. With counts of 248 and then nine reasons of 1 file each,
            // six lines are written and the last four reasons become "4 files: other reasons".
            other += reasons[i].second;
            continue;
        }
        out.text += (i ? "\n" : "") + files(reasons[i].second) + ": " + reasons[i].first;
    }
    if (other) out.text += "\n" + files(other) + ": other reasons";
    out.text += "\nEvery file and why is under Details.";
    // The details keep the order of the refusals, not that of the summary, and use full paths, as
    // files in different folders may share a name.
    for (std::size_t i = 0; i < unique.size(); ++i)
        out.details += (i ? "\n" : "") + unique[i]->path + ": " + unique[i]->reason;
    return out;
}

std::string keptApartMessage(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        std::string name = fs::path(path).filename().string();
        // Compared by file name alone, so files of the same name in two folders are listed, and
        // counted, once.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    if (names.empty()) return {};
    constexpr std::size_t kNames = 10;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNames; ++i) list += (i ? ", " : "") + names[i];
    // Twelve names give the first ten and "and 2 more".
    if (names.size() > kNames) list += " and " + std::to_string(names.size() - kNames) + " more";
    return list + " came in as 2D clips: they do not carry the camera's mark, and only the camera's own files are "
                  "paired into 3D clips by themselves. To make one 3D clip of two eyes, right-click Import (or "
                  "Ctrl+click it) and choose the left eye's file and the right eye's file in the pairing window.";
}

}  // namespace qb::importflow
