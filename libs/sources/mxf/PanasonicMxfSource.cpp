/*
 * Recognises a card's folder layout, describes a clip from its XML file and gathers the clip's
 * media references. checkDirectory leads from a chosen folder to the CLIP folder.
 * mutableDescriptionFor reads one clip file, follows its chain of continuation clips and records
 * their names with the total frame count. assembleSegments later takes those names from
 * movieDescription_ and opens the matching files under VIDEO and AUDIO to fill movie_, which must
 * exist by then. Names read from the XML become paths only after isPlainFileName accepts them, and
 * new code that uses them must keep to that.
 */
#include "libs/sources/mxf/PanasonicMxfSource.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>

#include "libs/runtime/FourCC.h"
#include "libs/sources/mxf/CardXml.h"
#include "libs/sources/mxf/MxfDemuxParser.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb::sources {

namespace fs = std::filesystem;
namespace keys = qb::transcode;
using qb::runtime::fourCC;

namespace {

// Compares without regard to case, byte by byte. The casts are needed because tolower is undefined
// for negative char values, which non-ASCII names can contain.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    // The error_code form does not throw; an entry that cannot be examined counts as no directory.
    return fs::is_directory(p, ec);
}

// The folder's entries in the order the file system lists them; nothing when it cannot be listed.
std::optional<std::vector<fs::directory_entry>> listFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        entries.push_back(*it);
    }
    return entries;
}

// Reads the number at the start and ignores what follows: "1080/59.94p" gives 1080. Text that
// starts with no number gives nothing, which callers can tell apart from a real 0.
std::optional<long long> scanInteger(const std::string& text) {
    long long v = 0;
    if (std::sscanf(text.c_str(), "%lld", &v) != 1) return std::nullopt;
    return v;
}

std::optional<double> scanDouble(const std::string& text) {
    double v = 0;
    if (std::sscanf(text.c_str(), "%lf", &v) != 1) return std::nullopt;
    return v;
}

// The picture: stored width, height and the track's display width. The essence gives it;
// else the clip file's codec text ("AVC-I_1080/59.94p") names the height from its seventh
// character. A text with no number there ("DVCPRO_HD_1080") is taken as 720 lines, as the
// cards have always been read; a number that is neither of the two heights the cards record
// is not taken.
struct PictureSize {
    long long width, height, trackWidth;
};

std::optional<PictureSize> pictureSizeOf(const fs::path& clipFile, const std::string& name, const std::string& codecText,
                                         bool class50) {
    // The clip file lies in CLIP, so two steps up is CONTENTS, and the picture file there has the
    // clip's name.
    const fs::path picture = clipFile.parent_path().parent_path() / "VIDEO" / (name + ".MXF");
    std::error_code ec;
    if (auto parser = fs::is_regular_file(picture, ec) ? MxfDemuxParser::open(picture) : nullptr) {
        const qb::Value& v = parser->videoParameters();
        const auto at = [&](const char* key) { return v.find(key) ? v.find(key)->toInt64() : std::nullopt; };
        const auto w = at(keys::kRDCFrameWidth), h = at(keys::kRDCFrameHeight), t = at(keys::kTrackWidth);
        // The sizes are used together or not at all; one that is missing or zero sends the whole
        // question to the codec text.
        if (w && h && t && *w > 0 && *h > 0 && *t > 0) return PictureSize{*w, *h, *t};
    }
    // "AVC-I_1080/59.94p" leaves "1080/59.94p" after six characters and gives 1080.
    const auto h = codecText.size() > 6 ? scanInteger(codecText.substr(6)).value_or(720) : 720;
    if (h != 720 && h != 1080) return std::nullopt;
    const bool lines720 = h == 720;
    // Class 50 stores fewer pixels per line than are shown: 1440 for a display width of 1920, or
    // 960 for 1280. Otherwise both widths are the same.
    return PictureSize{class50 ? (lines720 ? 960 : 1440) : (lines720 ? 1280 : 1920), h, lines720 ? 1280 : 1920};
}

