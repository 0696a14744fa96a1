#include "libs/utilities/ZorviFileMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "libs/sources/QBMediaSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/CardNames.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"
#include "platform/Xdg.h"

namespace qb::utilities {

namespace fs = std::filesystem;
using Record = ZorviMatchDescription;

namespace {

// The camera's four-digit file number: the characters from the fifth of the name hold an
// integer (after optional white space and sign) that ends exactly four characters later.
std::optional<int> fileNumber(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    std::size_t at = 4;
    if (name.size() <= at) return std::nullopt;
    while (at < name.size() && std::string_view(" \t\n\r\v\f").find(name[at]) != std::string_view::npos) ++at;
    const std::size_t start = at;
    if (at < name.size() && (name[at] == '+' || name[at] == '-')) ++at;
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == digits || at != 8) return std::nullopt;
    return std::atoi(name.substr(start, at - start).c_str());
}

// Whole seconds, halves away from zero; 0 for what is no number.
long long rounded(double v) {
    if (!std::isfinite(v)) return 0;
    return std::llround(std::clamp(v, -1e15, 1e15));
}

int gapTolerance(long long gap) { return gap <= 1000 ? 1 : gap <= 10000 ? 2 : gap <= 100000 ? 3 : 4; }

long long frameTolerance(const Record& left) { return 2 * rounded(left.frameRate()); }

bool sameShape(const Record& a, const Record& b) {
    return a.frameWidth() == b.frameWidth() && a.frameHeight() == b.frameHeight() &&
           a.directoryLevel() == b.directoryLevel();
}

// A record linked before gives up its old partner, which becomes unpaired again: a partner left
// pointing at a record that has moved on would be skipped by the output as matched and lost.
void unlinkOldPartner(Record& r, const Record& next) {
    const auto old = r.matchingFile();
    if (!old || old.get() == &next) return;
    if (old->matchingFile().get() == &r) {
        old->setMatchingFile(nullptr);
        old->setMatchingLevel(0);
    }
}

void link(const std::shared_ptr<Record>& a, const std::shared_ptr<Record>& b, int level) {
    unlinkOldPartner(*a, *b);
    unlinkOldPartner(*b, *a);
    a->setMatchingFile(b);
    b->setMatchingFile(a);
    a->setMatchingLevel(level);
    b->setMatchingLevel(level);
}

// After a pass of single files: each unpaired record's gap is measured from the previous
// unpaired record of its list with the same shape.
void regapUnpaired(MatchRecords& list) {
    for (auto& r : list)
        if (!r->isMatched()) r->setFileTimeGap(0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->isMatched()) continue;
        for (std::size_t k = i + 1; k < list.size(); ++k) {
            if (list[k]->isMatched() || !sameShape(*list[i], *list[k])) continue;
            list[k]->setFileTimeGap(secondsBetweenCreations(*list[i], *list[k]));
            break;
        }
    }
}

fs::path withoutTrailingSeparator(fs::path p) {
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

}  // namespace

MatchRecords ZorviFileMatcher::MakeSeries(const std::vector<qb::Value>& clipDescriptions) {
    MatchRecords records;
    records.reserve(clipDescriptions.size());
    for (const auto& d : clipDescriptions) records.push_back(Record::ZorviMatchDescriptionWithDictionary(d));
    return records;
}

void ZorviFileMatcher::MarkSeries(MatchRecords& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return FileCreateTimeCompare(*a, *b) < 0; });
    int series = 1;
    for (std::size_t i = 1; i < records.size(); ++i) {
        Record& previous = *records[i - 1];
        Record& current = *records[i];
        const auto a = fileNumber(previous.filePath()), b = fileNumber(current.filePath());
        const bool chains = previous.isSeries(current) && previous.possible3D() && a && b && *b >= *a + 1;
        if (!chains) {
            ++series;
            continue;
        }
        if (previous.fileSeriesNumber() != series) {
            previous.setFileTimeGap(0);
            previous.setFileSeriesNumber(series);
        }
        current.setFileSeriesNumber(series);
        current.setFileTimeGap(secondsBetweenCreations(previous, current));
    }
}

