/*
 * Reads and writes project and template packages: folders that hold one JSON main file beside
 * media, thumbnails and sidecars. ProjectPackageReader finds the main file, keeps its bytes and
 * stamps it; parseMainFile turns such bytes into a ProjectMainFile, and boundBinRecords drops the
 * bin records that cannot be rebuilt. On the way out, PackageContents collects files and copies,
 * and its write() fills a new folder that is swapped in for the target. A PackageStamp records
 * what was on disk, so that a later look can be compared with it. MetadataFilesAside holds files
 * out of the way during a revert and puts them back unless the read replaced them.
 */
#include "app/document/ZQSProjectPackage.h"

#include "app/document/ItemKind.h"

#include "libs/common/FileUtil.h"
#include "libs/common/PackageWriter.h"
#include "libs/common/Utf8.h"
#include "libs/common/ValueJson.h"

#include <turbojpeg.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace qb::document {

namespace fs = std::filesystem;

// ---- names

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes and copies a broken one as it stands: "a%20b" gives "a b", while "100%" and
// "%zz" come back unchanged. The result may hold a slash, a zero byte or invalid UTF-8, so it has
// to be checked before it serves as an entry name.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 must be a valid index, so an escape cut off by the end of the text is copied as
        // plain characters.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed because std::tolower is undefined for negative values, which non-ASCII
    // bytes are where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Cuts at a UTF-8 character boundary.
std::string_view cutUtf8(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes) return text;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the first byte
    // left out starts one. "aé" is 3 bytes; cut at 2 it gives "a", since the byte at index 2 is
    // the second half of "é".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string lastComponent(std::string_view pathOrUrl)
{
    std::string path;
    if (pathOrUrl.substr(0, 7) == "file://")
        path = percentDecoded(pathOrUrl.substr(7));
    else
        path = std::string(pathOrUrl);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops what follows the last dot and no more: "clip.v2.mov" gives "clip.v2", and ".hidden" stays
// whole.
std::string baseName(std::string_view pathOrUrl)
{
    std::string last = lastComponent(pathOrUrl);
    const auto dot = last.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > 0) last.resize(dot);
    return last;
}

// The test for a text that becomes one path component. Refusing "/", "." and ".." keeps an entry
// inside its folder, and a zero byte would end the name early in the C calls that open it.
bool isEntryBaseName(std::string_view base)
{
    return !base.empty() && base.size() <= kMaxFileNameBytes && base != "." && base != ".." &&
           base.find('/') == std::string_view::npos && base.find('\0') == std::string_view::npos && isUtf8(base);
}

bool isEntryName(std::string_view name, std::string_view extension)
{
    // The shortest name is one character, the dot and the extension, so 5 bytes for "mov", as in
    // "a.mov". Without this check the subtraction below could wrap round.
    if (name.size() < extension.size() + 2 || name.size() > kMaxFileNameBytes) return false;
    const auto dot = name.size() - extension.size() - 1;
    return name[dot] == '.' && equalsIgnoringCase(name.substr(dot + 1), extension) &&
           isEntryBaseName(name.substr(0, dot));
}

// Takes the 36-character form, hex groups of 8, 4, 4, 4 and 12 in either letter case. A GUID in
// braces is too long and is refused.
bool isGuidText(std::string_view text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hexValue(text[i]) < 0) return false;
    }
    return true;
}

// Uses the largest unit that divides the number evenly, so the text is exact: 2097152 gives "2
// MB", 1572864 gives "1536 kB" and 1500 gives "1500 bytes".
std::string byteLimitText(std::uint64_t bytes)
{
    if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " kB";
    return std::to_string(bytes) + " bytes";
}

// Two requests for "clip" with "mov" give "clip.mov" and "clip-2.mov". The numbered name is
// remembered as well, so a later request for "clip-2" gets "clip-2-2.mov". A base that cannot be
// an entry name, such as an empty one or "a/b", becomes "item".
std::string EntryNamer::add(std::string_view base, std::string_view extension)
{
    std::string stem(cutUtf8(base, kMaxEntryBaseBytes));
    if (!isEntryBaseName(stem)) stem = "item";
    std::string name = stem + "." + std::string(extension);
    for (int n = 2; used_.count(name); ++n) name = stem + "-" + std::to_string(n) + "." + std::string(extension);
    used_.insert(name);
    return name;
}

// ---- the main file

namespace {

Value rectValue(const WindowRect& r)
{
    // The dots are part of flat key names, not a nesting; mainFileFromValue looks up the same four
    // keys.
    return Dictionary{{"origin.x", r.x}, {"origin.y", r.y}, {"size.width", r.width}, {"size.height", r.height}};
}

// A whole number that fits 64 bits signed, from an integer or an integral real.
std::optional<std::int64_t> wholeNumber(const Value& v)
{
    if (const auto* i = v.integer()) return *i;
    if (const auto* u = v.unsignedInteger()) {
        // A larger unsigned number is refused, as it would turn negative in the signed type.
        if (*u <= std::uint64_t(INT64_MAX)) return std::int64_t(*u);
        return std::nullopt;
    }
    if (const auto* r = v.real()) {
        // Converting a real outside the 64-bit range is undefined, so the bound sits a little
        // below the maximum of about 9.22e18. 3.0 gives 3, while 3.5, infinity and NaN give
        // nothing.
        if (std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9e18) return std::int64_t(*r);
    }
    return std::nullopt;
}

// Takes the values it checks out of the tree: a storyboard's tree is large.
struct Reader {
    // Both references are borrowed and must outlive the reader. The methods are const, yet they
    // move values out of the dictionary and set the error through them.
    Dictionary& d;
    std::string& error;

