/*
 * Checks a text style attribute through its getters, scaling, comparison and saved form. The
 * saving cases turn an attribute into a node tree with serialized(), in some cases change that
 * tree through child() and SetMap(), then read it into another attribute to see what was taken
 * over. Status codes appear as bare numbers: 0 is success, 2 a refused argument or node, and 5
 * comes from a getter that has no whole-string value to give.
 */
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/testing/Baseline.h"
#include "engine/media/QBMediaPlayerAttributedString.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Node = QBMediaPlayerSerializationObject;

namespace {

// The caller owns the returned tree. EXPECT does not abort, so a failed Serialize is recorded and
// the node still comes back.
std::unique_ptr<Node> serialized(QBMediaPlayerStringAttribute& a)
{
    auto n = std::make_unique<Node>();
    EXPECT_EQ(a.Serialize(n.get()), 0u);
    return n;
}

// The result still belongs to the tree under n, so do not delete it. An absent key gives null,
// which the test for key 16 relies on.
Node* child(Node* n, unsigned long long key)
{
    Node::NumericMapType m;
    n->GetMap(&m);
    auto it = m.find(key);
    return it == m.end() ? nullptr : it->second;
}

}  // namespace

TEST(StringColor, ClampsEachComponent)
{
    // NaN fails ordered comparisons, so a careless min/max clamp could let it through; it has to
    // end up at 0.
    QBMediaPlayerStringColor c(1.5f, -0.2f, 0.5f, NAN);
    EXPECT_EQ(c.red, 1.0f);
    EXPECT_EQ(c.green, 0.0f);
    EXPECT_EQ(c.blue, 0.5f);
    EXPECT_EQ(c.alpha, 0.0f);
}

TEST(StringAttribute, DefaultsAndWholeStringGetters)
{
    QBMediaPlayerStringAttribute a;
    std::string s;
    EXPECT_EQ(a.GetFontName(&s), 0u);
    EXPECT_EQ(s, "/Library/Fonts/Arial.ttf");
    EXPECT_EQ(a.GetOSSpecificFontToken(&s), 5u);
    float f;
    EXPECT_EQ(a.GetPixelHeight(&f), 0u);
    EXPECT_EQ(f, 12.0f);
    EXPECT_EQ(a.GetBaselineOffset(&f), 0u);
    EXPECT_FLOAT_EQ(f, 1.1f);
    QBMediaPlayerStringColor c;
    EXPECT_EQ(a.GetOutlineColor(&c), 0u);
    EXPECT_EQ(c, QBMediaPlayerStringColor(1, 1, 1, 1));
    EXPECT_EQ(a.GetInnerColor(nullptr), 2u);
    EXPECT_TRUE(a.IsDrawable());

    // This constructor gives an opaque black outline colour, while the default constructor gives
    // white.
    QBMediaPlayerStringAttribute b("x.ttf", QBMediaPlayerStringColor(1, 0, 0, 1), 30.0f);
    EXPECT_EQ(b.GetOutlineColor(&c), 0u);
    EXPECT_EQ(c, QBMediaPlayerStringColor(0, 0, 0, 1));

    a.Clear();
    EXPECT_EQ(a.GetFontName(&s), 5u);
    EXPECT_EQ(a.GetPixelHeight(&f), 5u);
    EXPECT_EQ(a.GetKerning(&f), 5u);
    EXPECT_EQ(a.GetBaselineOffset(&f), 0u);
    EXPECT_FLOAT_EQ(f, 1.1f);
    // Starts as true so that the false checked below can only have come from the getter.
    bool on = true;
    EXPECT_EQ(a.GetIsIndividuallyOutlined(&on), 0u);
    EXPECT_FALSE(on);
    EXPECT_FALSE(a.IsDrawable());
}

