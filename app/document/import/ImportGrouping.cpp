#include "app/document/import/ImportGrouping.h"

#include "app/import/ImportValues.h"
#include "app/import/ZVQSFolderParser.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/utilities/ZV_FileStatus.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_set>

namespace qb::importflow {

namespace {

namespace fs = std::filesystem;
using qb::transcode::kSourceFilePath;

// Every clip of the parse becomes a pair (both eyes) or a mono clip (one eye); with
// `limitToJPG` only still sequences count.
void splitClips(const qb::Value& leftClips, const qb::Value& rightClips, bool limitToJPG, qb::Dictionary& pairs,
                qb::Dictionary& mono) {
    const auto usable = [limitToJPG](const qb::Value& clip) {
        if (!limitToJPG) return true;
        const auto path = qb::importvalues::firstPath(clip, kSourceFilePath);
        return path && qb::importvalues::lowerExtension(*path) == ".jpg";
    };
    const qb::Dictionary empty;
    const qb::Dictionary& right = rightClips.dictionary() ? *rightClips.dictionary() : empty;
    const qb::Dictionary& left = leftClips.dictionary() ? *leftClips.dictionary() : empty;
    for (const auto& [key, clip] : right) {
        if (!usable(clip)) continue;
        const auto other = left.find(key);
        if (other != left.end() && usable(other->second))
            pairs[key] = qb::Dictionary{{"right", clip}, {"left", other->second}};
        else
            mono[key] = clip;
    }
    for (const auto& [key, clip] : left)
        if (!right.count(key) && usable(clip)) mono[key] = clip;
}

// The first source files of the clips.
void noteClipFiles(const qb::Value& clips, std::set<std::string>& inClips) {
    if (const qb::Dictionary* d = clips.dictionary())
        for (const auto& [key, clip] : *d)
            if (const qb::Value* paths = clip.find(kSourceFilePath); paths && paths->array())
                for (const qb::Value& p : *paths->array())
                    if (const std::string* text = p.text()) inClips.insert(*text);
}

}  // namespace

GroupingResult groupWorkList(std::vector<std::string> work, bool limitToJPG, const GroupingWatch& watch) {
    GroupingResult result;
    const auto stop = [&watch] { return watch.cancelled && watch.cancelled(); };
    // Files a parse took up; those in no clip of any parse were left out.
    std::vector<std::string> takenUp;
    std::set<std::string> inClips;
    qb::ZorviMP4Parser movies;
    qb::ZorviVantJPGParser stills;
    movies.setTakenUpFiles(&takenUp);
    stills.setTakenUpFiles(&takenUp);
    const qb::ZVQSFolderParser::FileWatch fileWatch = [&watch, &stop](const fs::path& file) {
        if (stop()) return false;
        if (watch.reading) watch.reading(file.string());
        return true;
    };
    movies.setFileWatch(fileWatch);
    stills.setFileWatch(fileWatch);
    const qb::sources::MovieSource movieSource;
    const qb::sources::StillSequenceSource stillSource;
    const qb::sources::QBMediaSource noReels;
    // Passes over the work list: a list parse takes the entries it grouped, which leave the
    // list before the next pass; a pass that takes nothing ends the import.
    while (!work.empty()) {
        qb::HandledIndexes consumed;
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (consumed && !consumed->empty()) break;
            if (stop()) break;
            const auto path = qb::ZV_FileStatus::pathOfFileURL(work[i]);
            std::error_code ec;
            if (!path || !fs::exists(*path, ec)) continue;
            // Fresh dictionaries for every parse: a parse that makes only single clips leaves the
            // left dictionary alone, and an earlier parse's left eyes would pair with its keys.
            qb::Value left, right;
            int code = qb::parse::kNothing;
            const std::size_t readBefore = takenUp.size();
            if (fs::is_regular_file(*path, ec)) {
                const std::string ext = qb::importvalues::lowerExtension(*path);
                if (ext == ".mov") {
                    code = movies.processURLs(work, &left, &right, movieSource.reelNameForPath(*path), &noReels,
                                              &consumed);
                } else if (ext == ".mp4") {
                    code = movies.processURLs(work, &left, &right, std::nullopt, &movieSource, &consumed);
                } else if (ext == ".jpg") {
                    code = stills.processURLs(work, &left, &right, std::nullopt, nullptr, &consumed);
                    if (code != qb::parse::kNothing) {
                        if (!consumed) consumed.emplace();
                        consumed->insert(i);
                    }
                } else {
                    continue;
                }
                // What a list parse read and could not describe it will never describe: it
                // leaves the list now, and no later entry reads it again.
                if (takenUp.size() > readBefore) {
                    const std::unordered_set<std::string> read(takenUp.begin() + std::ptrdiff_t(readBefore),
                                                               takenUp.end());
                    for (std::size_t j = 0; j < work.size(); ++j) {
                        if (consumed && consumed->count(j)) continue;
                        const auto other = qb::ZV_FileStatus::pathOfFileURL(work[j]);
                        if (other && read.count(*other)) work[j].clear();
                    }
                }
            } else if (fs::is_directory(*path, ec)) {
                if (const auto tree = movieSource.checkDirectory(*path))
                    code = movies.processTreeAtPath(*tree, &left, &right);
                else if (const auto run = stillSource.checkDirectory(*path))
                    code = stills.processTreeAtPath(*run, &left, &right);
                else
                    continue;
            } else {
                continue;
            }
            // A parse cut short by Cancel has an answer for part of its files only.
            if (stop()) break;
            if (code == qb::parse::kNothing) continue;
            noteClipFiles(right, inClips);
            noteClipFiles(left, inClips);
            qb::Dictionary pairs, mono;
            splitClips(left, right, limitToJPG, pairs, mono);
            if (watch.found) watch.found({qb::Value(std::move(pairs)), qb::Value(std::move(mono)), std::move(right)});
        }
        if (stop()) {
            result.cancelled = true;
            return result;
        }
        if (!consumed || consumed->empty()) break;
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < work.size(); ++i)
            if (!consumed->count(i) && !work[i].empty()) rest.push_back(std::move(work[i]));
        work = std::move(rest);
    }
    std::set<std::string> told;
    for (const std::string& file : takenUp) {
        if (stop()) {
            result.cancelled = true;
            result.refused.clear();
            return result;
        }
        if (!inClips.count(file) && told.insert(file).second) result.refused.push_back({file, refusalReason(file)});
    }
    return result;
}

}  // namespace qb::importflow
