#pragma once
// For the timeline's tests: an application side that answers icon requests with pictures made
// on the spot, a host that records what the control posts to it, a control on an EGL surface,
// and storyboards built from solid colours and titles (no media files needed).

#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "platform/gl/EGLBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace timeline_test {

// Every icon is an opaque RGBA picture of the size its name asks for (64 × 64 for a mip-map
// name), filled with one colour per name so that a drawn icon can be recognised.
struct IconServer : GlobalCallerCallTarget, GlobalCallerUILayerEnabledImageAccessDelegate {
    std::mutex mutex;
    std::vector<std::string> asked;
    bool refuseAll = false;

    static bool SizeOf(const std::string& name, unsigned* w, unsigned* h)
    {
        if (name.find("_MipMap") != std::string::npos) {
            *w = *h = 64;
            return true;
        }
        const auto us = name.rfind('_');
        return us != std::string::npos && std::sscanf(name.c_str() + us, "_%ux%u", w, h) == 2;
    }
    int getPropertiesForImage(const std::string& name, unsigned* width, unsigned* height, int* colorSpace,
                              int* bitDepth, unsigned* numAC, unsigned* size, int* error) override
    {
        std::lock_guard l(mutex);
        asked.push_back(name);
        unsigned w = 0, h = 0;
        if (refuseAll || !SizeOf(name, &w, &h)) {
            *error = 1;
            return 0;
        }
        *width = w;
        *height = h;
        *colorSpace = 3;
        *bitDepth = 8;
        *numAC = 1;
        *size = w * h * 4;
        *error = 0;
        return 0;
    }
    int loadPixelDataForImage(const std::string& name, void* buffer, unsigned width, unsigned height, int, int,
                              unsigned, unsigned size, int* error) override
    {
        if (size < width * height * 4) {
            *error = 3;
            return 0;
        }
        auto* p = static_cast<unsigned char*>(buffer);
        const unsigned char v = static_cast<unsigned char>(std::hash<std::string>()(name) & 0x7F) + 64;
        for (unsigned i = 0; i < width * height; ++i) {
            p[4 * i] = v;
            p[4 * i + 1] = 255 - v;
            p[4 * i + 2] = v / 2;
            p[4 * i + 3] = 255;
        }
        *error = 0;
        return 0;
    }
};

// Installs an icon server for the test's life.
struct IconAccess {
    std::shared_ptr<IconServer> server = std::make_shared<IconServer>();
    IconAccess()
    {
        QBMediaPlayerUILayerEnabledImageAccess::AcquireStatics();
        QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
            GlobalCallerCallType_ImagePropertiesQuery_Procedure(server));
        QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
            GlobalCallerCallType_ImageLoadPixelData_Procedure(server));
    }
    ~IconAccess() { QBMediaPlayerUILayerEnabledImageAccess::ReleaseStatics(); }
};

struct RecordingHost : QBMediaPlayerPlayListUIControlHost {
    std::atomic<int> scrollX{-1}, scrollY{-1};
    std::atomic<unsigned> docW{0}, docH{0};
    std::atomic<int> scrolls{0};
    void ScrollChanged(int x, int y) override
    {
        scrollX = x;
        scrollY = y;
        ++scrolls;
    }
    void DocumentSizeChanged(unsigned w, unsigned h) override
    {
        docW = w;
        docH = h;
    }
};

using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;

// A control of class C (the test's own subclass, or the plain one) drawing into a w × h
// offscreen view, with icons served; its playlist is let go first.
template <class C = Control>
struct MadeControl {
    IconAccess icons;
    qb::platform::GLOffscreenView view;
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args;
    RecordingHost host;
    std::unique_ptr<C> control;

    explicit MadeControl(int w = 640, int h = 200, const std::string& resources = "/res/icons")
    {
        view.rect = {0, 0, double(w), double(h)};
        args.view = &view;
        if constexpr (std::is_same_v<C, Control>) {
            control = Control::Create(&args, resources, &host);
        } else {
            auto format = QBMediaPlayerPlayListUIControlStoryboardOpenGL::getProtectedOSInitArgs();
            control = std::make_unique<C>(&args, format.get(), resources + "/", &host);
        }
    }
    ~MadeControl()
    {
        if (control && control->IsValid()) control->SetPlayList(nullptr, false);
        // As the facade does: the render thread stops before a test subclass's destructor runs.
        if (control) control->PrepareBaseClassForTermination();
    }
};
using ControlFixture = MadeControl<>;

// A surface of its own with its context current on this thread, for textures and icons.
struct CurrentContext {
    qb::platform::GLOffscreenView view{{0, 0, 64, 64}};
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args{nullptr, &view};
    qb::display::OpenGLWindow window{&args,
                                     QBMediaPlayerPlayListUIControlStoryboardOpenGL::getProtectedOSInitArgs().get()};
    const bool current = window.setContext();
    ~CurrentContext()
    {
        if (current) window.restoreOldContext();
    }
};

using Storyboard = QBMediaPlayerPlayListStoryboard;

// 25 frames per second.
inline std::unique_ptr<Storyboard> storyboard()
{
    return std::unique_ptr<Storyboard>(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
}

inline void addColor(Storyboard& s, unsigned frames, double grey = 0.5)
{
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> c(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(grey, grey, grey, 1.0, frames, 1, 25));
    ASSERT_TRUE(c);
    ASSERT_EQ(s.SetPlayListEntryVisual(c.get(), 0, n, true, nullptr), 0u);
}

inline void addTitle(Storyboard& s, unsigned track, unsigned start, unsigned frames, const std::string& text = "Title")
{
    QBMediaPlayerStringAttribute style("/Library/Fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 36);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> t(QBMediaPlayerPlayListEntryVisualTitle::Create(text, &style));
    ASSERT_TRUE(t);
    t->OverrideOriginalNumFrames(frames);
    ASSERT_EQ(s.SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), track, start, true, true, true, true, nullptr), 0u);
}

}  // namespace timeline_test
