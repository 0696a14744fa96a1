// Interface images asked of the application by name: the records are process-wide, set only
// between AcquireStatics and ReleaseStatics, and called outside the lock on the asking thread.

#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Access = QBMediaPlayerUILayerEnabledImageAccess;

// Derives its answers from the name, so a test can tell that the name arrived: "play" has four
// letters, which gives width 4, height 2 and 4 * 2 * 4 = 32 bytes.
struct Images : GlobalCallerCallTarget, GlobalCallerUILayerEnabledImageAccessDelegate {
    bool clearInsideCall = false;
    int getPropertiesForImage(const std::string& name, unsigned* w, unsigned* h, int* cs, int* depth, unsigned* ac,
                              unsigned* size, int* error) override
    {
        // Empties the slot whose record is being called, then still answers through the pointers
        // of that call.
        if (clearInsideCall) Access::ClearImagePropertiesQueryProcedure();
        *w = unsigned(name.size());
        *h = 2;
        *cs = 6;
        *depth = 8;
        *ac = 1;
        *size = *w * *h * 4;
        *error = 0;
        return 0;
    }
    int loadPixelDataForImage(const std::string& name, void* buffer, unsigned, unsigned, int, int, unsigned,
                              unsigned size, int* error) override
    {
        // Any name but "play" gets zeroed pixels and error -1.
        std::memset(buffer, name == "play" ? 0xAB : 0, size);
        *error = name == "play" ? 0 : -1;
        return 0;
    }
};

}  // namespace

// Statuses are compared as plain numbers: 0 for success, 2 for a bad argument, 4 for refused. The
// state belongs to the process, so the first check relies on nothing having acquired it earlier.
TEST(ImageAccess, RecordsAnswerByNameOnlyWhileTheStaticsAreAcquired)
{
    auto images = std::make_shared<Images>();
    const GlobalCallerCallType_ImagePropertiesQuery_Procedure properties(images);
    const GlobalCallerCallType_ImageLoadPixelData_Procedure pixels(images);
    EXPECT_EQ(Access::SetImagePropertiesQueryProcedure(properties), 4u) << "before AcquireStatics";
    ASSERT_EQ(Access::AcquireStatics(), 0u);
    unsigned w = 0, h = 0, ac = 0, size = 0;
    // Starts at 1 so that the 0 expected later must come from the receiver.
    int cs = 0, depth = 0, error = 1;
    EXPECT_EQ(Access::GetImageProperties("play", &w, &h, &cs, &depth, &ac, &size, &error), 4u) << "no record yet";
    ASSERT_EQ(Access::SetImagePropertiesQueryProcedure(properties), 0u);
    ASSERT_EQ(Access::SetImageLoadPixelDataProcedure(pixels), 0u);
    // A record is set by now, so the null height alone causes the refusal.
    EXPECT_EQ(Access::GetImageProperties("play", &w, nullptr, &cs, &depth, &ac, &size, &error), 2u);
    ASSERT_EQ(Access::GetImageProperties("play", &w, &h, &cs, &depth, &ac, &size, &error), 0u);
    // Checks both sizes at once: 4 * 1000 + 2 is 4002.
    EXPECT_EQ(w * 1000 + h, 4002u);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(error, 0);

    std::vector<unsigned char> buffer(size, 0);
    EXPECT_EQ(Access::LoadImagePixelData("play", nullptr, w, h, cs, depth, ac, size, &error), 2u);
    ASSERT_EQ(Access::LoadImagePixelData("play", buffer.data(), w, h, cs, depth, ac, size, &error), 0u);
    EXPECT_EQ(buffer.front(), 0xAB);
    EXPECT_EQ(buffer.back(), 0xAB);
    ASSERT_EQ(Access::LoadImagePixelData("none", buffer.data(), w, h, cs, depth, ac, size, &error), 0u);
    EXPECT_EQ(error, -1) << "the receiver's error comes back";

    // A receiver may drop the record while it is being called.
    images->clearInsideCall = true;
    // The call that drops the record still succeeds; the next one finds the slot empty and gets 4.
    ASSERT_EQ(Access::GetImageProperties("play", &w, &h, &cs, &depth, &ac, &size, &error), 0u);
    EXPECT_EQ(Access::GetImageProperties("play", &w, &h, &cs, &depth, &ac, &size, &error), 4u);
    ASSERT_EQ(Access::ReleaseStatics(), 0u);
    // The receiver cleared only the properties record, so this 4 shows that the release dropped
    // the pixel record.
    EXPECT_EQ(Access::LoadImagePixelData("play", buffer.data(), w, h, cs, depth, ac, size, &error), 4u);
}
