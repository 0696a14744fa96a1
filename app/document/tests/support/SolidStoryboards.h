#pragma once
// Storyboards of solid colours for the document's tests: nothing to decode, every frame known.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// A storyboard of one solid colour clip per colour, `frames` frames each at 25 frames a second,
// each with its silence; placeholders of a template to fill when `toReplace`.
inline std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> solidStoryboard(unsigned width, unsigned height,
                                                                     std::vector<std::array<double, 3>> colours,
                                                                     unsigned frames, bool toReplace = false)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(
        QBMediaPlayerPlayListStoryboard::Create(width, height, 1, 25, 48000, 1.0));
    EXPECT_TRUE(s);
    if (!s) return nullptr;
    for (unsigned i = 0; i < colours.size(); ++i) {
        const auto& c = colours[i];
        auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(frames, 1, 25, c[0], c[1],
                                                                                         c[2], 1);
        QBMediaPlayerPlayListEntryAudible* made = QBMediaPlayerPlayListEntryAudibleSilence::Create(1, 48000);
        QBObjCMediaPlayerPlayListEntryAudible silence(&made);
        EXPECT_EQ(solid->initAnalogousSilence(&silence), 0);
        QBMediaPlayerPlayListEntryVisual* v = nullptr;
        QBMediaPlayerPlayListEntryAudible* a = nullptr;
        EXPECT_EQ(solid->getCPPObject(&v), 0);
        EXPECT_EQ(silence.getCPPObject(&a), 0);
        if (toReplace) v->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
        EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v, a, 0, i, 0, nullptr, nullptr), 0u);
    }
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}
