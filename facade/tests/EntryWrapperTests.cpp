// The entry wrappers: common messages, kind-specific ones, factories and codec metadata.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using VideoWrapper = QBObjCMediaPlayerPlayListEntryVisualVideo;
using TitleWrapper = QBObjCMediaPlayerPlayListEntryVisualTitle;
using SolidWrapper = QBObjCMediaPlayerPlayListEntryVisualSolidColor;
using AudioWrapper = QBObjCMediaPlayerPlayListEntryAudibleAudio;

namespace {

// The fixture's smart pointer lets go of the entry before the wrapper gets the address of the raw
// pointer, so nothing in this helper frees the entry afterwards.
VideoWrapper::Wrapper wrappedVideo(unsigned frames)
{
    QBMediaPlayerPlayListEntryVisual* v = video(frames).release();
    return std::make_unique<VideoWrapper>(&v);
}

// The style wrapper is a local that dies on return, so the title must keep whatever it needs of
// it. The factories test depends on this when it reads the pixel height of 40 back out of a title
// made here.
TitleWrapper::Wrapper wrappedTitle()
{
    auto style = QBObjCMediaPlayerStringAttribute::CreateWithFontName("/fonts/Title.ttf", 1, 1, 1, 1, 40);
    return TitleWrapper::CreateWithTitleString("Hello", style.get());
}

}  // namespace

TEST(EntryWrappers, FileNamesGainsAndRestrictionsByKind)
{
    auto title = wrappedTitle();
    ASSERT_TRUE(title);
    // Starts non-empty so that the check below proves the title clears the string; an untouched
    // one would still read "stale".
    std::string name = "stale";
    EXPECT_EQ(title->getFileName(&name), 0);
    EXPECT_EQ(name, "");
    auto v = wrappedVideo(40);
    EXPECT_EQ(v->getFileName(&name), 0);
    EXPECT_NE(name.find("A001.mov"), std::string::npos);
    // The codes differ by cause: 2 for a null out-pointer, 1 for a wrapper that holds no entry.
    EXPECT_EQ(v->getFileName(nullptr), 2);
    VideoWrapper empty;
    EXPECT_EQ(empty.getFileName(&name), 1);
    // These two return a plain bool and have no way to report an error, so a wrapper without an
    // entry answers true to both.
    EXPECT_TRUE(empty.rampedSpeedIsTrivial());
    EXPECT_TRUE(empty.fileExistsOnDisk());

    QBMediaPlayerPlayListEntryAudible* silence = QBMediaPlayerPlayListEntryAudibleSilence::Create(48000, 48000);
    QBObjCMediaPlayerPlayListEntryAudible quiet(&silence);
    double gain = 0;
    // Silence accepts a gain and reports success, yet reads back 1.0 instead of 0.3: a 0 from the
    // setter does not mean the value was kept.
    EXPECT_EQ(quiet.setNormalizedMasterGain(0.3), 0);
    EXPECT_EQ(quiet.getNormalizedMasterGain(&gain), 0);
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(quiet.getNormalizedMasterGain(nullptr), 2);

    int restriction = -1;
    EXPECT_EQ(title->setTemplateRestriction(3), 0);
    EXPECT_EQ(title->getTemplateRestriction(&restriction), 0);
    EXPECT_EQ(restriction, 3);
    EXPECT_EQ(title->getTemplateRestriction(nullptr), 2);
}

// Both halves use nodes at 0.2 and 0.6 and try to move node 0 to 0.9, beyond node 1. Gain answers
// 2 and the node stays at 0.2. Opacity answers 38 but still moves the node, stopping 0.001 short
// of its neighbour: 0.6 - 0.001 = 0.599. A caller must therefore not read every non-zero code as
// "nothing changed".
TEST(EntryWrappers, RampNodesPastANeighbourAreRefusedForGainAndMovedForOpacity)
{
    QBMediaPlayerPlayListEntryAudible* a = clip(40).release();
    QBObjCMediaPlayerPlayListEntryAudible sound(&a);
    ASSERT_EQ(sound.addRampedGain(0.2, 0.5), 0);
    ASSERT_EQ(sound.addRampedGain(0.6, 0.8), 0);
    EXPECT_EQ(sound.setRampedGainAtNodeIndex(0, 0.9, 0.5), 2);
    double p = 0, value = 0;
    EXPECT_EQ(sound.getRampedGainAtNodeIndex(0, &p, &value), 0);
    EXPECT_DOUBLE_EQ(p, 0.2);

    auto v = wrappedVideo(40);
    ASSERT_EQ(v->addRampedOpacity(0.2, 0.5), 0);
    ASSERT_EQ(v->addRampedOpacity(0.6, 0.8), 0);
    EXPECT_EQ(v->setRampedOpacityAtNodeIndex(0, 0.9, 0.5), 38);
    EXPECT_EQ(v->getRampedOpacityAtNodeIndex(0, &p, &value), 0);
    EXPECT_NEAR(p, 0.599, 1e-9);
}