    Value* get(std::string_view key) const
    {
        auto it = d.find(key);
        return it == d.end() ? nullptr : &it->second;
    }
    // Returns false so that a failed check can set its message and leave in one statement.
    bool wrong(std::string_view key, std::string_view expected) const
    {
        error = "\"" + std::string(key) + "\" is not " + std::string(expected);
        return false;
    }
    // A missing key is accepted and leaves out as it was, here and in the two methods below; false
    // means that the key holds the wrong kind of value. The elements are checked before anything
    // is moved, so a refused list stays whole in the tree.
    bool dictionaries(std::string_view key, Array& out) const
    {
        Value* v = get(key);
        if (!v) return true;
        if (!v->isArray()) return wrong(key, "a list");
        for (const auto& e : *v->array())
            if (!e.isDictionary()) return wrong(key, "a list of records");
        out = std::move(*v->array());
        return true;
    }
    bool dictionary(std::string_view key, std::optional<Dictionary>& out) const
    {
        Value* v = get(key);
        if (!v) return true;
        if (!v->isDictionary()) return wrong(key, "a dictionary");
        out = std::move(*v->dictionary());
        return true;
    }
    bool integer(std::string_view key, std::optional<std::int64_t>& out) const
    {
        const Value* v = get(key);
        if (!v) return true;
        out = wholeNumber(*v);
        return out ? true : wrong(key, "a whole number");
    }
};

}  // namespace

Value mainFileValue(ProjectMainFile f, PackageKind kind)
{
    // The file comes in by value and its parts are moved into the tree, so a caller that is done
    // with it can pass it with std::move and spare a copy of the bins. The bins and the template
    // reference are written for a project and left out of a template, even when they are set.
    Dictionary d;
    if (kind == PackageKind::project) {
        // An empty bin gets no key at all. Reader accepts the missing key, so it reads back as an
        // empty bin.
        if (!f.importBin.empty()) d["ImportBin"] = std::move(f.importBin);
        if (!f.conversionBin.empty()) d["ConversionBin"] = std::move(f.conversionBin);
        if (!f.editBin.empty()) d["EditBin"] = std::move(f.editBin);
        if (!f.templateReference.empty()) d["TemplateReference"] = std::move(f.templateReference);
    }
    if (f.templateDescription) d["TemplateDescription"] = std::move(*f.templateDescription);
    if (f.playlist) d["Playlist"] = std::move(*f.playlist);
    d["activepage"] = f.activePage;
    d["windowrect"] = rectValue(f.windowRect);
    if (!f.selectedSourceRows.empty()) {
        Array rows;
        for (auto r : f.selectedSourceRows) rows.emplace_back(r);
        d["selectedsourcerows"] = std::move(rows);
    }
    // The frame number belongs to the selected clip and is dropped when none is selected. The
    // reading side is looser and takes either key alone.
    if (f.selectedEditClip) {
        d["selectededitclip"] = *f.selectedEditClip;
        if (f.editFrameNumber) d["editframenumber"] = *f.editFrameNumber;
    }
    // A flag that was not set is written as false, so after a round trip it is set rather than
    // empty.
    d["showTemplateBrowser"] = f.showTemplateBrowser.value_or(false);
    d["fileversion"] = kFileVersion;
    d["platform"] = 0;
    return d;
}

std::optional<std::string> mainFileJson(ProjectMainFile file, PackageKind kind, std::string& error)
{
    std::string why;
    auto text = valueToJson(mainFileValue(std::move(file), kind), true, &why);
    if (!text) error = "The project cannot be written as JSON: " + why;
    return text;
}

