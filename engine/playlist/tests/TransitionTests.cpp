/*
 * Checks transitions on their own, with no entries or playlist around them. A transition covers a
 * region described by two fractions: where it starts in the front entry and where it ends in the
 * back entry. Queries take a position from 0 to 1 across that region and give opacities or gains,
 * and the JL split also holds one movable control point. The later tests send the same state
 * through copying and through a serialized node tree, where damage shows up as an object that is
 * not valid rather than as a failed call.
 */
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Node = QBMediaPlayerSerializationObject;
using Audible = QBMediaPlayerPlayListEntryTransitionAudible;
using Visual = QBMediaPlayerPlayListEntryTransitionVisual;

TEST(Transition, NewRegionIsEmptyAndPositionsStayInRange)
{
    // Start 1.0 and end 0.0 together mean an empty region: it takes nothing from the front entry's
    // tail and nothing from the back entry's head.
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    double start, end;
    ASSERT_EQ(d.GetFrontEntryNormalizedTransitionStart(&start), 0u);
    ASSERT_EQ(d.GetBackEntryNormalizedTransitionEnd(&end), 0u);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(end, 0.0);
    // NaN compares false with both bounds, so a check written as "below 0 or above 1" would let it
    // through; it has to be refused like the others.
    for (double bad : {1.5, -0.1, double(NAN)}) {
        EXPECT_EQ(d.SetFrontEntryNormalizedTransitionStart(bad), 2u);
        EXPECT_EQ(d.SetBackEntryNormalizedTransitionEnd(bad), 2u);
    }
    d.GetFrontEntryNormalizedTransitionStart(&start);
    EXPECT_EQ(start, 1.0);
}

TEST(Transition, AnswersOfEachKindAcrossTheRegion)
{
    QBMediaPlayerPlayListEntryTransitionVisualDissolve vd;
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve ad;
    QBMediaPlayerPlayListEntryTransitionAudibleOverlap ov;
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    // The rows at 0.5 and 0.51 pin down the JL split's switch with its control point at 0.5: the
    // front still sounds at exactly 0.5 and is silent just after it.
    struct Case {
        double x, visualBack, dissolveFront, dissolveBack, jlFront;
    } cases[] = {{0.0, 0.0, 1.0, 0.0, 1.0}, {0.25, 0.25, 0.75, 0.25, 1.0}, {0.5, 0.5, 0.5, 0.5, 1.0},
                 {0.51, 0.51, 0.49, 0.51, 0.0}, {1.0, 1.0, 0.0, 1.0, 0.0}};
    for (const auto& c : cases) {
        double f, b;
        // Starts as true so that the later EXPECT_FALSE proves the call wrote it.
        bool flag = true;
        ASSERT_EQ(vd.GetEntryOpacityAndAlphas(c.x, &f, &b, nullptr, nullptr, &flag), 0u);
        // The front picture stays fully opaque while only the back one's opacity rises, unlike the
        // audible dissolve, where both gains move: at 0.25 they are 0.75 and 0.25.
        EXPECT_EQ(f, 1.0);
        EXPECT_DOUBLE_EQ(b, c.visualBack);
        EXPECT_FALSE(flag);
        ASSERT_EQ(ad.GetGains(c.x, &f, &b), 0u);
        EXPECT_DOUBLE_EQ(f, c.dissolveFront);
        EXPECT_DOUBLE_EQ(b, c.dissolveBack);
        ASSERT_EQ(ov.GetGains(c.x, &f, &b), 0u);
        EXPECT_EQ(f + b, 2.0);
        ASSERT_EQ(jl.GetGains(c.x, &f, &b), 0u);
        EXPECT_EQ(f, c.jlFront);
        EXPECT_EQ(b, 1.0 - c.jlFront);
    }
    double f, b;
    EXPECT_EQ(ad.GetGains(1.1, &f, &b), 2u);
    EXPECT_EQ(jl.GetGains(0.5, nullptr, &b), 2u);
}