namespace {

// What the pairing compares, read once per pass: the lists are walked against each other, so
// the tests run on these rather than on the records.
struct Facts {
    int series, width, height, level;
    double rate;
    long long frames, gap, frameTolerance;
};

std::vector<Facts> factsOf(const MatchRecords& list) {
    std::vector<Facts> out;
    out.reserve(list.size());
    for (const auto& r : list)
        out.push_back({r->fileSeriesNumber(), r->frameWidth(), r->frameHeight(), r->directoryLevel(), r->frameRate(),
                       r->frameCount(), rounded(r->fileTimeGap()), frameTolerance(*r)});
    return out;
}

bool sameShape(const Facts& a, const Facts& b) {
    return a.width == b.width && a.height == b.height && a.level == b.level;
}

}  // namespace

void ZorviFileMatcher::MatchSeries(MatchRecords& right, MatchRecords& left) {
    // Neighbouring pairs of series files; a later left pair that fits takes the right pair over,
    // and the left pair it took them from is unpaired again. The tests are independent: the
    // cheap ones go first.
    std::vector<Facts> rf = factsOf(right), lf = factsOf(left);
    for (std::size_t i = 1; i < right.size(); ++i) {
        const Facts &r1 = rf[i - 1], &r2 = rf[i];
        if (r1.series != r2.series) continue;
        const long long t = gapTolerance(r1.gap);
        for (std::size_t j = 1; j < left.size(); ++j) {
            const Facts &l1 = lf[j - 1], &l2 = lf[j];
            if (l1.series != l2.series || !sameShape(l1, r1) || l1.rate != r1.rate) continue;
            const long long f = l1.frameTolerance;
            if (std::llabs(l1.frames - r1.frames) >= f || std::llabs(l2.frames - r2.frames) >= f) continue;
            if (std::llabs(l1.gap - r1.gap) > t || std::llabs(l2.gap - r2.gap) > t) continue;
            if (left[j - 1]->isMatched()) continue;
            link(right[i - 1], left[j - 1], 1);
            link(right[i], left[j], 1);
        }
    }
    // Single files, one level per pass; every pass that goes on has paired two more records.
    for (int level = 2;; ++level) {
        bool paired = false;
        rf = factsOf(right);
        lf = factsOf(left);
        for (std::size_t i = 0; i < right.size(); ++i) {
            if (right[i]->isMatched()) continue;
            const Facts& r = rf[i];
            const long long t = gapTolerance(r.gap);
            for (std::size_t j = 0; j < left.size(); ++j) {
                const Facts& l = lf[j];
                if (!sameShape(l, r) || std::llabs(l.frames - r.frames) >= l.frameTolerance ||
                    std::llabs(l.gap - r.gap) > t)
                    continue;
                if (left[j]->isMatched()) continue;
                link(right[i], left[j], level);
                paired = true;
                break;
            }
        }
        regapUnpaired(right);
        regapUnpaired(left);
        if (!paired) break;
    }
}