std::optional<ProjectMainFile> mainFileFromValue(Value value, std::string& error)
{
    // Takes the tree apart: values that pass their check are moved into the result. The first key
    // with a wrong kind of value ends the read with error set, keys not looked up here are passed
    // over, and missing optional keys leave the fields at their defaults.
    Dictionary* d = value.dictionary();
    if (!d) {
        error = "the main file holds no dictionary";
        return std::nullopt;
    }
    const Reader in{*d, error};
    std::optional<std::int64_t> version;
    // The version is checked before the other keys, so that a file of another version is refused
    // for that reason and not for some key that differs. A missing version is refused too.
    if (!in.integer("fileversion", version)) return std::nullopt;
    if (!version || *version != kFileVersion) {
        error = version ? "file version " + std::to_string(*version) + " is not supported" : "the file version is missing";
        return std::nullopt;
    }
    ProjectMainFile f;
    if (!in.dictionaries("ImportBin", f.importBin) || !in.dictionaries("ConversionBin", f.conversionBin) ||
        !in.dictionaries("EditBin", f.editBin) || !in.dictionary("TemplateDescription", f.templateDescription))
        return std::nullopt;
    // Reader fills an optional, while templateReference is a plain dictionary, hence the step
    // through a local.
    std::optional<Dictionary> reference;
    if (!in.dictionary("TemplateReference", reference)) return std::nullopt;
    if (reference) f.templateReference = std::move(*reference);
    // Playlist is checked to be a list but its elements are not, unlike the bins, whose elements
    // must be dictionaries.
    if (Value* p = in.get("Playlist")) {
        if (!p->isArray()) {
            in.wrong("Playlist", "a list");
            return std::nullopt;
        }
        f.playlist = std::move(*p->array());
    }
    std::optional<std::int64_t> page;
    if (!in.integer("activepage", page)) return std::nullopt;
    f.activePage = page.value_or(0);
    if (const Value* r = in.get("windowrect")) {
        const Dictionary* rd = r->dictionary();
        if (!rd) {
            in.wrong("windowrect", "a dictionary");
            return std::nullopt;
        }
        // The two arrays are matched by index, so their order has to stay the same. A field
        // missing from the file keeps its default.
        double* fields[] = {&f.windowRect.x, &f.windowRect.y, &f.windowRect.width, &f.windowRect.height};
        const char* names[] = {"origin.x", "origin.y", "size.width", "size.height"};
        for (int i = 0; i < 4; ++i) {
            const Value* n = r->find(names[i]);
            if (!n) continue;
            const auto x = n->isNumber() ? n->toDouble() : std::nullopt;
            if (!x || !std::isfinite(*x)) {
                in.wrong(std::string("windowrect ") + names[i], "a number");
                return std::nullopt;
            }
            *fields[i] = *x;
        }
    }
    if (const Value* rows = in.get("selectedsourcerows")) {
        if (!rows->isArray()) {
            in.wrong("selectedsourcerows", "a list");
            return std::nullopt;
        }
        for (const auto& e : *rows->array()) {
            const auto n = wholeNumber(e);
            if (!n) {
                in.wrong("selectedsourcerows", "a list of rows");
                return std::nullopt;
            }
            f.selectedSourceRows.push_back(*n);
        }
    }
    if (!in.integer("selectededitclip", f.selectedEditClip) || !in.integer("editframenumber", f.editFrameNumber))
        return std::nullopt;
    if (const Value* b = in.get("showTemplateBrowser")) {
        // A whole number is taken as well as a boolean: 0 means false and any other number true.
        if (const bool* flag = b->boolean())
            f.showTemplateBrowser = *flag;
        else if (const auto n = wholeNumber(*b))
            f.showTemplateBrowser = *n != 0;
        else {
            in.wrong("showTemplateBrowser", "a boolean");
            return std::nullopt;
        }
    }
    return f;
}

std::optional<ProjectMainFile> parseMainFile(std::string_view bytes, std::string& error)
{
    // Size and depth limits apply while the bytes are parsed, before a tree reaches
    // mainFileFromValue. The error text tells bytes that are not JSON from JSON that is not a
    // valid main file.
    std::string why;
    // Storyboards nest a few levels per track, entry and effect; far below this.
    const auto value = valueFromPermissiveJson(bytes, JsonReadLimits{kMainFileMaxBytes, kMainFileMaxDepth}, &why);
    if (!value) {
        error = "the main file is not valid JSON (" + why + ")";
        return std::nullopt;
    }
    return mainFileFromValue(std::move(*value), error);
}

namespace {

bool hasText(const Value& record, std::string_view key)
{
    const Value* v = record.find(key);
    return v && v->text() && !v->text()->empty();
}

// The first element of the record's "Path" list, when it is a non-empty text.
bool hasSourcePath(const Value& record)
{
    const Value* list = record.find("Path");
    if (!list || !list->array() || list->array()->empty()) return false;
    const std::string* first = list->array()->front().text();
    return first && !first->empty();
}

}  // namespace

std::optional<std::size_t> boundBinRecords(ProjectMainFile& file, std::string& error)
{
    // Removes records in place and returns how many went. The limit is checked afterwards, so
    // records that could not be rebuilt do not count towards it, and a bin of exactly
    // kMaxBinRecords passes. When the result is nothing, the file has already lost its unusable
    // records.
    std::size_t skipped = 0;
    auto keep = [&](Array& bin, auto&& rebuildable) {
        const auto end = std::remove_if(bin.begin(), bin.end(), [&](const Value& r) { return !rebuildable(r); });
        // remove_if keeps the order of the records that stay. The count has to be taken before the
        // erase, which moves bin.end().
        skipped += std::size_t(bin.end() - end);
        bin.erase(end, bin.end());
    };
    keep(file.importBin, hasSourcePath);
    // A queued conversion needs both ends: a dictionary that describes its source and a non-empty
    // destination path.
    keep(file.conversionBin, [](const Value& r) {
        const Value* source = r.find("source");
        return source && source->isDictionary() && hasText(r, "destinationpath");
    });
    keep(file.editBin, [](const Value& r) {
        const Value* stored = r.find("playlistArray");
        if (stored && stored->array() && !stored->array()->empty()) return true;
        // A codec clip's record brings its sidecar back even when it rebuilds no clip.
        const Value* type = r.find("itemType");
        return type && type->toInt64() == kCodecClipItem && hasText(r, "GUID");
    });
    const std::pair<const char*, const Array*> bins[] = {
        {"import bin", &file.importBin}, {"conversion queue", &file.conversionBin}, {"edit bin", &file.editBin}};
    for (const auto& [name, bin] : bins)
        if (bin->size() > kMaxBinRecords) {
            error = std::string("its ") + name + " holds " + std::to_string(bin->size()) + " clips, more than the " +
                    std::to_string(kMaxBinRecords) + " a project may hold";
            return std::nullopt;
        }
    return skipped;
}

