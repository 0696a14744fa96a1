// Rendering and querying a playlist from one thread while another edits it.

#include "engine/playlist/tests/PlayListTestHelpers.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace playlisttest;

TEST(PlayList, RenderingWhileEditingFromAnotherThread)
{
    auto p = playlist();
    auto v = video(30);
    for (unsigned i = 0; i < 4; ++i) place(*p, v.get(), i * 30);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        while (!stop) {
            for (unsigned F = 0; F < 150; F += 7) {
                Record r;
                EXPECT_EQ(p->GetFrameIndexRenderInfo(F, &r), 0u);
                AudioRecord a;
                p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &a);
            }
        }
    });
    // A second reader takes every lock the playlist has, in the documented order, through
    // saving, snapshots and attachment queries.
    std::thread saver([&] {
        while (!stop) {
            QBMediaPlayerSerializationObject node;
            p->Serialize(&node);
            if (p->CreateAssociationSnapShot({}, 0, -1) == 0) {
                QBMediaPlayerPlayListEntryAssociationSnapShot snap;
                p->GetAssociationSnapShot(&snap);
            }
            double x;
            p->GetNormalizedPlayHeadLocation(&x);
        }
    });
    for (unsigned i = 0; i < 50; ++i) {
        auto w = video(10 + i % 7);
        p->SetPlayListEntryVisualAtPlayListFrameIndex(w.get(), 0, (i * 13) % 100, true, true, true, true, nullptr);
        p->RemovePlayListEntryVisual(0, i % 3, i % 2 == 0);
        p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
        p->SetNormalizedPlayHeadLocation(0.5, true);
    }
    stop = true;
    renderer.join();
    saver.join();
}

// A query of one kind holds only that kind's lock while asking whether any track waits for a
// parse, edits of the other kind going on meanwhile (a data race the thread checker reports).
TEST(PlayList, QueriesOfOneKindBesideEditsOfTheOther)
{
    auto p = playlist();
    auto v = video(30);
    place(*p, v.get(), 0);
    auto c = clip(30);
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        for (unsigned i = 0; i < 200; ++i) EXPECT_EQ(p->SetPlayListEntryAudible(c.get(), 0, 0, i % 2 == 0, nullptr), 0u);
        stop = true;
    });
    while (!stop) {
        unsigned index = 0;
        const unsigned s = p->GetEntryIndexVisual(0, 5, &index, true);
        EXPECT_TRUE(s == 0u || s == 22u) << s;  // 22: waits for a parse
    }
    editor.join();
}

// The timeline's render thread asks whether the template is locked, holding no playlist lock,
// while the main thread locks or unlocks it (a data race the thread checker reports).
TEST(PlayList, TemplateLockReadBesideItsChange)
{
    auto p = playlist();
    unsigned seen = 0;
    std::thread renderer([&] {
        for (unsigned i = 0; i < 1000; ++i) seen += p->IsTemplateLocked();
    });
    for (unsigned i = 0; i < 100; ++i)
        EXPECT_EQ(p->SetTemplateLockState(i % 2 ? QBMediaPlayerPlayList::TemplateNotLocked
                                                : QBMediaPlayerPlayList::TemplateLocked),
                  0u);
    renderer.join();
    EXPECT_LE(seen, 1000u);
    EXPECT_FALSE(p->IsTemplateLocked());
}
