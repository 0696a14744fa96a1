/*
 * Recognises a card's clips folder, derives a reel name from a clip's path, and turns the numbered
 * MXF segments beside a clip's XML file into one description and one movie. Both walks run from
 * segment 1 to the number of MXF files in the folder, but they differ on a segment that does not
 * open: the description gives up, the movie goes on without it. Assembling expects movie_ to exist
 * and movieDescription_ to hold the clip's root name, from which it rebuilds the segment file
 * names.
 */
#include "libs/sources/mxf/CanonMxfClipSource.h"

#include <cctype>
#include <cstdio>

#include "libs/common/ValueJson.h"
#include "libs/sources/mxf/CardXml.h"
#include "libs/sources/mxf/MxfDemuxParser.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb::sources {

namespace fs = std::filesystem;
namespace keys = qb::transcode;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for most negative values, hence the cast: a UTF-8 byte above 0x7F may
    // be negative as a plain char.
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::optional<std::vector<fs::path>> listFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened gives nothing, which mxfCount passes on as distinct from a
    // folder with no entries.
    if (ec) return std::nullopt;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        entries.push_back(it->path());
    }
    return entries;
}

// The number of MXF files in the clip's folder; nothing when it cannot be listed.
std::optional<int> mxfCount(const fs::path& folder) {
    const auto entries = listFolder(folder);
    if (!entries) return std::nullopt;
    int n = 0;
    for (const auto& e : *entries) n += lower(e.extension().string()) == ".mxf";
    return n;
}

// Segment 2 of A001C005.XML is A001C00502.MXF in the same folder.
fs::path segmentFile(const fs::path& clipFile, int i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02d.MXF", i);
    return clipFile.parent_path() / (clipFile.stem().string() + suffix);
}

}  // namespace

std::optional<fs::path> CanonMxfClipSource::checkDirectory(const fs::path& path) const {
    const std::string last = path.filename().string();
    if (lower(last) == "contents") {
        const auto entries = listFolder(path);
        if (!entries) return std::nullopt;
        for (const auto& e : *entries) {
            const std::string n = e.filename().string();
            // Eight characters are the five of "clips" and three more, as in CLIPS001. The first
            // match in directory order wins, an order the file system decides, and it is returned
            // in the card's own spelling.
            if (n.size() == 8 && lower(n).starts_with("clips") && isDirectory(e)) return path / n;
        }
        return std::nullopt;
    }
    // A clips folder is judged from its parent; its own listing is not read.
    if (last.size() >= 5 && lower(last).starts_with("clips")) return checkDirectory(path.parent_path());
    const auto entries = listFolder(path);
    if (!entries) return std::nullopt;
    int directories = 0;
    bool contents = false;
    fs::path first;
    for (const auto& e : *entries) {
        const std::string n = e.filename().string();
        // Hidden entries and plain files do not count, so a stray file beside the contents folder
        // does not spoil the match.
        if (n.empty() || n[0] == '.' || !isDirectory(e)) continue;
        if (directories++ == 0) first = e;
        if (lower(n) == "contents") contents = true;
    }
    // With exactly one directory and contents seen, first must be that contents folder, so the
    // recursion takes the branch at the top and goes no deeper.
    if (directories == 1 && contents) return checkDirectory(first);
    return std::nullopt;
}

std::optional<std::string> CanonMxfClipSource::reelNameForPath(const fs::path& path) const {
    std::vector<std::string> parts;
    for (const auto& p : path) parts.push_back(p.string());
    const std::size_t n = parts.size();
    // For /media/A001/CONTENTS/CLIPS001/A001C005/A001C005.XML there are 7 parts, the root "/"
    // included: part 5 equals the stem, part 4 is the clips folder, and part 2, A001, is the reel.
    if (n > 6 && lower(parts[n - 2]) == lower(path.stem().string()) && lower(parts[n - 3]) == "clips001")
        return parts[n - 5];
    // An unfamiliar layout gives an empty name, not nothing.
    return std::string();
}