std::optional<std::vector<std::string>> referenceMovieNames(const Value& record, std::string& error)
{
    std::vector<std::string> names;
    const Value* list = record.find("referencemoviepath");
    if (!list || !list->array()) return names;
    for (const auto& element : *list->array()) {
        const std::string* text = element.text();
        const std::string name = text ? lastComponent(*text) : std::string();
        if (!isEntryName(name, "mov")) continue;
        // A name repeated is the same movie: read once.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        // Tested before the name is added, so exactly the limit is accepted and the next distinct
        // name fails.
        if (names.size() == kMaxReferenceMoviesPerItem) {
            error = "an import item names more than " + std::to_string(kMaxReferenceMoviesPerItem) +
                    " reference movies, one for each eye";
            return std::nullopt;
        }
        names.push_back(name);
    }
    return names;
}

std::uint32_t templateDurationSeconds(std::uint32_t frames, std::uint32_t rate, std::uint32_t scale)
{
    if (rate != 0) {
        // scale over rate is the number of frames per second: 30000 over 1001 is about 29.97, so
        // 300 frames last 10.01 seconds, which is cut to 10.
        const float frameRate = float(double(scale) / double(rate));
        if (frameRate > 0) {
            const float seconds = float(frames) / frameRate;
            // Converting a float of 2^32 or more to 32 bits is undefined, so such a length is
            // capped. The constant itself rounds to 2^32 as a float, so whatever is below it fits.
            return seconds >= 4294967295.0f ? UINT32_MAX : std::uint32_t(seconds);
        }
    }
    // Reached when rate or scale is 0: the frames are counted at 30 per second, so 300 give 10.
    return frames / 30;
}

void templateFrameSize(std::uint32_t& width, std::uint32_t& height)
{
    // One side that is too small replaces both, so the two stay a matching pair: 1280 x 720 and
    // 3840 x 1000 both become 1920 x 1080, while 4096 x 2160 is kept.
    if (height < 1080 || width < 1920) {
        width = 1920;
        height = 1080;
    }
}

// ---- thumbnails

namespace {

// Lets a unique_ptr own the library's handle, which is a plain void pointer, so that the early
// returns below free it too.
struct TjDeleter {
    void operator()(void* h) const
    {
        if (h) tjDestroy(h);
    }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

}  // namespace

std::optional<Data> encodeJpeg(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                               std::size_t stride, int quality)
{
    // stride is in bytes and may exceed width * 4, for rows with padding; a smaller one would make
    // rows overlap. 65535 is the most that a JPEG's 16-bit size fields can hold.
    if (!rgba || width == 0 || height == 0 || width > 65535 || height > 65535 || stride < std::size_t(width) * 4)
        return std::nullopt;
    TjHandle h(tjInitCompress());
    if (!h) return std::nullopt;
    // With out null, tjCompress2 allocates the buffer itself. That memory belongs to the library
    // and must go back through tjFree, also after a failed call, so the result is copied into Data
    // first.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(h.get(), rgba, int(width), int(stride), int(height), TJPF_RGBA, &out, &size, TJSAMP_420,
                               quality, TJFLAG_ACCURATEDCT);
    std::optional<Data> jpeg;
    if (rc == 0 && out) jpeg = Data(out, out + size);
    tjFree(out);
    return jpeg;
}

std::optional<Data> encodeJpeg(const qb::runtime::RgbaImage& image, int quality)
{
    // The encoder trusts the sizes it is given, so a buffer with fewer pixels than they promise
    // would be read past its end.
    if (image.pixels.size() < std::size_t(image.width) * image.height * 4) return std::nullopt;
    return encodeJpeg(image.pixels.data(), image.width, image.height, std::size_t(image.width) * 4, quality);
}