// A chain longer than this is a damaged or hostile card, not a recording.
constexpr int kMaxSpannedClips = 1000;

struct ClipLink {
    long long duration = 0;
    std::string name;
    std::optional<std::string> next;  // the Next element's ClipName
    bool hasPrevious = false;
};

ClipLink readLink(const pugi::xml_document& doc) {
    ClipLink link;
    const pugi::xml_node content = firstDescendant(doc, "ClipContent");
    // A missing or unreadable duration counts as 0 frames, so the clip stays in its chain without
    // adding to the length.
    if (auto d = childText(content, "Duration")) link.duration = scanInteger(*d).value_or(0);
    link.name = childText(content, "ClipName").value_or("");
    if (firstChild(content, "Relation")) {
        const pugi::xml_node connection = firstChild(firstChild(content, "Relation"), "Connection");
        // `next` stays unset unless the element also names a clip, and an unset `next` is what
        // ends the walk along the chain.
        if (const pugi::xml_node next = firstChild(connection, "Next"))
            if (auto n = childText(next, "ClipName")) link.next = *n;
        link.hasPrevious = bool(firstChild(connection, "Previous"));
    }
    return link;
}

// "2011-08-23T10:15:30+09:00" to the local date and time texts.
std::optional<std::pair<std::string, std::string>> shootDate(const std::string& text) {
    int y, mo, d, h, mi, s, oh = 0, om = 0;
    char sign = '+';
    const int n = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &sign, &oh, &om);
    // Six values are a time without a zone, nine a time with one. Any other count means that the
    // text broke off or has another form.
    if (n != 6 && n != 9) return std::nullopt;
    if (n == 9 && sign != '+' && sign != '-') return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    // timegm takes the fields as UTC whatever zone the machine is in; mktime would mix in the
    // local offset.
    std::time_t utc = timegm(&t);
    // A zone east of Greenwich is ahead of UTC, so its offset is taken away: 10:15:30+09:00
    // becomes 01:15:30 UTC. A negative offset is added.
    if (n == 9) utc -= (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    std::tm local{};
    // Local means the zone of the machine that reads the card, so the date can differ from the one
    // in the text.
    if (!localtime_r(&utc, &local)) return std::nullopt;
    char date[32], time[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return std::make_pair(std::string(date), std::string(time));
}

}  // namespace

// Returns the CLIP folder of a card, whether `path` is CONTENTS, one of its three main folders or
// a folder above. The other cases are brought back to CONTENTS by calling this again, and there
// the presence of AUDIO, VIDEO and CLIP decides. Nothing is returned when the layout does not
// match.
std::optional<fs::path> PanasonicMxfSource::checkDirectory(const fs::path& path) const {
    const std::string last = path.filename().string();
    if (sameName(last, "CONTENTS")) {
        const auto entries = listFolder(path);
        if (!entries || entries->empty()) return std::nullopt;
        bool audio = false, video = false, clip = false;
        std::string clipName;
        for (const auto& e : *entries) {
            if (audio && video && clip) break;
            if (!isDirectory(e.path())) continue;
            const std::string n = e.path().filename().string();
            if (sameName(n, "AUDIO")) audio = true;
            else if (sameName(n, "VIDEO")) video = true;
            else if (sameName(n, "CLIP")) clip = true, clipName = n;
        }
        if (audio && video && clip) return path / clipName;
        return std::nullopt;
    }
    // Starts again from the parent, so that a folder inside a card passes the same test as the
    // card itself.
    if (sameName(last, "AUDIO") || sameName(last, "CLIP") || sameName(last, "VIDEO"))
        return checkDirectory(path.parent_path());
    // A card root, or a folder holding one card root beside one other folder.
    const auto entries = listFolder(path);
    if (!entries) return std::nullopt;
    int directories = 0;
    bool contents = false;
    fs::path first;
    for (const auto& e : *entries) {
        const std::string n = e.path().filename().string();
        // Plain files and entries that start with a dot do not count, so hidden system folders do
        // not spoil the counts tested below.
        if (n.empty() || n[0] == '.' || !isDirectory(e.path())) continue;
        if (directories++ == 0) first = e.path();
        if (sameName(n, "CONTENTS")) contents = true;
    }
    // With a single folder seen, `first` is CONTENTS itself.
    if (contents && directories == 1) return checkDirectory(first);
    if (directories != 2) return std::nullopt;
    const auto inner = listFolder(first);
    if (!inner) return std::nullopt;
    int innerDirectories = 0;
    bool innerContents = false;
    for (const auto& e : *inner) {
        const std::string n = e.path().filename().string();
        if (n.empty() || n[0] == '.' || !isDirectory(e.path())) continue;
        ++innerDirectories;
        if (sameName(n, "CONTENTS")) innerContents = true;
    }
    if (innerDirectories == 1 && innerContents) return checkDirectory(first / "CONTENTS");
    return std::nullopt;
}

