#pragma once
// Real entries and storyboards for the storyboard tests, and a minimal editor that stands in
// for the concrete asset-editing playlists so that the extraction protocol can be driven.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace storyboard_test {

using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Audible = QBMediaPlayerPlayListEntryAudible;
using Storyboard = QBMediaPlayerPlayListStoryboard;

// Every fixture runs at 25 frames per second (rate 1, scale 25).
inline QBMediaPlayerFileInfoVideoEx movie(unsigned frames)
{
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = frames;
    info.rate = 1;
    info.scale = 25;
    info.width = 1920;
    info.height = 1080;
    info.codecFourCC = 0x51424844;
    info.numberOfStreams = 1;
    return info;
}

// An entry's description of the fixtures' movies on disk (onDisk below) as they are, 64 x 48:
// where a file is tested against the clip it stands for (a relink, a template's media), the
// picture size `movie` gives would make it another clip.
inline QBMediaPlayerFileInfoVideoEx movieOnDisk(unsigned frames)
{
    QBMediaPlayerFileInfoVideoEx info = movie(frames);
    info.width = 64;
    info.height = 48;
    return info;
}

// Reading a saved storyboard keeps only entries whose files are there: every fixture name
// stands for a real codec movie with sound of the same bare name in one folder, long enough
// to take the place of any fixture entry.
inline std::string onDisk(const std::string& name)
{
    static const qb::test::TempDir folder("qbstoryboard");
    const std::filesystem::path path = folder.path / std::filesystem::path(name).filename();
    if (!std::filesystem::exists(path)) {
        qbfixture::MovieSpec spec;
        spec.frames = 300;
        spec.sameFrames = true;
        spec.audioRate = 48000;
        spec.audioFrames = spec.frames * 1920;
        EXPECT_TRUE(qbfixture::writeMovie(path.string(), spec));
    }
    return path.string();
}

// The application's side of reading a template: its bare file names are found in the
// fixtures' folder.
struct TemplateMedia : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate {
    std::vector<std::string> asked;
    bool fileMissing(const std::string& name, std::string* out) override
    {
        asked.push_back(name);
        *out = onDisk(name);
        return true;
    }
};

inline std::unique_ptr<Video> video(unsigned frames, const std::string& name = "/clips/A001.mov")
{
    return std::unique_ptr<Video>(Video::CreateFromFileInfo(onDisk(name), movie(frames), true, nullptr));
}

// The sound of a movie of `frames` frames.
inline std::unique_ptr<Clip> clip(unsigned frames, const std::string& name = "/clips/A001.mov")
{
    return std::unique_ptr<Clip>(
        Clip::CreateFromFileInfo(onDisk(name), {{48000, frames * 48000 / 25, 1}}, movie(frames), 0));
}

// A stand-in editor of a video item: it edits the entry it was made for and mirrors nothing
// back into the storyboard.
class TestEditor : public QBMediaPlayerPlayListAssetEditingStoryboard {
public:
    explicit TestEditor(QBMediaPlayerPlayListEntry* primary) : primary_(primary)
    {
        EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u);
    }
    unsigned GetType() const override { return 10; }
    bool IsEditingPrimaryEntry(QBMediaPlayerPlayListEntry* entry) override { return entry == primary_; }
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override { return false; }
    unsigned ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override { return 0; }
    unsigned SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool) override { return 0; }
    unsigned InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool) override { return 0; }
    unsigned NotifyOrgPlayListOfPlayHeadLocation() override
    {
        ++pushedBack;
        return 0;
    }
    void ForgetOriginal() override
    {
        primary_ = nullptr;
        QBMediaPlayerPlayListAssetEditingStoryboard::ForgetOriginal();
    }
    unsigned GetOriginalPrimaryEntry(PrimaryEntry* primary) override
    {
        if (!primary_) return QBMediaPlayerStatus::Failed;
        primary->entry = primary_;
        return 0;
    }
    int pushedBack = 0;

private:
    QBMediaPlayerPlayListEntry* primary_;
};

// A storyboard whose video items are edited by TestEditor.
class EditingStoryboard : public Storyboard {
public:
    EditingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }

protected:
    QBMediaPlayerPlayListAssetEditing* MakeAssetEditingPlayList(const ExtractionRequest& r) override
    {
        lastRequest = r;
        return r.type == 10 ? new TestEditor(r.entry) : nullptr;
    }

public:
    ExtractionRequest lastRequest;
};

// A visual-source editor of a video item that draws no thumbnail and does not move the
// storyboard's play head.
class TestSourceEditor : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    unsigned GetType() const override { return 10; }
    unsigned GetThumbnail(unsigned, unsigned, QBMediaPlayerEnums::ColorSpace, QBMediaPlayerEnums::BitDepth, unsigned,
                          QBMediaPlayerImage*) override
    {
        return 0;
    }
    unsigned NotifyOrgPlayListOfPlayHeadLocation() override { return 0; }
};

// A storyboard whose video items are edited by TestSourceEditor.
class SourceEditingStoryboard : public Storyboard {
public:
    SourceEditingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }

protected:
    QBMediaPlayerPlayListAssetEditing* MakeAssetEditingPlayList(const ExtractionRequest& r) override
    {
        if (r.type != 10) return nullptr;
        auto editor = std::make_unique<TestSourceEditor>();
        if (QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::Init(
                editor.get(), static_cast<Visual*>(r.previous2), r.attachedPrevious2, static_cast<Visual*>(r.previous),
                r.attachedPrevious, static_cast<Visual*>(r.entry), r.attached, static_cast<Visual*>(r.next),
                r.attachedNext))
            return nullptr;
        return editor.release();
    }
};

// Appends a video of `frames` frames with its clip audio as an attached pair.
inline void appendPair(Storyboard& s, unsigned frames, const std::string& name = "/clips/A001.mov")
{
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    auto v = video(frames, name);
    auto a = clip(frames, name);
    ASSERT_EQ(s.SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, n, 0, nullptr, nullptr), 0u);
}

inline Visual* visualAt(QBMediaPlayerPlayList& p, unsigned track, unsigned index)
{
    p.LockVisualTracksMapLock();
    Visual* v = p.GetPlayListEntryVisual(track, index);
    p.UnlockVisualTracksMapLock();
    return v;
}

inline Audible* audibleAt(QBMediaPlayerPlayList& p, unsigned track, unsigned index)
{
    p.LockAudibleTracksMapLock();
    Audible* a = p.GetPlayListEntryAudible(track, index);
    p.UnlockAudibleTracksMapLock();
    return a;
}

}  // namespace storyboard_test