std::optional<qb::runtime::RgbaImage> decodeJpeg(std::span<const std::uint8_t> bytes, std::uint32_t maxSide)
{
    // The size is read from the header first, so the pixel limit is applied before memory is set
    // aside for the image. maxSide guides the choice of scale but does not bound the result: an
    // image too large even for the smallest factor comes back bigger than asked.
    if (bytes.empty() || bytes.size() > kThumbnailMaxBytes) return std::nullopt;
    TjHandle h(tjInitDecompress());
    if (!h) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(h.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colourspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kThumbnailMaxPixels)
        return std::nullopt;
    // The largest of the decoder's factors (1/1 down to 1/8) that fits the box; the smallest
    // when none does.
    int outWidth = width, outHeight = height;
    // A maxSide of 0 counts as 1, and the upper bound keeps the conversion to int in range.
    const int side = int(std::clamp<std::uint32_t>(maxSide, 1, 65535));
    if (width > side || height > side) {
        int factorCount = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
        const tjscalingfactor* best = nullptr;
        const tjscalingfactor* smallest = nullptr;
        // 4000 x 3000 with a maxSide of 1000 takes 1/4 and gives 1000 x 750. With a maxSide of 100
        // even 1/8 leaves 500 x 375, so no factor becomes best and smallest is used.
        for (int i = 0; factors && i < factorCount; ++i) {
            const tjscalingfactor& f = factors[i];
            // The library also lists factors above 1, which would enlarge the image.
            if (f.num > f.denom) continue;
            const int w = TJSCALED(width, f), ht = TJSCALED(height, f);
            if (!smallest || w < TJSCALED(width, (*smallest))) smallest = &f;
            if (w <= side && ht <= side && (!best || w > TJSCALED(width, (*best)))) best = &f;
        }
        if (const tjscalingfactor* use = best ? best : smallest) {
            outWidth = TJSCALED(width, (*use));
            outHeight = TJSCALED(height, (*use));
        }
    }
    qb::runtime::RgbaImage image;
    image.width = std::uint32_t(outWidth);
    image.height = std::uint32_t(outHeight);
    image.pixels.resize(std::size_t(outWidth) * std::size_t(outHeight) * 4);
    // tjDecompress2 works out its factor from the size asked for, which is why that size was
    // computed with TJSCALED from one of the library's own factors.
    if (tjDecompress2(h.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(), outWidth,
                      outWidth * 4, outHeight, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0)
        return std::nullopt;
    return image;
}

// ---- sidecars

std::optional<corrections::ColorDatabaseRecord> readSidecar(std::span<const std::uint8_t> bytes, std::string& error)
{
    using corrections::ColorDatabaseRecord;
    // A header with nothing after it is refused too. This has to come before the subtraction
    // below, which would wrap round for a shorter input.
    if (bytes.size() <= ColorDatabaseRecord::kHeaderBytes) {
        error = "the sidecar is too short";
        return std::nullopt;
    }
    const std::uint8_t* p = bytes.data();
    // The record's length, lowest byte first: the bytes 10 02 00 00 in hex read as 0x210, which is
    // 528. Building it with shifts makes it independent of the machine's byte order and of
    // alignment.
    const std::uint32_t length = std::uint32_t(p[44]) | std::uint32_t(p[45]) << 8 | std::uint32_t(p[46]) << 16 |
                                 std::uint32_t(p[47]) << 24;
    if (length > bytes.size() - ColorDatabaseRecord::kHeaderBytes) {
        error = "the sidecar's length runs past its end";
        return std::nullopt;
    }
    // Only the first record is the clip's; what follows it is not read.
    auto contents = corrections::readContainer(bytes.first(ColorDatabaseRecord::kHeaderBytes + length));
    if (contents.records.empty() || !corrections::isClipFileName(contents.records.front().name)) {
        error = "the sidecar does not name a clip metadata file";
        return std::nullopt;
    }
    return std::move(contents.records.front());
}

bool sidecarBelongsTo(const corrections::ColorDatabaseRecord& record, std::string_view guid)
{
    // A sidecar belongs to a clip when its file name begins with the clip's GUID, in either letter
    // case. The GUID is checked first because an empty text would match the start of any name.
    if (!isGuidText(guid) || !corrections::isClipFileName(record.name)) return false;
    return equalsIgnoringCase(std::string_view(record.name).substr(0, guid.size()), guid);
}

SidecarRestore restoreSidecar(const corrections::ColorDatabaseRecord& record, const fs::path& lutFolder,
                              const corrections::OverwriteNewerQuestion& askNewer, std::string& error)
{
    // The name is checked before the disk is touched, since it becomes a file name in the db
    // folder.
    if (!corrections::isClipFileName(record.name) || !corrections::isPlainRecordName(record.name)) {
        error = "the sidecar does not name a clip metadata file";
        return SidecarRestore::failed;
    }
    const fs::path folder = lutFolder / "db";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        error = "The folder " + folder.string() + " cannot be made: " + (ec ? ec.message() : "not a folder");
        return SidecarRestore::failed;
    }
    const corrections::ImportResult result = corrections::importRecords(std::span(&record, 1), folder, askNewer);
    // Keeping a newer file is an outcome of its own and leaves error alone. It is looked at before
    // written, or a record that was kept and not written would be reported as a failure.
    if (result.kept) return SidecarRestore::keptNewer;
    if (!result.written) {
        error = "The metadata file " + (folder / record.name).string() + " cannot be written";
        return SidecarRestore::failed;
    }
    return SidecarRestore::written;
}

