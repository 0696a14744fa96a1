// The title text style wrapper.

#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"

#include <gtest/gtest.h>

using Wrapper = QBObjCMediaPlayerStringAttribute;

TEST(StringAttributeWrapper, FactoriesRefuseHeightsAndColoursOutOfRange)
{
    // Each row after the first changes a single value of the plain one, so a refusal can only come
    // from that value.
    const struct {
        const char* what;
        float height, alpha, outlineWidth;
        bool made;
    } cases[] = {
        {"plain", 40, 1, 0, true},           {"height 0", 0, 1, 0, false},
        {"alpha above 1", 40, 1.01f, 0, false}, {"negative outline", 40, 1, -0.5f, false},
    };
    for (const auto& c : cases) {
        auto w = Wrapper::CreateWithFontName("/fonts/Title.ttf", 1, 1, 1, c.alpha, c.height, 0, 0, 0, 1, c.outlineWidth);
        EXPECT_EQ(bool(w), c.made) << c.what;
        // The shorter overload takes no outline width, so the row with -0.5 is left out: without
        // that argument its other values are valid, and its expected refusal would not apply.
        if (c.outlineWidth == 0)
            EXPECT_EQ(bool(Wrapper::CreateWithFontName("/fonts/Title.ttf", 1, 1, 1, c.alpha, c.height)), c.made)
                << c.what;
    }
    EXPECT_FALSE(Wrapper::CreateWithFontName("", 1, 1, 1, 1, 40));
}

TEST(StringAttributeWrapper, PropertiesRoundTripAndBadColoursChangeNothing)
{
    // The components differ from one another and from the zeros read into below, so a stale or
    // swapped value shows.
    auto w = Wrapper::CreateWithFontName("/fonts/Title.ttf", 1, 0.5f, 0, 1, 40);
    ASSERT_TRUE(w);
    std::string name;
    EXPECT_EQ(w->setFontName("/fonts/Other.ttf"), 0);
    EXPECT_EQ(w->getFontName(&name), 0);
    EXPECT_EQ(name, "/fonts/Other.ttf");
    // The wrapper answers 2 for a null out pointer and for a refused value alike.
    EXPECT_EQ(w->getFontName(nullptr), 2);
    EXPECT_EQ(w->setFontName(""), 2);

    // The reads after this still give 1 and 0.5 from creation: the refused colour has not been
    // stored in part.
    EXPECT_EQ(w->setInnerColor(-0.1f, 0, 0, 1), 2);
    float r = 0, g = 0, b = 0, a = 0;
    EXPECT_EQ(w->getInnerColor(&r, &g, &b, &a), 0);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(w->getInnerColor(&r, nullptr, &b, &a), 2);
    EXPECT_EQ(w->setOutlineColor(0.25f, 0.25f, 0.25f, 1), 0);
    EXPECT_EQ(w->getOutlineColor(&r, &g, &b, &a), 0);
    EXPECT_EQ(r, 0.25f);

    float offset = 0;
    // Moves the offset away from its default first, so the 1.1 read afterwards must come from the
    // reset.
    EXPECT_EQ(w->setBaselineOffset(2.0f), 0);
    EXPECT_EQ(w->setBaselineOffsetToDefault(), 0);
    EXPECT_EQ(w->getBaselineOffset(&offset), 0);
    EXPECT_FLOAT_EQ(offset, 1.1f);

    // A default-constructed wrapper has no object behind it and answers 1 even to valid arguments.
    Wrapper empty;
    EXPECT_EQ(empty.setPixelHeight(20), 1);
    EXPECT_EQ(empty.getFontName(&name), 1);
    QBMediaPlayerStringAttribute* lent = nullptr;
    EXPECT_EQ(empty.getCPPObject(&lent), 1);
    EXPECT_EQ(w->getCPPObject(&lent), 0);
    EXPECT_EQ(w->getCPPObject(nullptr), 2);
}
