/*
 * Builds playlists, movie descriptions and entries in memory for tests, then reads back what a
 * playlist would show or play. A test makes a playlist on a frame grid, makes entries from
 * invented file facts, places them by frame, and inspects the nodes or track lengths that come
 * out. The builders return owning pointers, while the placing functions return a bare pointer to
 * the entry the playlist holds. Setup steps check their status with EXPECT, so a failed step is
 * reported but the test goes on.
 */
#pragma once

// Playlists, entries and render-info readers shared by the playlist test files.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Record = QBMediaPlayerPlayListRenderInfoVisual;
using AudioRecord = QBMediaPlayerPlayListRenderInfoAudible;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitle;
using TC = QBMediaPlayerTimeCodeUtilities;

namespace playlisttest {

class TestPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
};

// A one-clip editing playlist: it scrubs through its source.
class ScrubPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return PlayListAssetEditingVideo; }
    bool SupportsSubframeRendering() override { return true; }
};

// Rate over scale is the length of one frame in seconds: 1 and 25 give 0.04 s, 1001 and 30000 give
// 29.97 frames a second.
inline QBMediaPlayerFileInfoVideoEx movie(unsigned frames, unsigned rate = 1, unsigned scale = 25)
{
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = frames;
    info.rate = rate;
    info.scale = scale;
    info.width = 1920;
    info.height = 1080;
    info.codecFourCC = 0x51424844;
    info.numberOfStreams = 1;
    return info;
}

inline std::unique_ptr<Video> video(unsigned frames, const std::string& name = "/v/a.mov")
{
    return std::unique_ptr<Video>(Video::CreateFromFileInfo(name, movie(frames), true, nullptr));
}

inline std::unique_ptr<Clip> clip(unsigned frames, unsigned rate = 1, unsigned scale = 25,
                                  const std::string& name = "/v/a.mov")
{
    // Sound lasts as long as the picture, rounded to the nearest sample: 300 frames at 1001/30000
    // give 300 × 1001 × 48000 / 30000 = 480480 samples. The product is formed in double because it
    // would overflow 32 bits.
    const unsigned samples = unsigned(double(frames) * rate * 48000 / scale + 0.5);
    return std::unique_ptr<Clip>(Clip::CreateFromFileInfo(name, {{48000, samples, 1}}, movie(frames, rate, scale), 0));
}

inline std::unique_ptr<TestPlayList> playlist(unsigned rate = 1, unsigned scale = 25)
{
    auto p = std::make_unique<TestPlayList>();
    EXPECT_EQ(QBMediaPlayerPlayList::Init(p.get(), 1920, 1080, rate, scale, 48000, 1.0), 0u);
    return p;
}

// Places `e` on a visual track at frame F and parses.
inline QBMediaPlayerPlayListEntryVisual* place(QBMediaPlayerPlayList& p, QBMediaPlayerPlayListEntryVisual* e,
                                               unsigned F, unsigned track = 0, bool split = true)
{
    // Stays null when the placement is refused, so a caller that goes on to use the result must
    // allow for that.
    QBMediaPlayerPlayListEntryVisual* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryVisualAtPlayListFrameIndex(e, track, F, true, true, split, true, &stored), 0u);
    return stored;
}

inline QBMediaPlayerPlayListEntryAudible* placeAudio(TestPlayList& p, QBMediaPlayerPlayListEntryAudible* e,
                                                     unsigned F, unsigned track = 0)
{
    QBMediaPlayerPlayListEntryAudible* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryAudibleAtPlayListFrameIndex(e, track, F, true, true, true, true, &stored), 0u);
    return stored;
}

// Takes the render info of one frame on construction. The record is a member, so node pointers
// from at() must not be used after the Frame is gone.
struct Frame {
    Record record;
    unsigned status;
    Frame(TestPlayList& p, unsigned F) { status = p.GetFrameIndexRenderInfo(F, &record); }
    size_t size() const { return record.NodesUnsynced().size(); }
    template <class T>
    T* at(size_t i) const
    {
        // Gives null both for an index past the end and for a node of another kind, so one null
        // check covers both.
        return i < size() ? dynamic_cast<T*>(record.NodesUnsynced()[i]) : nullptr;
    }
};

inline std::vector<unsigned> lengths(TestPlayList& p, unsigned track = 0)
{
    std::vector<unsigned> v;
    EXPECT_EQ(p.GetVisualTrackEntriesPlayableFramesVector(track, &v), 0u);
    return v;
}

// Every frame's visual and audio render info as text, one line per node.
inline std::string describe(TestPlayList& p)
{
    std::ostringstream out;
    unsigned total = 0;
    p.GetTotalNumPlayableFrames(&total);
    out << "total " << total << "\n";
    // The loop runs one frame past the end on purpose, so the text also covers the background
    // shown there. With a total of 100 it describes frames 0 to 100.
    for (unsigned F = 0; F <= total; ++F) {
        Record r;
        out << F << " status " << p.GetFrameIndexRenderInfo(F, &r) << "\n";
        for (auto* n : r.NodesUnsynced()) {
            out << " type " << n->GetType() << " opacity " << n->opacity;
            if (F < total) out << " guid " << n->entryGUID.Get();  // the background's is fresh each time
            if (auto* v = dynamic_cast<VideoNode*>(n)) out << " video " << v->fileName << " " << v->sourceFrameIndex;
            if (auto* t = dynamic_cast<TitleNode*>(n)) out << " title " << t->titleText;
            if (auto* s = dynamic_cast<SolidNode*>(n)) out << " solid " << s->red << " " << s->alpha;
            out << "\n";
        }
        AudioRecord a;
        // The status is not written out, but whatever nodes the call leaves in the record are,
        // silence included.
        p.GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &a);
        for (auto* n : a.NodesUnsynced())
            for (auto& s : n->subsections)
                out << " audio " << s.fileName << " " << s.sourceStartFrame << " " << s.frameCount << " " << s.gain
                    << " " << s.transitionGainStart << " " << s.transitionGainEnd << "\n";
    }
    return out.str();
}

}  // namespace playlisttest