// ---- the main file a reader takes, what is on disk, names that can be written

namespace {

// The main file a reader takes: the package's own name, whatever it is (the writer gives it),
// else the first by name with the extension. Nothing when it has none; `ec` set when the folder
// cannot be listed.
std::optional<std::string> mainFileOf(const fs::path& package, std::string_view extension, std::error_code& ec)
{
    const std::string own = baseName(package.string()) + "." + std::string(extension);
    // A folder is listed in no fixed order, so the smallest name is remembered to make the choice
    // repeatable: of "b" and "a" with the extension, "a" is taken. The type of the entry is not
    // looked at here.
    std::optional<std::string> first;
    for (fs::directory_iterator it(package, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == own) return name;
        if (isEntryName(name, extension) && (!first || name < *first)) first = name;
    }
    // A listing that broke off gives nothing even if a candidate was found, because a better one
    // may not have been reached.
    return ec ? std::nullopt : first;
}

// What is at `path`, with the main file `mainName` when it is a folder (empty: none), its bytes
// hashed from `mainBytes`, or read when not given. Nothing only when nothing is there.
std::optional<PackageStamp> stampOf(const fs::path& path, const std::string& mainName,
                                    std::optional<std::span<const std::uint8_t>> mainBytes)
{
    struct stat at {};
    // A link is stamped as what it leads to; one that leads nowhere as itself.
    if (::stat(path.c_str(), &at) != 0 && ::lstat(path.c_str(), &at) != 0) {
        // These two codes mean that nothing is there. Other failures, such as a folder that may
        // not be searched, still give a stamp, so that "cannot tell" is not taken for "absent".
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return PackageStamp{.type = ~0u};  // something there that cannot be looked at
    }
    PackageStamp stamp{.device = std::uint64_t(at.st_dev), .folder = std::uint64_t(at.st_ino),
                       .type = std::uint32_t(at.st_mode & S_IFMT)};
    // Supplies the time and size for the stamp: those of the main file for a folder, or of the
    // thing itself when it is not one. A folder without a main file returns early with these
    // fields at their defaults.
    struct stat main {};
    if (!S_ISDIR(at.st_mode)) {
        main = at;
    } else if (mainName.empty() || ::lstat((path / mainName).c_str(), &main) != 0) {
        return stamp;
    } else {
        stamp.mainFile = std::uint64_t(main.st_ino);
    }
    stamp.seconds = std::int64_t(main.st_mtim.tv_sec);
    stamp.nanoseconds = std::int64_t(main.st_mtim.tv_nsec);
    stamp.size = std::int64_t(main.st_size);
    // Declared at this level because mainBytes may come to point into it, and the hash below still
    // reads through that view.
    std::optional<Data> read;
    if (!mainBytes && S_ISDIR(at.st_mode) && S_ISREG(main.st_mode)) {
        std::error_code ec;
        if ((read = readWholeFile(path / mainName, ec, kMainFileMaxBytes))) mainBytes = std::span<const std::uint8_t>(*read);
    }
    // The hash shows a rewrite that left time and size unchanged. When the main file is too large
    // or cannot be read, the field keeps its default. std::hash is promised to agree only within
    // one run of the program, so stamps are not fit to be stored.
    if (mainBytes)
        stamp.bytes = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(mainBytes->data()), mainBytes->size()));
    return stamp;
}

// A name shown in a message: a very long one by its start and its extension.
std::string shownName(const std::string& name)
{
    constexpr std::size_t kShown = 60;
    if (name.size() <= kShown) return name;
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // Takes up to 40 bytes of the start and the 3 bytes of the ellipsis, which leaves 17 of the 60
    // for the extension.
    return std::string(cutUtf8(name, kShown - 20)) + "\u2026" + extension;
}

// Whether a package named as `target` can be written and read back whole: its main file takes
// its name, which the folder's file system must hold.
bool packageNameWritable(const fs::path& target, std::string& error)
{
    const std::string name = target.filename().string();
    // The limit is asked of the parent folder, since it depends on the file system there. It is in
    // bytes, as is name.size(), not in characters.
    const std::size_t limit = longestPackageName(target.parent_path());
    if (name.size() <= limit) return true;
    error = "the name \"" + shownName(name) + "\" is too long: its folder takes names of at most " +
            std::to_string(limit) + " bytes, and this one has " + std::to_string(name.size()) +
            " (accented letters and other scripts take two to four bytes each). Choose a shorter name";
    return false;
}

}  // namespace

// ---- writing a package

std::string PackageContents::add(std::string_view folder, std::string_view base, std::string_view extension, Data bytes)
{
    // Each folder has its own namer, so the same name may occur in two folders. The name returned
    // can differ from the base asked for, so a record that refers to the file must use the
    // returned one.
    auto it = namers_.find(folder);
    if (it == namers_.end()) it = namers_.emplace(std::string(folder), EntryNamer{}).first;
    std::string name = it->second.add(base, extension);
    files_.push_back({std::string(folder), name, std::move(bytes)});
    return name;
}