// Takes the folder above the card root as the reel: "/Volumes/REEL/CARD/CONTENTS/CLIP/0001AB.XML"
// gives "REEL". The root "/" counts as a part, so this path has seven.
std::optional<std::string> PanasonicMxfSource::reelNameForPath(const fs::path& path) const {
    std::vector<std::string> parts;
    for (const auto& p : path) parts.push_back(p.string());
    const std::size_t n = parts.size();
    // More than six parts are required. "/Volumes/CARD/CONTENTS/CLIP/0001AB.XML" has six, and
    // without the limit "Volumes" would become the reel name.
    if (n > 6 && sameName(parts[n - 2], "CLIP") && sameName(parts[n - 3], "CONTENTS")) return parts[n - 5];
    return std::string();
}

// Builds the description in stages, and callers can get any of three results: an empty one when
// the file cannot be loaded or names no plain clip, one with just names and frame count for a
// continuation clip, or the full set.
qb::Value PanasonicMxfSource::mutableDescriptionFor(const fs::path& path, const std::optional<std::string>& reelName) const {
    qb::Dictionary description;
    pugi::xml_document doc;
    if (!loadCardXml(doc, path.string())) return description;
    const ClipLink own = readLink(doc);
    // Holds this clip's own length for now; the total of the chain replaces it below.
    description[keys::kClipFrameCount] = own.duration;
    // The clip names become file names under VIDEO and AUDIO: only plain names are followed.
    if (!isPlainFileName(own.name)) {
        std::fprintf(stderr, "PanasonicMxfSource: clip file %s names no plain clip\n", path.c_str());
        return qb::Dictionary{};
    }

    // Spanning: the chain after this clip, walked without recursion and each clip at most once.
    qb::Array rootNames{qb::Value(own.name)};
    long long frames = own.duration;
    // Starts with this clip's name, so a chain that leads back to it is noticed.
    std::set<std::string> seen{own.name};
    std::optional<std::string> next = own.next;
    for (int hops = 0; next && hops < kMaxSpannedClips; ++hops) {
        if (!isPlainFileName(*next)) {
            std::fprintf(stderr, "PanasonicMxfSource: clip %s names a next clip that is not a plain name\n",
                         own.name.c_str());
            break;
        }
        pugi::xml_document nextDoc;
        // A next clip whose file cannot be loaded ends the chain; the clips found so far are kept.
        if (!loadCardXml(nextDoc, (path.parent_path() / (*next + ".XML")).string())) break;
        const ClipLink link = readLink(nextDoc);
        // The test uses the name inside the loaded file, not the one that led to it. For a chain
        // A, B, A the walk stops at the second A with the names A and B, and A's frames are added
        // once.
        if (!isPlainFileName(link.name) || !seen.insert(link.name).second) {
            std::fprintf(stderr, "PanasonicMxfSource: the clip chain of %s loops or names no plain clip\n",
                         own.name.c_str());
            break;
        }
        rootNames.emplace_back(link.name);
        // Added only after the checks, so the total matches the names recorded: clips of 300 and
        // 200 frames give 500.
        frames += link.duration;
        next = link.next;
    }
    description[keys::kClipRootName] = rootNames;
    description[keys::kClipFrameCount] = frames;
    // A continuation clip is described by the chain's first clip.
    if (own.hasPrevious) return description;

    qb::Dictionary metadata;
    metadata["REEL"] = reelName.value_or("");
    description[keys::kSourceFilePath] = qb::Array{qb::Value(path.string())};
    const pugi::xml_node content = firstDescendant(doc, "ClipContent");
    if (auto id = childText(content, "GlobalClipID")) {
        description[keys::kClipUMID] = *id;
        // The digit is the 25th character, so the length is checked first. Without a digit there,
        // the grouping is left unset.
        if (id->size() > 24 && std::isdigit((unsigned char)(*id)[24]))
            description[keys::kClipGrouping] = (*id)[24] == '1' ? 8 : 7;
    }
    if (auto unit = childText(content, "EditUnit")) {
        const std::size_t slash = unit->find('/');
        // Takes exactly one slash: "1001/30000" gives a frame duration of 1001 and a time scale of
        // 30000. Any other form leaves both keys unset.
        if (slash != std::string::npos && unit->find('/', slash + 1) == std::string::npos) {
            description[keys::kClipFrameDuration] = scanInteger(unit->substr(0, slash)).value_or(0);
            description[keys::kClipTimescale] = scanInteger(unit->substr(slash + 1)).value_or(0);
        }
    }
    if (const pugi::xml_node video = firstDescendant(doc, "Video")) {
        const pugi::xml_node codec = firstChild(video, "Codec");
        // A missing or unreadable class compares unequal to 50 and so takes the other branch, here
        // and for the data format below.
        const bool class50 = scanInteger(attributeNamed(codec, "Class").value()) == 50;
        if (const auto size = pictureSizeOf(path, own.name, codec.text().get(), class50)) {
            description[keys::kRDCFrameHeight] = size->height;
            description[keys::kRDCFrameWidth] = size->width;
            description[keys::kTrackWidth] = size->trackWidth;
        } else {
            std::fprintf(stderr, "PanasonicMxfSource: clip file %s names a picture size no card records\n",
                         path.c_str());
        }
        description[keys::kClipDataFormat] = class50 ? fourCC("ai5p") : fourCC("ai16");
        const pugi::xml_node rate = firstChild(video, "FrameRate");
        std::string drop = attributeNamed(rate, "DropFrameFlag").value();
        // Lowered first, so that "True" and "TRUE" count as well.
        for (char& c : drop) c = char(std::tolower((unsigned char)c));
        metadata["TIMD"] = drop == "true" ? 1 : 0;
        const std::string rateText = rate.text().get();
        bool interlaced = false;
        // The first two digits give the whole frame rate, and text without a number leaves TIMB
        // unset.
        if (auto base = scanInteger(rateText.substr(0, 2))) {
            long long b = *base;
            // The fractional rates are rounded up to the number that timecode counts with.
            // Interlaced rates count fields and are halved: "59.94i" gives 59, then 60, then 30,
            // while "23.98p" gives 24.
            if (b == 23 || b == 29 || b == 59) ++b;
            interlaced = rateText.find('i') != std::string::npos;
            if (interlaced) b /= 2;
            metadata["TIMB"] = b;
        }
        if (auto tc = childText(video, "StartTimecode")) metadata["TIMC"] = *tc;
        // The rate as written, neither rounded nor halved: 59.94 for "59.94i", where TIMB is 30.
        description[keys::kClipSourceFrameRate] = float(scanDouble(rateText).value_or(0));
        description[keys::kSourceClipInterlace] = interlaced;
    }
    const std::vector<pugi::xml_node> audio = allDescendants(doc, "Audio");
    const int audioCount = int(audio.size());
    // The first Audio element speaks for the whole clip in sample rate and bit depth; the others
    // just add to the count.
    const pugi::xml_node firstAudio = audio.empty() ? pugi::xml_node() : audio.front();
    description[keys::kAudioTrackCount] = audioCount;
    if (audioCount > 0) {
        description[keys::kAudioFormat] = fourCC("lpcm");
        description[keys::kAudioFlags] = 4;
        description[keys::kAudioSampleRate] =
            scanDouble(childText(firstAudio, "SamplingRate").value_or("")).value_or(48000.0);
        description[keys::kAudioBitDepth] = scanInteger(childText(firstAudio, "BitsPerSample").value_or("")).value_or(16);
        description[keys::kAudioChannelCount] = 1;
    }
    if (const pugi::xml_node device = firstDescendant(doc, "Device"))
        metadata["CMDL"] = childText(device, "Manufacturer").value_or("") + " " + childText(device, "ModelName").value_or("");
    if (const pugi::xml_node shoot = firstDescendant(doc, "Shoot"))
        if (auto start = childText(shoot, "StartDate"))
            if (auto when = shootDate(*start)) {
                metadata["SDAT"] = when->first;
                metadata["STIM"] = when->second;
            }
    description[keys::kClipMetadata] = metadata;
    description[keys::kFileIsValidZorvi] = 1;
    return description;
}