TEST(StringAttribute, ScalingAndResolution)
{
    QBMediaPlayerStringAttribute a;
    a.SetPixelHeight(48);
    a.SetKerning(4);
    a.SetPixelWidthOutline(8);
    // A quarter of 48, 4 and 8 gives 12, 1 and 2. The baseline offset stays at 1.1 because it is a
    // multiple of the pixel height, not a length.
    const auto q = a.AtRes(QBMediaPlayerEnums::ResolutionQuarter);
    float f;
    q.GetPixelHeight(&f);
    EXPECT_EQ(f, 12.0f);
    q.GetKerning(&f);
    EXPECT_EQ(f, 1.0f);
    q.GetPixelWidthOutline(&f);
    EXPECT_EQ(f, 2.0f);
    q.GetBaselineOffset(&f);
    EXPECT_FLOAT_EQ(f, 1.1f);
    // In 32-bit floats 12 × 1.0000000005 rounds back to 12. A factor of 0 leaves the attribute as
    // it was instead of shrinking its sizes to nothing.
    EXPECT_TRUE(a.AtScalingFactor(1.0000000005) == a);
    EXPECT_TRUE(a.AtScalingFactor(0.0) == a);
    EXPECT_TRUE(a.AtRes(QBMediaPlayerEnums::ResolutionFull) == a);
    EXPECT_FALSE(a.AtScalingFactor(2.0) == a);
}

TEST(StringAttribute, EqualityAndOriginTranslation)
{
    QBMediaPlayerStringAttribute a, b;
    EXPECT_TRUE(a == b);
    b.SetInnerColor(QBMediaPlayerStringColor(0, 1, 0, 1));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.DeltaRequiresOriginTranslation(b));
    // Resets b, so the colour change above cannot influence the next comparison.
    b = a;
    b.SetKerning(3);
    b.SetBaselineOffset(2);
    EXPECT_FALSE(a.DeltaRequiresOriginTranslation(b));
    // The default height is 12, so one pixel more is enough to need a translation, unlike the
    // kerning and baseline changes before it.
    b.SetPixelHeight(13);
    EXPECT_TRUE(a.DeltaRequiresOriginTranslation(b));
    b = a;
    b.SetIsIndividuallyOutlined(true);
    EXPECT_TRUE(a.DeltaRequiresOriginTranslation(b));
    b = a;
    b.SetPixelHeight(NAN);
    EXPECT_FALSE(b == b);  // NaN never compares equal
}

TEST(StringAttribute, KeysOfSingleEntriesAreNotCompared)
{
    QBMediaPlayerStringAttribute a;
    auto n = serialized(a);
    // Move the font entry to character index 3.
    Node* fonts = child(n.get(), 2);
    Node::NumericMapType m;
    fonts->GetMap(&m);
    // Reuses the same child pointer under a new key. SetMap frees children that are left out, so
    // the font entry has to be in this map to survive.
    Node::NumericMapType moved{{3, m.begin()->second}};
    fonts->SetMap(moved);
    QBMediaPlayerStringAttribute b;
    EXPECT_EQ(b.Deserialize(n.get()), 0u);
    std::string s;
    EXPECT_EQ(b.GetFontName(&s), 5u);
    // Equality holds although the whole-string font getter now fails on b, because the position of
    // a lone entry is ignored.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(b.IsDrawable());
}

