// The application's installation of its icon answerer.
#include "facade/QBObjCMediaPlayerUILayerEnabledImageAccess.h"

#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"

#include <gtest/gtest.h>

namespace {

using Access = QBObjCMediaPlayerUILayerEnabledImageAccess;

// Answers a fixed 7 x 5 and leaves the other results untouched. The width alone is enough to show
// that a question came through to it.
struct Answerer : GlobalCallerCallTarget, GlobalCallerUILayerEnabledImageAccessDelegate {
    int getPropertiesForImage(const std::string&, unsigned* w, unsigned* h, int*, int*, unsigned*, unsigned*,
                              int* error) override
    {
        *w = 7;
        *h = 5;
        *error = 0;
        return 0;
    }
    int loadPixelDataForImage(const std::string&, void*, unsigned, unsigned, int, int, unsigned, unsigned,
                              int* error) override
    {
        *error = 0;
        return 0;
    }
};

TEST(ImageAccessWrapper, AcquiredOnceInstallsAndRemovesItsAnswerer)
{
    EXPECT_EQ(Access::setImageAccessDelegate(std::make_shared<Answerer>()), 4) << "before acquiring";
    ASSERT_EQ(Access::acquireStatics(), 0);
    // The refused second acquire is not counted: the single release further down is enough for a
    // fresh acquire to succeed.
    EXPECT_EQ(Access::acquireStatics(), 8);
    auto answerer = std::make_shared<Answerer>();
    ASSERT_EQ(Access::setImageAccessDelegate(answerer), 0);
    unsigned w = 0, h = 0, ac = 0, size = 0;
    int cs = 0, bd = 0, error = -1;
    // Asks the engine's class, not the wrapper, so the 7 proves that the installation reached the
    // engine. The same question answers 4 once the answerer is removed.
    ASSERT_EQ(QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties("x.png", &w, &h, &cs, &bd, &ac, &size, &error),
              0u);
    EXPECT_EQ(w, 7u);
    ASSERT_EQ(Access::setImageAccessDelegate(nullptr), 0);
    EXPECT_EQ(QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties("x.png", &w, &h, &cs, &bd, &ac, &size, &error),
              4u);
    // Installed again so that the release has an answerer to let go; the count of 1 afterwards is
    // the test's own pointer.
    ASSERT_EQ(Access::setImageAccessDelegate(answerer), 0);
    EXPECT_EQ(Access::releaseStatics(), 0);
    EXPECT_EQ(answerer.use_count(), 1) << "released with the statics";
    EXPECT_EQ(Access::acquireStatics(), 0) << "again after a release";
    EXPECT_EQ(Access::releaseStatics(), 0);
}

}  // namespace
