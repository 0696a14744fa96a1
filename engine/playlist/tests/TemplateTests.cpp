#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"

#include <gtest/gtest.h>

#include <memory>

using Entry = QBMediaPlayerPlayListEntry;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;

namespace {

std::unique_ptr<Solid> clip(unsigned frames)
{
    return std::unique_ptr<Solid>(Solid::Create(0, 0, 0, 1, frames, 1, 25));
}

struct Snapshot {
    double i, o, in, on, speed;
    bool ignoresRamp;
    explicit Snapshot(Entry& e)
    {
        e.GetNormalizedPointIn(&i);
        e.GetNormalizedPointOut(&o);
        e.GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&in);
        e.GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&on);
        speed = -1;
        e.GetSpeed(&speed);
        ignoresRamp = e.TemplateEntryOptionalReplaceIgnoresSpeedRamp();
    }
    bool operator==(const Snapshot& s) const
    {
        return i == s.i && o == s.o && in == s.in && on == s.on && speed == s.speed && ignoresRamp == s.ignoresRamp;
    }
};

}  // namespace

TEST(Templates, ReplacementTakesTheTemplatesWindowAndInsets)
{
    auto tmpl = clip(250);
    tmpl->SetNormalizedPointOut(0.8);
    tmpl->SetNormalizedPointIn(0.2);
    tmpl->SetNormalizedPointInStoryboardStyleTransitionAbstracted(0.25);
    tmpl->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(0.75);
    tmpl->SetTemplateRestriction(Entry::ReplacementRequired);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    tmpl->SetTransition(&d);

    // The replacement keeps its own start and takes the template's length and insets.
    auto e = clip(250);
    e->SetNormalizedPointIn(0.1);
    double can = -1;
    ASSERT_EQ(e->CanAssumeTemplatedProperties(tmpl.get(), 1, 25, &can, Entry::ReplaceTemplateUnlocked), 0u);
    EXPECT_EQ(can, 1.0);
    double unchanged;
    e->GetNormalizedPointOut(&unchanged);
    EXPECT_EQ(unchanged, 1.0);  // asking changes nothing
    ASSERT_EQ(e->AssumeTemplatedProperties(tmpl.get(), 1, 25, Entry::ReplaceTemplateUnlocked), 0u);
    const Snapshot s(*e);
    EXPECT_NEAR(s.in, 0.1, 1e-6);
    EXPECT_NEAR(s.on, 0.7, 1e-6);
    EXPECT_NEAR(s.i, 0.15, 1e-6);  // the template's insets, as fractions of the window
    EXPECT_NEAR(s.o, 0.65, 1e-6);
    EXPECT_TRUE(e->HasTransition());
    unsigned a = 0, b = 0;
    e->GetNumPlayableFrames(1, 25, &a);
    tmpl->GetNumPlayableFrames(1, 25, &b);
    EXPECT_NEAR(double(a), double(b), 1.0);
    // An entry may take its own timing as template without locking itself up.
    EXPECT_EQ(e->AssumeTemplatedProperties(e.get(), 1, 25, Entry::ReplaceTemplateUnlocked), 0u);
}

TEST(Templates, AFailingHandOverLeavesTheEntryAsItWas)
{
    auto e = clip(250);
    e->SetNormalizedPointOut(0.6);
    e->SetSpeed(2.0);
    const Snapshot before(*e);
    // A template whose timing cannot be read (a silence without a sample rate).
    QBMediaPlayerPlayListEntryAudibleSilence broken;
    double can = 1;
    EXPECT_NE(e->CanAssumeTemplatedProperties(&broken, 1, 25, &can, Entry::ReplaceTemplateLocked), 0u);
    EXPECT_EQ(can, 0.0);
    EXPECT_NE(e->AssumeTemplatedProperties(&broken, 1, 25, Entry::ReplaceTemplateLocked), 0u);
    EXPECT_TRUE(Snapshot(*e) == before);
    EXPECT_EQ(e->AssumeTemplatedProperties(nullptr, 1, 25, Entry::ReplaceTemplateLocked), 2u);
    EXPECT_TRUE(Snapshot(*e) == before);
}

TEST(Templates, OptionalReplacementSwitch)
{
    auto e = clip(250);
    e->SetTemplateRestriction(Entry::ReplacementOptional);
    e->SetSpeed(2.0);
    unsigned before = 0;
    e->GetNumPlayableFrames(1, 25, &before);
    ASSERT_EQ(e->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1, 25, true), 0u);
    EXPECT_TRUE(e->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());
    // The alternate plays the same span of the source in the time the ramp took.
    unsigned during = 0;
    e->GetNumPlayableFrames(1, 25, &during);
    EXPECT_NEAR(double(during), double(before), 1.0);
    ASSERT_EQ(e->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1, 25, false), 0u);
    EXPECT_FALSE(e->TemplateEntryOptionalReplaceIgnoresSpeedRamp());
    unsigned after = 0;
    e->GetNumPlayableFrames(1, 25, &after);
    EXPECT_NEAR(double(after), double(before), 1.0);

    // Set under another restriction: refused and nothing changes.
    ASSERT_EQ(e->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1, 25, true), 0u);
    e->SetTemplateRestriction(Entry::ReplacementRequired);
    const Snapshot s(*e);
    EXPECT_EQ(e->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1, 25, false), 4u);
    EXPECT_TRUE(Snapshot(*e) == s);
    EXPECT_FALSE(e->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional());  // restriction 2 ignores the flag

    // A failing ramp step (no playlist grid) leaves flag and points as they were.
    auto f = clip(250);
    f->SetTemplateRestriction(Entry::ReplacementOptional);
    const Snapshot fs(*f);
    EXPECT_NE(f->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(0, 0, true), 0u);
    EXPECT_TRUE(Snapshot(*f) == fs);
}