TEST(EntryWrappers, CodecMetadataGoesInAndComesOutAsACopy)
{
    auto v = wrappedVideo(40);
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> out;
    EXPECT_EQ(v->getImporterUserData(&out), 4);  // none held yet
    std::vector<std::uint8_t> bytes = {'G', 'A', 'M', 'A', 4, 0, 0, 'L', 1, 2, 3, 4};
    auto in = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&bytes);
    EXPECT_EQ(v->setImporterUserData(in.get()), 0);
    // Setting null succeeds but does not clear: the read that follows still returns the bytes
    // stored one line earlier.
    EXPECT_EQ(v->setImporterUserData(nullptr), 0);
    ASSERT_EQ(v->getImporterUserData(&out), 0);
    ASSERT_TRUE(out && out->data());
    EXPECT_EQ(*out->data(), bytes);

    // A null out-pointer is an error; one that already holds user data is left alone.
    EXPECT_EQ(v->getImporterUserData(nullptr), 2);
    // Compares addresses, not contents, since a fresh copy with equal bytes would pass a content
    // check.
    auto* held = out.get();
    EXPECT_EQ(v->getImporterUserData(&out), 0);
    EXPECT_EQ(out.get(), held);

    auto title = wrappedTitle();
    EXPECT_EQ(title->getFileName(nullptr), 2);
    VideoWrapper empty;
    // The out-pointer is still filled here, which gave 0 on a wrapper with an entry; the 1 shows
    // that a missing entry takes precedence.
    EXPECT_EQ(empty.getImporterUserData(&out), 1);
}

TEST(EntryWrappers, FactoriesAndTreesKeepOnlyTheirKind)
{
    // Each refused call differs from the accepted one below in a single argument: a 0 in place of
    // 1, then a colour component of 1.5, above 1. The factories report failure by returning null,
    // with no code.
    EXPECT_FALSE(SolidWrapper::CreateWithNumFrames(50, 0, 25, 0.1, 0.2, 0.3, 1));
    EXPECT_FALSE(SolidWrapper::CreateWithNumFrames(50, 1, 25, 1.5, 0.2, 0.3, 1));
    auto solid = SolidWrapper::CreateWithNumFrames(50, 1, 25, 0.1, 0.2, 0.3, 1);
    ASSERT_TRUE(solid);

    auto title = wrappedTitle();
    auto tree = title->serialize();
    ASSERT_TRUE(tree);
    // The wrong kinds are tried first on the same tree, so the title's success afterwards also
    // shows that a refused read leaves the tree usable.
    EXPECT_FALSE(VideoWrapper::CreateWithSerializationObject(tree.get()));
    EXPECT_FALSE(SolidWrapper::CreateWithSerializationObject(tree.get()));
    auto back = TitleWrapper::CreateWithSerializationObject(tree.get());
    ASSERT_TRUE(back);
    std::string text;
    std::unique_ptr<QBObjCMediaPlayerStringAttribute> style;
    ASSERT_EQ(back->getTitleString(&text, &style), 0);
    EXPECT_EQ(text, "Hello");
    ASSERT_TRUE(style);
    float height = 0;
    EXPECT_EQ(style->getPixelHeight(&height), 0);
    EXPECT_EQ(height, 40.0f);
    // A colour has no file either and, like the title, answers 0 instead of an error.
    EXPECT_EQ(solid->getFileName(&text), 0);

    // A sound without picture falls back to the music entry.
    const std::string movie = onDisk("/clips/S.mov");
    auto sound = AudioWrapper::CreateWithFileName(movie, 0);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->fileExistsOnDisk());
    EXPECT_FALSE(AudioWrapper::CreateWithFileName("", 0));
    EXPECT_FALSE(VideoWrapper::CreateWithFileName("/no/such/file.mov"));
    EXPECT_FALSE(TitleWrapper::CreateWithTitleString("Hello", nullptr));
}
