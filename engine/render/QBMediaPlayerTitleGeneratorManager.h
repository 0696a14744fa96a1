#pragma once
// Turns title nodes into title images: the text drawn with a text renderer made from the
// title's string attribute, at the frame's decode resolution, one per eye (the eye offset moves
// the text left for the first image and right for the second). A title the compositor lays by
// its alpha is drawn over its text box alone, placed on the frame by the image's frame offset:
// every other pixel of a frame-sized title would be clear and leave the frame as it was. Any
// other title is frame-sized. Titles of the current playlist can be prerendered once at full,
// half and quarter resolution; each frame's image is then cut, frame-sized, out of the
// prerendered one.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRenderStages.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerImage;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;
class QBMediaPlayerTextRenderer;

class QBMediaPlayerTitleGeneratorManager
    : public QBMediaPlayerRequestStage<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties> {
public:
    using Request = QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties;
    explicit QBMediaPlayerTitleGeneratorManager(QBMediaPlayerRendererVisual* renderer);
    ~QBMediaPlayerTitleGeneratorManager() override;
    bool IsValid() override { return renderer_ != nullptr && QBMediaPlayerAsyncManager::IsValid(); }

    // Fills the title nodes of the record; a node that fails keeps no images. 1 invalid, 2
    // null; otherwise the status of the last title processed.
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info);
    // Prerenders the playlist's titles (up to the maximum; cached titles are never redrawn).
    unsigned PrepareTitles();
    unsigned ClearTitle(const std::string& titleGUID);
    unsigned ClearTitles();
    unsigned SetMaxPrerenderedTitles(unsigned count);
    unsigned GetMaxPrerenderedTitles(unsigned* count);
    unsigned NumPrerenderedTitles();

    // One title image at resolution code r (1 to 4) for text placed at (x, y) full-resolution
    // pixels, shifted by `eye` pixels: from the cache when `titleGUID` is cached at that code,
    // else drawn fresh with `text` (the renderer is made on first need); with `textBoxOnly` a
    // fresh drawing holds only the text's box, at its frame offset. Positions are taken on
    // whole pixels, so a fractional position draws like its truncation.
    unsigned MakeTitleImage(const std::string& text, const QBMediaPlayerStringAttribute& attribute,
                            const std::string& titleGUID, double x, double y, double eye, unsigned frameWidth,
                            unsigned frameHeight, QBMediaPlayerEnums::Resolution r, QBMediaPlayerEnums::ColorSpace cs,
                            QBMediaPlayerEnums::BitDepth bd, std::unique_ptr<QBMediaPlayerTextRenderer>* textRenderer,
                            bool textBoxOnly, QBMediaPlayerImage* out);
    // Whether a title's image may hold its text box alone: the compositor lays it unscaled, in
    // 8-bit BGRA, by its alpha, so that its clear pixels change nothing.
    static bool TextBoxOnly(bool implicitAlpha, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                            double scaleX, double scaleY);

protected:
    unsigned Generate(Request& request, std::vector<QBMediaPlayerImage*>* images) override;

private:
    unsigned CutFromCache(const std::string& titleGUID, int x, int y, int e, unsigned w, unsigned h,
                          QBMediaPlayerEnums::Resolution r, QBMediaPlayerImage* out);
    // The text's box of a w x h frame at resolution r, with the pen at full-resolution pixels.
    unsigned DrawTextBox(const std::string& text, int penX, int penY, unsigned w, unsigned h,
                         QBMediaPlayerEnums::Resolution r, QBMediaPlayerEnums::ColorSpace cs,
                         QBMediaPlayerEnums::BitDepth bd, unsigned ac, QBMediaPlayerTextRenderer* textRenderer,
                         QBMediaPlayerImage* out);
    void GiveBack(QBMediaPlayerImageSet* set);
    // The text renderer kept for `attribute` (empty until MakeTitleImage makes it); under textMutex_.
    std::unique_ptr<QBMediaPlayerTextRenderer>* TextRendererFor(const QBMediaPlayerStringAttribute& attribute);

    std::mutex generationMutex_;
    std::mutex cacheMutex_;
    std::map<std::string, std::unique_ptr<QBMediaPlayerImageSet>> cache_;
    std::mutex scratchMutex_;
    QBMediaPlayerImage* scratch_ = nullptr;  // full-size drawing for lower resolutions
    unsigned maxPrerendered_ = 20;
    // A title stands on many frames in a row: its font stays open from one to the next instead
    // of being opened again for each.
    std::mutex textMutex_;
    std::unique_ptr<QBMediaPlayerTextRenderer> text_;
    QBMediaPlayerStringAttribute textAttribute_;
};