qb::Value CanonMxfClipSource::mutableDescriptionFor(const fs::path& path, const std::optional<std::string>& reel) const {
    const auto n = mxfCount(path.parent_path());
    if (!n || *n == 0) return qb::Value();
    qb::Dictionary result;
    for (int i = 1; i <= *n; ++i) {
        auto parser = MxfDemuxParser::open(segmentFile(path, i));
        // One unreadable segment voids the whole description, rather than passing off a clip with
        // too few frames as complete.
        if (!parser) return qb::Value();
        const qb::Value& video = parser->videoParameters();
        if (i == 1) {
            result[keys::kClipRootName] = path.stem().string();
            qb::Dictionary metadata{{"REEL", reel.value_or("")}};
            result[keys::kSourceFilePath] = qb::Array{qb::Value(path.string())};
            pugi::xml_document doc;
            // When the XML file does not load, the metadata holds REEL alone: the time code is
            // added inside this block too, although it comes from the MXF file.
            if (loadCardXml(doc, path.string())) {
                const pugi::xml_node clip = firstDescendant(doc, "VideoClip");
                // The time code is the file's own, known once it is open: no essence is read
                // to find it.
                if (!parser->startTimecode().empty()) {
                    metadata["TIMC"] = parser->startTimecode();
                    if (const qb::Value* b = video.find("TIMB")) metadata["TIMB"] = *b;
                }
                // Without a VideoClip element clip is an empty node, and so is its Device, which
                // skips the block.
                if (const pugi::xml_node device = firstChild(clip, "Device")) {
                    metadata["CMDL"] =
                        childText(device, "Manufacturer").value_or("") + " " + childText(device, "ModelName").value_or("");
                    if (auto serial = childText(device, "SerialNo")) metadata["CMId"] = *serial;
                }
            }
            result[keys::kClipMetadata] = metadata;
            if (const qb::Dictionary* audio = parser->audioParameters().dictionary())
                for (const auto& [k, v] : *audio) result[k] = v;
            result[keys::kClipGrouping] = 9;
            result[keys::kFileIsValidZorvi] = 1;
        }
        if (const qb::Dictionary* v = video.dictionary()) {
            // Saved before the copy below, which replaces the running count with this segment's
            // own. Segments of 1200, 1200 and 300 frames leave 1200, 2400 and 2700 in turn. Other
            // video entries end up with the value of the last segment that has them.
            const qb::Value before = result.count(keys::kClipFrameCount) ? result[keys::kClipFrameCount] : qb::Value();
            for (const auto& [k, value] : *v) result[k] = value;
            const qb::Value* own = v->count(keys::kClipFrameCount) ? &v->at(keys::kClipFrameCount) : nullptr;
            if (before.toInt64() && own && own->toInt64()) result[keys::kClipFrameCount] = *before.toInt64() + *own->toInt64();
        }
    }
    return result;
}

std::string CanonMxfClipSource::description() const {
    auto value = [](const qb::Value& v) {
        return v.isNull() ? std::string("(NULL)") : qb::valueToJson(v, false).value_or("(unprintable)");
    };
    const qb::Value* root = movieDescription_.find(keys::kClipRootName);
    std::string movie = "(NULL)";
    if (movie_) {
        char text[96];
        std::snprintf(text, sizeof text, "movie of %zu video samples and %zu sound tracks in %zu files",
                      movie_->video.size(), movie_->sound.size(), movie_->files.size());
        movie = text;
    }
    const std::pair<const char*, std::string> fields[] = {
        {"sourceFileName", sourceFileName_.empty() ? std::string("(NULL)") : sourceFileName_},
        {"metadata", value(metadata_)},
        {"clipRootName", root ? value(*root) : std::string("(NULL)")},
        {"movieDescription", value(movieDescription_)},
        {"qtMovie", movie},
    };
    std::string text = "\n\t  QBMediaSource: {\n}\n";
    for (const auto& [label, v] : fields) {
        char line[32];
        // Tab, 17 columns of right-aligned label, colon and space make 20 characters, which fit
        // the buffer. The value is appended outside it, so its length is not limited.
        std::snprintf(line, sizeof line, "\t%17s: ", label);
        text += line + v + "\n";
    }
    return text;
}

std::unique_ptr<QBMediaSource> CanonMxfClipSource::copy() const {
    auto c = std::make_unique<CanonMxfClipSource>();
    c->copyCardStateFrom(*this);
    return c;
}

bool CanonMxfClipSource::assembleSegments(const fs::path& clipFile, const std::function<bool(float)>& status) {
    const auto n = mxfCount(clipFile.parent_path());
    if (!n) return false;
    const std::string* root = movieDescription_.find(keys::kClipRootName)
                                  ? movieDescription_.find(keys::kClipRootName)->text()
                                  : nullptr;
    // The name is joined to the clip's folder below; one with a separator in it could lead to a
    // file elsewhere, so such a clip is refused.
    if (!root || !isPlainFileName(*root)) return false;
    // One step a frame for the picture and for each sound track: 1000 frames with 4 tracks make
    // 5000 steps. The floor of 1 keeps the division defined when no frames are known.
    const double total = std::max(1.0, double(framesInMovie_) * (trackCount_ + 1));
    std::int64_t count = 0;
    StatusCancel reading(status);
    auto progress = [&] {
        ++count;
        reading.report(float(double(count) / total));
        // No status function means go on.
        return !status || status(float(double(count) / total));
    };
    // 'sowt' and 'in32' are little-endian linear PCM in the movie's terms.
    if (audioFormat_ == qb::runtime::fourCC("sowt")) audioFormat_ = qb::runtime::fourCC("lpcm"), audioFlags_ = 4;
    // Unlike the line above, this leaves audioFlags_ as it was.
    if (audioFormat_ == qb::runtime::fourCC("in32")) audioFormat_ = qb::runtime::fourCC("lpcm");
    // Read after both rewrites, so that 'sowt' and 'in32' sound counts as lpcm too.
    sourceLpcm_ = audioFormat_ == qb::runtime::fourCC("lpcm");
    // One empty list per track, replacing whatever an earlier assembly left there.
    movie_->sound.assign(trackCount_, {});
    for (int i = 1; i <= *n; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.MXF", i);
        const fs::path file = clipFile.parent_path() / (*root + suffix);
        auto parser = MxfDemuxParser::open(file, reading.cancel());
        if (!parser || parser->videoParameters().isNull()) continue;
        // A segment the status gives up is left out whole; the next one follows.
        addSegment(*parser, file, false, progress);
    }
    // Skipped segments do not fail the clip; it fails when the movie has no video sample at the
    // end.
    return !movie_->video.empty();
}

}  // namespace qb::sources