void PackageContents::addCopy(std::string_view folder, std::string name, fs::path source)
{
    // The name is taken as given, without the namer. If it clashes with another entry, the copy in
    // write() fails, because copy_file does not overwrite by default. The source is read at that
    // time and must still exist then.
    copies_.push_back({std::string(folder), std::move(name), std::move(source)});
}

void PackageContents::addNamedAfterPackage(std::string_view extension, Data bytes)
{
    // Just the extension is kept, as the rest of the name comes from the target, which is known
    // first in write().
    namedAfterPackage_.emplace_back(std::string(extension), std::move(bytes));
}

// fill builds a complete package in the folder it is given: fixed folders, files from memory,
// files named after the package, copies and, last, the main file. owned decides which entries of
// the old package are not carried over. *written is set inside fill, before the swap, so it counts
// only when write returns true.
bool PackageContents::write(const fs::path& target, std::string& error,
                            const std::function<bool(std::string& why)>& mayReplace,
                            std::optional<PackageStamp>* written) &&
{
    const bool project = kind_ == PackageKind::project;
    const std::string extension = project ? entry::kProjectExtension : entry::kTemplateExtension;
    // The name and the JSON are settled before the disk is touched, so a failure in either leaves
    // the old package as it was. Moving main out uses up the contents, which fits a method that
    // can be called only on an rvalue.
    if (!packageNameWritable(target, error)) return false;
    const auto json = mainFileJson(std::move(main), kind_, error);
    if (!json) return false;
    const std::string mainName = baseName(target.string()) + "." + extension;
    auto fill = [&](const fs::path& folder, std::string& why) {
        std::error_code ec;
        auto put = [&](const fs::path& file, std::span<const std::uint8_t> bytes) {
            // Plain writes: the package writer syncs every file before the swap.
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                ec.assign(errno, std::generic_category());
            } else {
                const bool ok = writeAll(fd, bytes, ec);
                // close can report a write error that surfaced late, so its failure counts as
                // well. An error from writeAll is not overwritten by it.
                if (::close(fd) != 0 && ok) ec.assign(errno, std::generic_category());
                if (ok && !ec) return true;
            }
            why = "The file " + file.filename().string() + " cannot be written: " + ec.message();
            return false;
        };
        // The fixed folders are made even when no entry goes into them. Other folders are made
        // further down, when the first entry needs them.
        if (project) {
            for (const char* f : kProjectFolders)
                if (!fs::create_directory(folder / f, ec)) {
                    why = std::string("The folder ") + f + " cannot be made: " + ec.message();
                    return false;
                }
        } else if (!fs::create_directory(folder / entry::kTemplateMedia, ec)) {
            why = "The folder Media cannot be made: " + ec.message();
            return false;
        }
        for (const auto& f : files_) {
            const fs::path dir = f.folder.empty() ? folder : folder / f.folder;
            if (!fs::is_directory(dir, ec) && !fs::create_directory(dir, ec)) {
                why = "The folder " + f.folder + " cannot be made: " + ec.message();
                return false;
            }
            if (!put(dir / f.name, f.bytes)) return false;
        }
        // The name comes from the target, not from the folder being filled. Files are opened with
        // O_EXCL, so two entries of the same name make the write fail instead of one replacing the
        // other.
        for (const auto& [extension, bytes] : namedAfterPackage_)
            if (!put(folder / (baseName(target.string()) + "." + extension), bytes)) return false;
        for (const auto& c : copies_) {
            const fs::path dir = c.folder.empty() ? folder : folder / c.folder;
            if (!fs::is_directory(dir, ec) && !fs::create_directory(dir, ec)) {
                why = "The folder " + c.folder + " cannot be made: " + ec.message();
                return false;
            }
            if (!fs::copy_file(c.source, dir / c.name, ec)) {
                why = "The file " + c.source.string() + " cannot be copied: " + ec.message();
                return false;
            }
        }
        // The same bytes go into the file and into the stamp, so nothing has to be read back.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(json->data()), json->size());
        if (!put(folder / mainName, bytes)) return false;
        // The folder keeps its identity through the swap: this is the package put in place.
        if (written) *written = stampOf(folder, mainName, bytes);
        return true;
    };
    // The package's own entries go with the old package when not written again: main files
    // under any name (a stale one would be read if the package were renamed) and the template
    // thumbnail named like one. What anybody else put in it is kept.
    auto owned = [&](const std::string& name) {
        struct stat st {};
        // lstat does not follow links, so a link or a folder with such a name is not counted as
        // the package's own.
        if (::lstat((target / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (isEntryName(name, extension)) return true;
        if (!isEntryName(name, "jpg")) return false;
        // A picture is the package's own when a main file of the same base name stands beside it:
        // "Show.jpg" goes if the main file "Show" is there, and a lone "photo.jpg" stays.
        const fs::path main = target / (baseName(name) + "." + extension);
        return ::lstat(main.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    return writePackageAtomically(target, fill, &error, owned, mayReplace);
}

// ---- what a package was on disk

bool PackageStamp::isFolder() const { return type == S_IFDIR; }

std::optional<PackageStamp> stampOfPackage(const fs::path& package, std::string_view extension)
{
    std::error_code ec;
    const auto main = mainFileOf(package, extension, ec);
    // A path that is not a folder, or cannot be listed, gives no main file name; stampOf then
    // records what is there without one.
    return stampOf(package, main ? *main : std::string(), {});
}

// ---- reading a package

ProjectPackageReader::ProjectPackageReader(fs::path package, std::string_view extension)
    : package_(std::move(package))
{
    // Comes before the listing, which has to see the package after any repair. Problems from here
    // on are kept in state_ and error_ instead of being thrown, and stamp_ is set at the very end,
    // once a main file has been read.
    restoreInterruptedPackage(package_);
    std::error_code ec;
    const auto main = mainFileOf(package_, extension, ec);
    if (ec) {
        state_ = MainFile::unreadable;
        error_ = "the package cannot be listed: " + ec.message();
        return;
    }
    if (!main) {
        state_ = MainFile::missing;
        error_ = "the package holds no main file";
        return;
    }
    mainName_ = *main;
    struct stat st{};
    // mainFileOf goes by name alone, so the type is checked here; a link or a folder with the
    // right name makes the package unreadable.
    if (::lstat((package_ / mainName_).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        state_ = MainFile::unreadable;
        error_ = "the main file is not a regular file";
        return;
    }
    auto bytes = readWholeFile(package_ / mainName_, ec, kMainFileMaxBytes);
    if (!bytes) {
        state_ = MainFile::unreadable;
        error_ = ec == std::errc::file_too_large
                     ? "its main file " + mainName_ + " is larger than " + byteLimitText(kMainFileMaxBytes) +
                           ", more than any project holds"
                     : "the main file cannot be read: " + ec.message();
        return;
    }
    mainBytes_ = std::move(*bytes);
    // A main file of no bytes is a state of its own and not a read error, so the caller can treat
    // it differently. It is stamped all the same.
    state_ = mainBytes_.empty() ? MainFile::empty : MainFile::found;
    // The file read is the one stamped, whatever its name.
    stamp_ = stampOf(package_, mainName_, std::span<const std::uint8_t>(mainBytes_));
}

std::optional<Data> ProjectPackageReader::read(std::string_view folder, std::string_view name,
                                               std::uint64_t maxBytes, bool* tooLarge) const
{
    // Nothing comes back for a bad name, a missing entry, a link, something other than a regular
    // file, an entry over maxBytes or an incomplete read; tooLarge singles out the size. An empty
    // file gives empty data, not nothing.
    if (tooLarge) *tooLarge = false;
    if (!isEntryBaseName(name) || (!folder.empty() && !isEntryBaseName(folder))) return std::nullopt;
    const fs::path dir = folder.empty() ? package_ : package_ / std::string(folder);
    // The folder and the entry open relative to it without following links, so that a link
    // planted in a package leads nowhere.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return std::nullopt;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the check for a regular
    // file then turns the pipe away.
    const int fd = ::openat(dirFd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dirFd);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::optional<Data> out;
    // Type and size come from the open descriptor, so they describe the file that is read even if
    // its name is replaced meanwhile.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && std::uint64_t(st.st_size) > maxBytes && tooLarge) *tooLarge = true;
    if (regular && std::uint64_t(st.st_size) <= maxBytes) {
        Data bytes(std::size_t(st.st_size));
        // A read may return less than was asked or be interrupted by a signal, hence the loop. If
        // the file has shrunk since fstat, the count falls short and nothing is returned instead
        // of a partial entry; bytes added since then are not read.
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        if (got == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// ---- revert

MetadataFilesAside::~MetadataFilesAside() { finish(false); }

// Renames the file within its own folder, so no data is copied. A file that does not exist counts
// as done, and false means that it still stands where it was.
bool MetadataFilesAside::moveAside(const fs::path& file)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that leads nowhere is moved aside too.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return true;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // A new random suffix is tried while the name is taken, 16 times at most; another error ends
    // the attempt at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // ".qbrevert-" takes 10 characters and the number 8, so with the closing zero 19 of the 24
        // bytes are used.
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".qbrevert-%08x", unsigned(random()));
        fs::path aside = file;
        aside += suffix;
        // Never over an existing file: the aside name must be new.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            moved_.emplace_back(file, aside);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void MetadataFilesAside::finish(bool readSucceeded, const std::set<fs::path>& restored)
{
    // The destructor calls this with false, so leaving the scope without finishing undoes the
    // move. Paths in restored must be in normal form, because the original is normalised before
    // the lookup: "/l/db/./a" is looked up as "/l/db/a". The rename replaces whatever a failed
    // read has already put at the original path.
    for (const auto& [original, aside] : moved_) {
        std::error_code ec;
        if (readSucceeded && restored.count(original.lexically_normal()))
            fs::remove(aside, ec);
        else
            // Not brought back from the package, or the read failed: the file from before wins.
            fs::rename(aside, original, ec);
    }
    // With the list empty, a second call, such as the one from the destructor, does nothing.
    moved_.clear();
}

}  // namespace qb::document