std::unique_ptr<QBMediaSource> PanasonicMxfSource::copy() const {
    auto c = std::make_unique<PanasonicMxfSource>();
    c->copyCardStateFrom(*this);
    return c;
}

// Fills movie_ with the references of each clip in the chain, picture first and then its sound
// tracks. It depends on the names, frame count and track count already being set in this object. A
// clip or sound file that cannot be opened is passed over, and the result is true once there is
// any video.
bool PanasonicMxfSource::assembleSegments(const fs::path& clipFile, const std::function<bool(float)>& status) {
    const fs::path contents = clipFile.parent_path().parent_path();
    const qb::Value* roots = movieDescription_.find(keys::kClipRootName);
    if (!roots || !roots->array()) return false;
    // The expected number of references: one set of frames for the picture and one for each sound
    // track, so 300 frames with 4 tracks make 1500. The minimum of 1 avoids a division by zero.
    const double total = std::max(1.0, double(framesInMovie_) * (trackCount_ + 1));
    std::int64_t count = 0;
    auto last = std::chrono::steady_clock::now();
    StatusCancel reading(status);
    // Called for every added reference: the status hears of the first and then at most ten
    // times a second.
    auto progress = [&](bool video) {
        ++count;
        const auto now = std::chrono::steady_clock::now();
        reading.report(float(double(count) / total));
        // Between reports the answer is to go on. The first picture reference skips the time
        // limit, so the status hears something at once.
        if (!(video && count == 1) && now - last <= std::chrono::milliseconds(100)) return true;
        last = now;
        // Without a status function nothing can ask to stop, so the work goes on.
        return !status || status(float(double(count) / total));
    };
    // The lists must exist before the loop, since sound is added by track number. A track that
    // finds no file keeps an empty list.
    movie_->sound.assign(trackCount_, {});
    for (const qb::Value& root : *roots->array()) {
        const std::string* name = root.text();
        // The names come from the clip files: only plain names become paths.
        if (!name || !isPlainFileName(*name)) continue;
        const fs::path picture = contents / "VIDEO" / (*name + ".MXF");
        auto parser = MxfDemuxParser::open(picture, reading.cancel());
        // Without a readable picture file the clip is passed over whole, its sound included.
        if (!parser || parser->videoParameters().isNull()) continue;
        addSegment(*parser, picture, true, [&] { return progress(true); });
        // The picture's parser is finished with and is let go before the sound files are opened.
        parser.reset();
        for (std::uint32_t i = 0; i < trackCount_; ++i) {
            char suffix[16];
            // The track number follows the clip name in two digits, counted from 0: clip 0001AB
            // has its first track in 0001AB00.MXF.
            std::snprintf(suffix, sizeof suffix, "%02u.MXF", i);
            const fs::path sound = contents / "AUDIO" / (*name + suffix);
            auto soundParser = MxfDemuxParser::open(sound, reading.cancel());
            if (!soundParser || soundParser->audioParameters().isNull()) continue;
            addSoundFile(*soundParser, sound, i, [&] { return progress(false); });
        }
    }
    return !movie_->video.empty();
}

}  // namespace qb::sources
