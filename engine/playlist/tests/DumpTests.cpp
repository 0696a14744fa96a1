/*
 * Pins the exact text that the playlist dump produces for entries, transitions and template lines.
 * Entries are built in memory and each line is compared whole, so a change in spacing, precision
 * or field order fails here. Cases with nothing to report must give an empty string.
 */
#include "engine/playlist/QBMediaPlayerPlayListDump.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"

#include <gtest/gtest.h>

#include <memory>

using Dump = QBMediaPlayerPlayListDump;

TEST(Dump, FileNamesAndEntryLines)
{
    EXPECT_EQ(Dump::basefile("/a/b/c.mov"), "c.mov");
    EXPECT_EQ(Dump::basefile("C:\\x\\y/z.mov"), "y/z.mov");  // cut at the last backslash
    EXPECT_EQ(Dump::basefile("bare"), "bare");

    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(1, 0.5, 0, 1, 300, 1001, 30000));
    EXPECT_EQ(Dump::VisualEntryLine(s.get(), 1001, 30000),
              "| SolidColor - Colors R:1.00 G:0.50 B:0.00 A:1.00  Rt:1001  Sc:30000  PlLen:300  "
              "TemplateRestriction:0|");
    QBMediaPlayerPlayListEntryVisualTitle t;
    t.SetTitleString("Hi");
    EXPECT_EQ(Dump::VisualEntryLine(&t, 1001, 30000),
              "| Title - Contents:\"Hi\"  Rt:1001  Sc:30000  PlLen:300  TemplateRestriction:0|");
    // Neither transition line nor placeholder text is printed while the front entry holds no
    // transition.
    EXPECT_EQ(Dump::VisualTransitionLine(s.get(), &t, 1001, 30000), "");
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    // On 300 frames the front's last tenth and the back's first tenth are 30 frames each, which
    // gives the PLen of 60.
    d.SetFrontEntryNormalizedTransitionStart(0.9);
    d.SetBackEntryNormalizedTransitionEnd(0.1);
    s->SetTransition(&d);
    EXPECT_EQ(Dump::VisualTransitionLine(s.get(), &t, 1001, 30000),
              "-T FStart:0.900000000000 BEnd:0.100000000000 FStart':0.900000000000  BEnd':0.100000000000  "
              "PLen:60.000000 T-");
    // The front entry still holds its dissolve, but without a back entry there is no line.
    EXPECT_EQ(Dump::VisualTransitionLine(s.get(), nullptr, 1001, 30000), "");

    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1001, 30000, 30, 48000));
    // Rt is the sample rate for an audible entry, whereas the visual lines above print the grid's
    // rate there.
    EXPECT_EQ(Dump::AudibleEntryLine(silence.get(), 1001, 30000),
              "| Silence - Rt:48000  PlLen:30   In:0.000000  Out:1.000000  |");
    EXPECT_EQ(Dump::TemplateEntryLine(0, 2, silence.get()), "  0.2 | Silence | N/A\n");
    silence->systemOwnedPlaceholder = true;
    // System-owned placeholders are left out of the template listing.
    EXPECT_EQ(Dump::TemplateEntryLine(0, 2, silence.get()), "");
    auto music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo("/m/x.wav", {{48000, 48048, 1}});
    // The unique pointer takes over the raw entry from the factory; at() throws if the list came
    // back empty.
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> m(music.at(0));
    m->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    EXPECT_EQ(Dump::TemplateEntryLine(1, 0, m.get()), "  1.0 | Standalone Audio | ReplacementRequired | x.wav\n");
    EXPECT_EQ(Dump::AudibleTransitionLine(m.get()), "");
    // The kind name has no space, unlike the label in the template line.
    EXPECT_STREQ(Dump::KindName(m.get()), "StandaloneAudio");
    EXPECT_STREQ(Dump::KindName(&t), "Title");
}