std::shared_ptr<ZorviMatchDescription> ZorviFileMatcher::findMatchFor(const ZorviMatchDescription& file,
                                                                      const qb::sources::QBMediaSource& movies,
                                                                      const qb::sources::QBMediaSource* stills) {
    if (!file.isValidZorviFile()) return nullptr;
    const fs::path path = file.filePath();
    const std::string name = path.filename().string();
    const bool leftEye = beginsIgnoringCase(name, "3D_L");
    // Only a stereo rig's file has another eye to look for.
    if (!leftEye && !beginsIgnoringCase(name, "3D_R")) return nullptr;

    const fs::path folder = path.parent_path();
    const fs::path desktop = withoutTrailingSeparator(qb::platform::xdgDesktopDir());
    const bool stereoFolder = isStereoFolderName(folder.filename().string());
    if (!stereoFolder && sameIgnoringCase(folder.string(), desktop.string())) return nullptr;

    // A card's root lies one level below the desktop's folder, or at the third level (a
    // mounted volume); the search starts at the stereo folder's parent or the card above it.
    const int n = pathComponentCount(path);
    const int d = pathComponentCount(desktop);
    const bool onDesktop = n >= d + 1 && sameIgnoringCase(leadingComponents(path, d).string(), desktop.string());
    const int base = onDesktop ? d + 1 : 3;
    fs::path root = folder;
    int limit = 0;
    if (stereoFolder && n - 1 > base) {
        root = leadingComponents(path, n - 2);
        limit = 1;
        if (n - 2 > base && !hasExtension(path, "jpg")) {
            root = leadingComponents(path, n - 3);
            limit = 2;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return nullptr;

    std::vector<fs::path> candidates;
    QBLimitedDirectoryEnumerator walk(root, limit);
    while (candidates.size() < kMaxCandidateFiles) {
        const auto item = walk.nextObject();
        if (!item) break;
        if (hasExtension(*item, "MP4") || hasExtension(*item, "JPG")) candidates.push_back(root / *item);
    }

    std::vector<qb::Value> lefts, rights;
    std::optional<std::optional<std::string>> reelName;  // taken once, from the first file described
    for (const auto& candidate : candidates) {
        if (lefts.size() >= kMaxFilesPerEye || rights.size() >= kMaxFilesPerEye) break;
        const std::string candidateName = candidate.filename().string();
        std::vector<qb::Value>* list = beginsIgnoringCase(candidateName, "3D_L")   ? &lefts
                                       : beginsIgnoringCase(candidateName, "3D_R") ? &rights
                                                                                   : nullptr;
        if (!list) continue;
        const qb::sources::QBMediaSource* source = nullptr;
        if (hasExtension(candidate, "mp4") && movieFilePathNotInList(candidate, *list)) source = &movies;
        else if (hasExtension(candidate, "jpg") && stills && stillFilePathNotInList(candidate, *list)) source = stills;
        if (!source) continue;
        if (!reelName) reelName = source->reelNameForPath(candidate);
        qb::Value description = source->mutableDescriptionFor(candidate, *reelName);
        if (description.dictionary() && !description.dictionary()->empty()) list->push_back(std::move(description));
    }

    MatchRecords left = MakeSeries(lefts), right = MakeSeries(rights);
    MarkSeries(left);
    MarkSeries(right);
    if (left.empty() || right.empty()) return nullptr;
    MatchSeries(right, left);
    for (const auto& r : leftEye ? left : right)
        if (sameIgnoringCase(r->filePath(), file.filePath()) && r->matchingLevel() > 0)
            if (auto partner = r->matchingFile()) return partner;
    return nullptr;
}

namespace {
std::string firstFileOf(const qb::Value& description) {
    const qb::Value* paths = description.find(qb::transcode::kSourceFilePath);
    if (!paths || !paths->array() || paths->array()->empty()) return {};
    const std::string* p = paths->array()->front().text();
    return p ? *p : std::string();
}
}  // namespace

bool movieFilePathNotInList(const fs::path& path, const std::vector<qb::Value>& descriptions) {
    for (const auto& d : descriptions) {
        const std::string first = firstFileOf(d);
        if ((hasExtension(first, "mp4") || hasExtension(first, "mov")) && sameIgnoringCase(first, path.string()))
            return false;
    }
    return true;
}

bool stillFilePathNotInList(const fs::path& path, const std::vector<qb::Value>& descriptions) {
    const std::string folder = path.parent_path().string();
    const std::string prefix = path.filename().string().substr(0, 4);
    for (const auto& d : descriptions) {
        const fs::path first = firstFileOf(d);
        if (hasExtension(first, "jpg") && sameIgnoringCase(first.parent_path().string(), folder) &&
            sameIgnoringCase(first.filename().string().substr(0, 4), prefix))
            return false;
    }
    return true;
}

}  // namespace qb::utilities