TEST(Transition, JLSplitControlPoint)
{
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    jl.SetFrontEntryNormalizedTransitionStart(0.9);
    jl.SetBackEntryNormalizedTransitionEnd(0.2);
    // The front part is (1 - 0.9) * 100 = 10 and the back part 0.2 * 50 = 10, so equal shares put
    // the point in the middle.
    ASSERT_EQ(jl.ResetControlPointsToDefault(100, 50), 0u);  // a = 10, b = 10
    double p;
    ASSERT_EQ(jl.GetControlPointNormalizedPosition(0, &p), 0u);
    EXPECT_NEAR(p, 0.5, 1e-12);
    EXPECT_EQ(jl.ResetControlPointsToDefault(0, 50), 2u);
    // Index 0 is the only control point. A bad index, position or length answers 2, while an
    // operation the kind does not offer answers 4.
    EXPECT_EQ(jl.SetControlPointNormalizedPosition(1, 0.5), 2u);
    EXPECT_EQ(jl.SetControlPointNormalizedPosition(0, 1.2), 2u);
    EXPECT_EQ(jl.CreateNormalizedControlPoint(0.3), 4u);
    EXPECT_EQ(jl.DeleteNormalizedControlPoint(0), 4u);
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve d;
    EXPECT_EQ(d.SetControlPointNormalizedPosition(0, 0.5), 4u);
    EXPECT_EQ(d.CreateNormalizedControlPoint(0.5), 4u);

    // Moved away from 0.5 so that the checks can tell Copy, which carries the control point over,
    // from CopyParameters, which leaves the target's own.
    jl.SetControlPointNormalizedPosition(0, 0.3);
    std::unique_ptr<Audible> copy(Audible::Copy(&jl));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetType(), Audible::TypeJLSplit);
    copy->GetControlPointNormalizedPosition(0, &p);
    EXPECT_EQ(p, 0.3);
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit other;
    ASSERT_EQ(other.CopyParameters(&jl), 0u);
    other.GetControlPointNormalizedPosition(0, &p);
    EXPECT_EQ(p, 0.5);  // parameters are the two positions only
    other.GetFrontEntryNormalizedTransitionStart(&p);
    EXPECT_EQ(p, 0.9);
}

TEST(Transition, CopiesByKind)
{
    QBMediaPlayerPlayListEntryTransitionVisualDissolve vd;
    vd.SetFrontEntryNormalizedTransitionStart(0.7);
    // Copying goes through the base class, yet the result keeps its concrete kind; a null source
    // gives null.
    std::unique_ptr<Visual> v(Visual::Copy(&vd));
    ASSERT_TRUE(v);
    double s;
    v->GetFrontEntryNormalizedTransitionStart(&s);
    EXPECT_EQ(s, 0.7);
    EXPECT_EQ(Visual::Copy(nullptr), nullptr);
    QBMediaPlayerPlayListEntryTransitionAudibleOverlap ov;
    std::unique_ptr<Audible> a(Audible::Copy(&ov));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetType(), Audible::TypeOverlap);
}

TEST(Transition, StoredFormRoundTripsAndRefusesDamage)
{
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    // None of the three values is a default, so a field lost on the way cannot pass unnoticed.
    jl.SetFrontEntryNormalizedTransitionStart(0.8);
    jl.SetBackEntryNormalizedTransitionEnd(0.25);
    jl.SetControlPointNormalizedPosition(0, 0.4);
    Node node;
    ASSERT_EQ(jl.Serialize(&node), 0u);
    EXPECT_EQ(node.GetSerializedClassName(), "QBMediaPlayerPlayListEntryTransitionAudibleJLSplit");
    std::unique_ptr<Audible> back(Audible::Create(&node));
    ASSERT_TRUE(back && back->IsValid());
    double v;
    back->GetControlPointNormalizedPosition(0, &v);
    EXPECT_EQ(v, 0.4);
    back->GetBackEntryNormalizedTransitionEnd(&v);
    EXPECT_EQ(v, 0.25);

    // A dissolve node read into an overlap is refused; a foreign name too.
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve ad;
    Node dn;
    ad.Serialize(&dn);
    QBMediaPlayerPlayListEntryTransitionAudibleOverlap ov;
    // The same mismatch of kinds answers 5 from the static function and 2 from the member.
    EXPECT_EQ(Audible::SelectiveDeserialize(&ov, &dn), 5u);
    EXPECT_EQ(ov.Deserialize(&dn), 2u);
    EXPECT_EQ(Visual::Create(&dn), nullptr);

    // Without key 1025 the split reads as not valid; answer 0.
    Node::NumericMapType m;
    node.GetMap(&m);
    m.erase(1025);
    node.SetMap(m);
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit damaged;
    // Reading a damaged node still answers 0, so callers must ask IsValid; setters on such an
    // object answer 1.
    EXPECT_EQ(damaged.Deserialize(&node), 0u);
    EXPECT_FALSE(damaged.IsValid());
    EXPECT_EQ(damaged.SetFrontEntryNormalizedTransitionStart(0.5), 1u);

    // A stored position outside 0..1 is damage, not a region.
    QBMediaPlayerPlayListEntryTransitionVisualDissolve vd;
    Node vn;
    vd.Serialize(&vn);
    Node::NumericMapType top, base;
    vn.GetMap(&top);
    // The position sits in a nested node under key 1. The maps hold pointers to the nodes of the
    // tree, so SetDouble changes vn itself without a SetMap.
    top[1]->GetMap(&base);
    base[1025]->SetDouble(1.5);
    std::unique_ptr<Visual> bad(Visual::Create(&vn));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->IsValid());
    vn.SetVersion(1);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve wrongVersion;
    EXPECT_EQ(wrongVersion.Deserialize(&vn), 0u);
    EXPECT_FALSE(wrongVersion.IsValid());
}
