/*
 * Checks the two lending pools, one for sample buffers and one for audio chunks, through their
 * acquire and release calls. Objects are lent through an out-pointer that must be null beforehand,
 * handed back, and then judged by the pool's counts or by the state they come back in. Status 0
 * means success and 2 a refused request. Each test builds its own pool, so no count carries over.
 */
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SampleBufferPool, KeepsUpToItsTargetOnceObjectsComeBack)
{
    QBMediaPlayerSampleBufferManager pool;
    // Two more than the ten the pool keeps by default, so the release loop has to delete two: 12
    // are tracked while lent, then 10 tracked and the same 10 available.
    std::vector<QBMediaPlayerSampleBuffer*> lent(12, nullptr);
    for (auto*& b : lent) ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), 0u);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 12u);
    for (auto* b : lent) EXPECT_EQ(pool.ReleaseSampleBuffer(b), 0u);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 10u);
    EXPECT_EQ(pool.NumAvailableSampleBuffers(), 10u);

    // Lowering the target deletes nothing at once; objects go as they come back.
    QBMediaPlayerSampleBuffer *a = nullptr, *b = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&a), 0u);
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), 0u);
    EXPECT_EQ(pool.SetTargetSampleBufferQuantity(4), 0u);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 10u);
    pool.ReleaseSampleBuffer(a);
    pool.ReleaseSampleBuffer(b);
    // Eight idle buffers and two lent ones made 10. With the target at 4 both returns are surplus
    // and get deleted, while the eight idle ones stay although they too exceed the target.
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 8u);
}

TEST(SampleBufferPool, RefusesBadRequestsAndObjectsItDidNotLend)
{
    QBMediaPlayerSampleBufferManager pool;
    QBMediaPlayerSampleBuffer* b = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), 0u);
    EXPECT_EQ(pool.AcquireAvailableSampleBuffer(&b), 2u) << "out-pointer already set";
    EXPECT_EQ(pool.AcquireAvailableSampleBuffer(nullptr), 2u);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 1u);

    // A stranger's buffer is neither kept nor deleted: taking it would free it twice.
    QBMediaPlayerSampleBuffer stranger;
    EXPECT_EQ(pool.ReleaseSampleBuffer(&stranger), 2u);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 1u);
    EXPECT_EQ(pool.ReleaseSampleBuffer(b), 0u);
    // After the first release the buffer sits idle in the pool, below the target of 10, so the
    // pointer is still alive and the refusal concerns only its no longer being lent.
    EXPECT_EQ(pool.ReleaseSampleBuffer(b), 2u) << "released twice";
    EXPECT_EQ(pool.ReleaseSampleBuffer(nullptr), 2u);
}

TEST(SampleBufferPool, AKeptBufferIsClearedForItsNextUser)
{
    QBMediaPlayerSampleBufferManager pool;
    QBMediaPlayerSampleBuffer* b = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), 0u);
    b->pixelAspectKnown = true;
    b->SetImporterUserData(new QBMediaPlayerImporterUserDataQBHD());
    ASSERT_EQ(pool.ReleaseSampleBuffer(b), 0u);
    QBMediaPlayerSampleBuffer* again = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&again), 0u);
    // The same address shows that the buffer was kept and lent again, so the two checks below see
    // a cleared object and not a newly made one.
    EXPECT_EQ(again, b);
    EXPECT_FALSE(again->pixelAspectKnown);
    EXPECT_EQ(again->GetImporterUserData(), nullptr);
    pool.ReleaseSampleBuffer(again);
}

TEST(AudioChunkPool, LendsKeepsAndRefusesLikeTheSampleBufferPool)
{
    QBMediaPlayerAudioChunkManager pool;
    unsigned target = 0;
    EXPECT_EQ(pool.GetTargetAudioChunkQuantity(&target), 0u);
    EXPECT_EQ(target, 10u);
    EXPECT_EQ(pool.GetTargetAudioChunkQuantity(nullptr), 2u);
    QBMediaPlayerAudioChunk* c = nullptr;
    ASSERT_EQ(pool.AcquireAvailableAudioChunk(&c), 0u);
    // The 1600 frames are a mark to recognise after the round trip. Sample buffers come back
    // cleared but chunks do not, so the next user of a chunk must expect the last one's contents.
    ASSERT_EQ(c->Alloc(1600, 2, 48000, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    EXPECT_EQ(pool.ReleaseAudioChunk(c), 0u);
    QBMediaPlayerAudioChunk* again = nullptr;
    ASSERT_EQ(pool.AcquireAvailableAudioChunk(&again), 0u);
    unsigned frames = 0;
    again->GetNumFrames(&frames);
    EXPECT_EQ(frames, 1600u) << "chunks are kept as they are";
    QBMediaPlayerAudioChunk stranger;
    EXPECT_EQ(pool.ReleaseAudioChunk(&stranger), 2u);
    pool.ReleaseAudioChunk(again);
}
