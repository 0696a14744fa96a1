#pragma once
// The document window shown on a real X screen with the real player and timeline: the GL
// programs' shared set-up, and the solid-colour storyboards they play.

#include "DocumentFixture.h"
#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/utilities/MainBundle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/gl/qt/QtGLBackend.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

// Real-time output on OpenAL Soft's null back end: no sound card needed.
inline const int kNullAudioBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

// One solid-colour cell of 25 frames at 25 frames a second per colour (red, green, blue), at
// 640x360, each with its silence attached, as the timeline lays out storyboard clips.
inline std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> solidColourStoryboard(
    const std::vector<std::array<double, 3>>& colours)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(
        QBMediaPlayerPlayListStoryboard::Create(640, 360, 1, 25, 48000, 1.0));
    EXPECT_TRUE(s);
    if (!s) return nullptr;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto& [r, g, b] = colours[i];
        auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(25, 1, 25, r, g, b, 1);
        QBMediaPlayerPlayListEntryAudible* made = QBMediaPlayerPlayListEntryAudibleSilence::Create(1, 48000);
        QBObjCMediaPlayerPlayListEntryAudible silence(&made);
        EXPECT_EQ(solid->initAnalogousSilence(&silence), 0);
        QBMediaPlayerPlayListEntryVisual* v = nullptr;
        QBMediaPlayerPlayListEntryAudible* a = nullptr;
        EXPECT_EQ(solid->getCPPObject(&v), 0);
        EXPECT_EQ(silence.getCPPObject(&a), 0);
        EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(v, a, 0, unsigned(i), 0, nullptr, nullptr), 0u);
    }
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

// A document window of 1400x900 shown and exposed, with the audio output and the timeline's
// image access of the application.
class ShownDocumentGLFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The application's bundle carries the timeline's icons, which the image access reads.
        const QString bundle = root.path() + "/Studio";
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents"));
        ASSERT_TRUE(QFile::link(QDir("../../timeline/resources").absolutePath(), bundle + "/Contents/Resources"));
        qb::setMainBundlePath(bundle);
        images = std::make_unique<QBMediaPlayerUILayerEnabledImageAccessFulfillment>();
        qb::platform::installGLBackend(&backend);
        ZQSController::setGlobalAudibilizer([this] { return audio; });
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->window()->resize(1400, 900);
        document->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    }
    void TearDown() override
    {
        document.reset();
        pump();
        ZQSController::setGlobalAudibilizer({});
        qb::platform::installGLBackend(nullptr);
        images.reset();
        qb::setMainBundlePath({});
        DocumentFixture::TearDown();
    }

    std::unique_ptr<QBMediaPlayerUILayerEnabledImageAccessFulfillment> images;
    qb::platform::QtGLBackend backend;
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audio = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    std::unique_ptr<ZQSController> document;
};