TEST(StringAttribute, RoundTripAndBaseline)
{
    QBMediaPlayerAttributedString a("not stored", "/fonts/Title.ttf", QBMediaPlayerStringColor(1, 0.5f, 0, 1), 36.0f,
                                    QBMediaPlayerStringColor(0, 0, 1, 1), 2.0f);
    a.SetOSSpecificFontToken("Title-Regular");
    a.SetKerning(1.5f);
    a.SetIsIndividuallyOutlined(true);
    auto n = serialized(a);
    // The attributed string saves itself under the plain attribute's class name and without its
    // text, so a plain attribute can read it back.
    EXPECT_EQ(n->GetSerializedClassName(), "QBMediaPlayerStringAttribute");
    EXPECT_EQ(n->GetVersion(), 1u);
    EXPECT_EQ(compareWithBaseline(n.get(), "string_attribute.json"), "");
    QBMediaPlayerStringAttribute b;
    EXPECT_EQ(b.Deserialize(n.get()), 0u);
    EXPECT_TRUE(b == a);
    // Through the project file's form: the whole-string key survives the 32-bit keys there.
    Node fromFile;
    ASSERT_EQ(JsonToSerializationObject(readBaseline("string_attribute.json"), &fromFile), 0u);
    QBMediaPlayerStringAttribute c;
    EXPECT_EQ(c.Deserialize(&fromFile), 0u);
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(c.IsDrawable());

    QBMediaPlayerStringAttribute d;
    auto dn = serialized(d);
    EXPECT_EQ(child(dn.get(), 16), nullptr);
    QBMediaPlayerStringAttribute e("y", QBMediaPlayerStringColor(), 5);
    e.SetOSSpecificFontToken("t");
    // e already holds another font, colour, size and a token. Reading must replace them, not leave
    // a mixture of old and new.
    EXPECT_EQ(e.Deserialize(dn.get()), 0u);
    EXPECT_TRUE(e == d);
}

TEST(StringAttribute, RefusedAndDamagedNodes)
{
    QBMediaPlayerStringAttribute a;
    EXPECT_EQ(a.Deserialize(nullptr), 2u);
    auto n = serialized(a);
    n->SetSerializedClassName("Other");
    EXPECT_EQ(a.Deserialize(n.get()), 2u);

    // A later version is left alone.
    QBMediaPlayerStringAttribute src;
    src.SetPixelHeight(99);
    auto later = serialized(src);
    later->SetVersion(2);
    // Success here does not mean that anything was read: the height of 99 in the tree must not
    // reach a.
    EXPECT_EQ(a.Deserialize(later.get()), 0u);
    EXPECT_TRUE(a == QBMediaPlayerStringAttribute());

    // Without key 3 reading stops there: inner colours empty, outline colours and later kept.
    auto damaged = serialized(src);
    Node::NumericMapType m;
    damaged->GetMap(&m);
    m.erase(3);
    damaged->SetMap(m);  // frees the child left out
    QBMediaPlayerStringAttribute t;
    // These values differ from those in the tree, so the checks below can tell what was read from
    // what was kept.
    t.SetOutlineColor(QBMediaPlayerStringColor(0, 1, 0, 1));
    t.SetFontName("old");
    EXPECT_EQ(t.Deserialize(damaged.get()), 0u);
    std::string s;
    EXPECT_EQ(t.GetFontName(&s), 0u);
    EXPECT_EQ(s, "/Library/Fonts/Arial.ttf");
    QBMediaPlayerStringColor c;
    EXPECT_EQ(t.GetInnerColor(&c), 5u);
    EXPECT_EQ(t.GetOutlineColor(&c), 0u);
    EXPECT_EQ(c, QBMediaPlayerStringColor(0, 1, 0, 1));
    float f;
    t.GetPixelHeight(&f);
    // This is t's own default; the 99 stored in the tree lies beyond the point where reading
    // stopped.
    EXPECT_EQ(f, 12.0f);
}

TEST(StringAttribute, VersionZeroBaselineOffsetsWereInPixels)
{
    QBMediaPlayerStringAttribute a;
    a.SetPixelHeight(20);
    a.SetBaselineOffset(22);
    auto n = serialized(a);
    // Marking the tree as version 0 makes the reader divide the stored offset by the pixel height:
    // 22 / 20 = 1.1.
    n->SetVersion(0);
    QBMediaPlayerStringAttribute b;
    EXPECT_EQ(b.Deserialize(n.get()), 0u);
    float f;
    b.GetBaselineOffset(&f);
    EXPECT_FLOAT_EQ(f, 1.1f);
}
