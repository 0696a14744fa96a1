// The video view and audio output wrappers: each factory family takes only its own visualizer
// types and render types, the edges reach the engine by name, an empty wrapper answers its
// statuses, and a refused volume changes nothing.

#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include "engine/playback/QBMediaPlayerAudiblizer.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "platform/gl/EGLBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Real-time output on OpenAL Soft's null back end: no sound card needed.
const int kNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

using Wrapper = QBObjCMediaPlayerVisualizer;

class VisualizerWrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qb::platform::EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    }
    QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation place;
};

}  // namespace

TEST_F(VisualizerWrapper, EachFactoryFamilyTakesOnlyItsOwnTypes)
{
    struct Case {
        int type;
        int renderType;  // -1: the factory without a render type
        bool made;
        std::uint32_t requirements;
    };
    // The plain player given a display type draws that image as it is (free view).
    for (const Case& c : {Case{1, -1, true, 1}, Case{3, -1, true, 2}, Case{4, -1, true, 2}, Case{2, -1, false, 0},
                          Case{5, -1, false, 0}, Case{0, -1, false, 0}, Case{1, 0x10000, true, 0x10000}, Case{1, 0x30, false, 0},
                          Case{2, 0x10000, true, 0x10000}, Case{2, 0x110000, true, 0x110000}, Case{2, 3, false, 0},
                          Case{2, 0x30, false, 0}, Case{2, 0, false, 0}}) {
        auto v = c.renderType < 0 ? Wrapper::CreateOpenGLPlayerWithType(c.type, &place, 30, 0, 0, 40)
                                  : Wrapper::CreateOpenGLPlayerWithType(c.type, &place, 30, 0, 0, 40, c.renderType);
        ASSERT_EQ(v != nullptr, c.made) << c.type << " " << c.renderType;
        if (v) {
            EXPECT_EQ(v->renderType(), c.requirements) << c.type << " " << c.renderType;
        }
    }
    // A type of the explicit family offered to the supplied-window factory without a render type.
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow supplied;
    EXPECT_EQ(Wrapper::CreateOpenGLPlayerWithType(2, &supplied), nullptr);
    QBObjCMediaPlayerOpenGLInitArgs_Prepackaged packaged;
    EXPECT_EQ(Wrapper::CreateOpenGLPlayerWithType(1, &packaged, 3), nullptr) << "no such placement";
}

TEST_F(VisualizerWrapper, EdgesReachTheEngineByNameAndPointsMapThroughIt)
{
    // Origin at the bottom left: a view 40 wide and 30 high.
    auto v = Wrapper::CreateOpenGLPlayerWithType(1, nullptr, 30, 0, 0, 40);
    ASSERT_NE(v, nullptr);
    QBMediaPlayerVisualizer* engine = nullptr;
    EXPECT_EQ(v->getCPPObject(nullptr), 2);
    ASSERT_EQ(v->getCPPObject(&engine), 0);
    unsigned w = 0, h = 0;
    ASSERT_EQ(engine->GetWindowSize(&w, &h), 0u);
    EXPECT_EQ(w * 1000 + h, 40u * 1000 + 30);

    double fromWrapper[2] = {-1, -1}, fromEngine[2] = {-2, -2};
    ASSERT_EQ(v->windowPointX(10, 20, 80, 30, 1.0, &fromWrapper[0], &fromWrapper[1]), 0);
    ASSERT_EQ(engine->WindowPointToNormalizedImagePoint(10, 20, 80, 30, 1.0, &fromEngine[0], &fromEngine[1]), 0u);
    EXPECT_EQ(fromWrapper[0], fromEngine[0]);
    EXPECT_EQ(fromWrapper[1], fromEngine[1]);

    EXPECT_EQ(v->updateContext(), 0);
    EXPECT_EQ(v->clear(), 0);
    EXPECT_EQ(v->setLetterboxSuggestion(false), 4) << "only the explicit player letterboxes on request";
}

TEST(EmptyOutputWrappers, AnswerNotValid)
{
    QBObjCMediaPlayerVisualizer v;
    QBMediaPlayerVisualizer* engine = nullptr;
    EXPECT_EQ(v.getCPPObject(&engine), 1);
    EXPECT_EQ(v.renderType(), 0u);
    for (int s : {v.updateContext(), v.swapEyes(true), v.setLetterboxSuggestion(true), v.clear(), v.showWindow(),
                  v.hideWindow(), v.maximizeWindow(), v.minimizeWindow()})
        EXPECT_EQ(s, 1);
    double x = 0, y = 0;
    EXPECT_EQ(v.windowPointX(1, 1, 10, 10, 1.0, &x, &y), 1);

    QBObjCMediaPlayerAudiblizer a;
    QBMediaPlayerAudiblizer* output = nullptr;
    EXPECT_EQ(a.getCPPObject(&output), 1);
    EXPECT_EQ(a.setNormalizedVolume(0.5), 1);
    EXPECT_EQ(a.getNormalizedVolume(&x), 1);
    EXPECT_EQ(a._normalizedVolume(), 0.0);
}

TEST(AudiblizerWrapper, ARefusedVolumeChangesNothing)
{
    ASSERT_EQ(kNullBackEnd, 0);
    auto a = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    ASSERT_NE(a, nullptr) << "OpenAL's null back end should always open";
    QBMediaPlayerAudiblizer* output = nullptr;
    ASSERT_EQ(a->getCPPObject(&output), 0);
    ASSERT_NE(output, nullptr);

    a->set_normalizedVolume(0.25);
    EXPECT_EQ(a->_normalizedVolume(), 0.25);
    for (double bad : {1.5, -0.01, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(a->setNormalizedVolume(bad), 2) << bad;
        double volume = -1;
        ASSERT_EQ(a->getNormalizedVolume(&volume), 0);
        EXPECT_EQ(volume, 0.25) << bad;
    }
    EXPECT_EQ(a->getNormalizedVolume(nullptr), 2);
    for (double edge : {0.0, 1.0}) {
        EXPECT_EQ(a->setNormalizedVolume(edge), 0);
        EXPECT_EQ(a->_normalizedVolume(), edge);
    }
}
