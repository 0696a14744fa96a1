// Icons asked of the application by file name, and the two text renderers with their fonts.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"

#include <cstdio>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {
// Our icons are PNG files; the stems are those the control has always asked for.
constexpr const char* kIconExtension = ".png";

// Asks for one image by name and loads it into `image`; 5 for anything the application reports
// as an error or answers inconsistently.
unsigned LoadNamed(const std::string& name, QBMediaPlayerImage* image, unsigned wantW, unsigned wantH, bool sized)
{
    unsigned w = 0, h = 0, numAC = 0, size = 0;
    int cs = 0, bd = 0, error = 0;
    // Both the return value and the separate error output have to be clear, since either can
    // report a failure.
    if (QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties(name, &w, &h, &cs, &bd, &numAC, &size, &error) ||
        error)
        return 5;
    // One matching side is enough for the sized picture.
    if (sized && !(wantW == 0 || w == wantW || wantH == 0 || h == wantH)) return 4;
    // The image is allocated to the geometry and format just reported, so the pixel buffer must
    // exist before the application is asked to fill it.
    if (image->Alloc(w, h, QBMediaPlayerEnums::ColorSpace(cs), QBMediaPlayerEnums::BitDepth(bd), numAC)) return 5;
    void* pixels = nullptr;
    unsigned long long allocated = 0;
    if (image->GetPixelsPtr(&pixels, &allocated) || !pixels) return 5;
    // The application fills as many bytes as we say we have, and its own count must agree.
    if (allocated != size) return 5;
    if (QBMediaPlayerUILayerEnabledImageAccess::LoadImagePixelData(name, pixels, w, h, cs, bd, numAC,
                                                                   unsigned(allocated), &error) ||
        error)
        return 5;
    // Whatever format the file had, callers receive 8-bit BGRA, and a failed conversion passes its
    // own status on instead of 5.
    return image->Convert(QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8);
}
}  // namespace

// Tries the picture made for the exact size first, then the general one. For path "res/a" at 32 by
// 16 it asks for "res/a_32x16.png" and, if that gives 4 or 5, for "res/a_MipMap.png". If either
// side is 0 the first name has no suffix, "res/a.png".
unsigned Self::LoadIconTexture(QBMediaPlayerOpenGLTexture* texture, const std::string& path, unsigned width,
                               unsigned height)
{
    if (!texture) return 2;
    QBMediaPlayerImage image;
    std::string sized = path;
    if (width && height) {
        // Two 32-bit numbers take at most 10 digits each, so with the underscore, the x and the
        // terminator 23 bytes are enough.
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%ux%u", width, height);
        sized += suffix;
    }
    sized += kIconExtension;
    const unsigned s = LoadNamed(sized, &image, width, height, true);
    if (s == 0) return texture->LoadImage(&image, false);
    // Only a size mismatch (4) or an unusable image (5) leads to the fallback; another status,
    // such as one from the conversion, goes straight back to the caller.
    if (s != 4 && s != 5) return s;
    QBMediaPlayerImage mip;
    if (const unsigned m = LoadNamed(path + "_MipMap" + kIconExtension, &mip, 0, 0, false)) return m;
    return texture->LoadImage(&mip, true);
}

// Loads every icon in the table for one pixel density and stops at the first that fails. The
// failure also clears valid_, so a later call returns 1 at the first check without trying an icon.
unsigned Self::LoadIconTextures(ScreenPixelDensity density, bool lock)
{
    if (!valid_) return 1;
    // The density is used as an index into pairs of sizes, so only 0 and 1 may pass.
    if (unsigned(density) > 1) return 2;
    // Pass lock as false when this thread already holds interactionMutex_, because a std::mutex
    // cannot be locked twice by the same thread.
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock);
    if (lock) li.lock();
    const unsigned d = unsigned(density);
    struct Icon {
        QBMediaPlayerOpenGLTexture* texture;
        const char* name;
        const IconSizePair& size;
    };
    // The table borrows the textures from the members that own them. A member without a texture
    // puts a null here, which LoadIconTexture answers with 2, and that counts as a failed load.
    const Icon icons[] = {
        {trackVideoHeaderIconTexture_.get(), trackVideoHeaderIconFilename, trackVideoHeaderIconSize},
        {trackTitleHeaderIconTexture_.get(), trackTitleHeaderIconFilename, trackTitleHeaderIconSize},
        {trackAudioHeaderIconTexture_.get(), trackAudioHeaderIconFilename, trackAudioHeaderIconSize},
        {entryVisualVideoAudioIconOnTexture_.get(), entryVisualVideoAudioIconOnFilename,
         entryVisualVideoAudioIconOnIconSize},
        {entryVisualVideoAudioIconOffTexture_.get(), entryVisualVideoAudioIconOffFilename,
         entryVisualVideoAudioIconOffIconSize},
        {entryVisualVideoAudioIconDisabledTexture_.get(), entryVisualVideoAudioIconDisabledFilename,
         entryVisualVideoAudioIconDisabledIconSize},
        {entryAudibleStandaloneAudioIconTexture_.get(), entryAudibleStandaloneAudioIconFilename,
         entryAudibleStandaloneAudioIconSize},
        {entryVisualTitleIconTexture_.get(), entryVisualTitleIconFilename, entryVisualTitleIconSize},
        {templateRestrictionReplacementRequiredIconTexture_.get(), templateRestrictionReplacementRequiredIconFileName,
         templateRestrictionReplacementRequiredIconSize},
        {templateRestrictionReplacementInvalidIconTexture_.get(), templateRestrictionReplacementInvalidIconFileName,
         templateRestrictionReplacementInvalidIconSize},
    };
    for (const Icon& icon : icons) {
        if (const unsigned s = LoadIconTexture(icon.texture, applicationResourcePath_ + icon.name,
                                               icon.size[d].width, icon.size[d].height)) {
            valid_ = false;
            return s;
        }
    }
    return 0;
}

unsigned Self::PrepareTextRenderers(ScreenPixelDensity density, bool lock)
{
    if (unsigned(density) > 1) return 2;
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock);
    if (lock) li.lock();
    const unsigned d = unsigned(density);
    // The text is made a little smaller than its row: a row of 20 pixels at density 0 gives 18,
    // and a row of 40 at density 1 gives 36.
    const float pixelHeight = float(metrics_.secondaryEntryHeight[d]) - (d ? 4.0f : 2.0f);
    // Setting an attribute always succeeds; whether its font can be used shows when measuring.
    const std::string paths[] = {applicationResourcePath_ + font, std::string(systemFontPath) + font,
                                 std::string(systemFontPath) + fallbackFont};
    struct Renderer {
        QBMediaPlayerTextRenderer& renderer;
        const RGB& color;
    };
    // Each renderer chooses its font separately, so both run through the whole list of paths from
    // the start.
    for (const Renderer& r : {Renderer{textRendererLight_, colors_.textColorLight},
                              Renderer{textRendererDark_, colors_.textColorDark}}) {
        // Starting at 5 gives the caller an error even when no path resolves to a file and nothing
        // below assigns a status.
        unsigned last = 5;
        for (const std::string& path : paths) {
            const std::string file = QBMediaPlayerFontFiles::Resolve(path);
            if (file.empty()) continue;
            QBMediaPlayerStringAttribute attribute;
            QBMediaPlayerStringColor color;
            color.red = r.color[0];
            color.green = r.color[1];
            color.blue = r.color[2];
            color.alpha = 1.0f;
            // A failed step moves on to the next path and leaves its status in last, so when all
            // paths fail the caller gets the most recent failure.
            if ((last = attribute.Init(file, color, pixelHeight))) continue;
            if ((last = r.renderer.SetStringAttribute(attribute))) continue;
            // Measuring a short sample is the real test of the font; only a 0 here ends the
            // search, and it leaves last at 0 for the check after the loop.
            unsigned w = 0;
            if ((last = r.renderer.ComputeBoundingBox("FX", &w, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr)) == 0)
                break;
        }
        if (last) {
            valid_ = false;
            return last;
        }
    }
    return 0;
}
