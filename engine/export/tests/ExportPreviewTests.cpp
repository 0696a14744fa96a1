// What the export's preview draws: each visualizer the images its requirements ask for.
#include "engine/export/tests/ExportFixture.h"

using namespace exporttest;

namespace {

// Keeps what a preview visualizer was asked to draw.
class PreviewVisualizer : public QBMediaPlayerVisualizer {
public:
    // The mask is handed back unchanged by GetDecodeRequirements, so each test case decides by it
    // alone which images the target should pick.
    explicit PreviewVisualizer(std::uint32_t wants) : wants_(wants) {}
    // Keeps the two pointers in call order and reports success. The images are neither copied nor
    // owned, so they must outlive the comparison with the expected list.
    unsigned Draw(QBMediaPlayerImage* left, QBMediaPlayerImage* right) override
    {
        drawn.emplace_back(left, right);
        return 0;
    }
    unsigned Flush() override { return 0; }
    unsigned Clear() override { return 0; }
    // Like the other stubs, it reports success and leaves its out parameters unwritten; the test
    // depends on nothing but Draw and the requirements.
    unsigned WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override
    {
        return 0;
    }
    unsigned GetWindowSize(unsigned*, unsigned*) override { return 0; }
    unsigned GetImageVisualizationDimensions(unsigned, unsigned, unsigned*, unsigned*) override { return 0; }
    std::uint32_t GetDecodeRequirements() override { return wants_; }
    bool ExplicitFlushRequired() override { return false; }
    unsigned CallerWantsExplicitFlushWorkflow(bool) override { return 0; }
    unsigned SwapEyes(bool) override { return 0; }
    unsigned SetLetterboxSuggestion(bool) override { return 0; }
    unsigned ShowWindow() override { return 0; }
    unsigned HideWindow() override { return 0; }
    unsigned MaximizeWindow() override { return 0; }
    unsigned MinimizeWindow() override { return 0; }
    unsigned PrepareForThreadedDrawing() override { return 0; }
    unsigned ReleaseFromThreadedDrawing() override { return 0; }

    // One pair for each Draw call, so an unwanted extra call shows as well as a wrong image.
    std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>> drawn;

private:
    std::uint32_t wants_;
};

}  // namespace

TEST(ExportPreview, EachVisualizerIsDrawnTheImagesItsRequirementsAskFor)
{
    // The images stay blank because the test compares addresses, not pixels.
    QBMediaPlayerImage left, right, sideBySide, principal;
    QBMediaPlayerImageSet stereo;
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &right), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypes(64), &sideBySide), 0u);
    ASSERT_EQ(stereo.InsertImage(QBMediaPlayerEnums::ImageTypes(128), &principal), 0u);
    // Making type 128 the primary one is what lets a request of 1 find `principal` in the stereo
    // set; the mono set names no primary and gives its left image.
    stereo.SetPrimaryImageType(QBMediaPlayerEnums::ImageTypes(128));
    QBMediaPlayerImageSet mono;  // a left image only
    ASSERT_EQ(mono.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left), 0u);
    QBMediaPlayerImageSet empty;

    using Drawn = std::vector<std::pair<QBMediaPlayerImage*, QBMediaPlayerImage*>>;
    struct Case {
        std::uint32_t wants;
        Drawn onStereo, onMono, onEmpty;
    };
    // Each row holds the requirements, then the draws expected from the stereo, mono and empty
    // sets. An empty list means Draw must not be called at all.
    const std::vector<Case> cases = {
        {2, {{&left, &right}}, {{&left, &left}}, {}},                 // pair; right falls back to left
        {1, {{&principal, nullptr}}, {{&left, nullptr}}, {}},         // principal, else left
        {64, {{&sideBySide, nullptr}}, {{&left, nullptr}}, {}},       // display type, else left
        {64 | 0x100000, {{&sideBySide, nullptr}}, {{&left, nullptr}}, {}},  // eye swap is no type
        {0x100000, {}, {}, {}},                                       // nothing it can show
        {0, {}, {}, {}},
    };
    auto target = qbhdTarget("preview.mov");
    for (const Case& c : cases) {
        for (auto [set, expected] : {std::pair{&stereo, &c.onStereo}, std::pair{&mono, &c.onMono},
                                     std::pair{&empty, &c.onEmpty}}) {
            // A new visualizer for each set starts with an empty record, so draws from one case
            // cannot count towards the next.
            PreviewVisualizer v(c.wants);
            const std::vector<QBMediaPlayerVisualizer*> views{&v};
            ASSERT_EQ(target->SetMediaPlayerVisualizerSet(&views), 0u);
            // Success is expected even where nothing is drawn: a set without a fitting image is no
            // error, unlike the null set below, which returns 2.
            EXPECT_EQ(target->DrawToViews(set), 0u);
            EXPECT_EQ(v.drawn, *expected) << "requirements " << c.wants;
        }
    }
    EXPECT_EQ(target->DrawToViews(nullptr), 2u);
    ASSERT_EQ(target->SetMediaPlayerVisualizerSet(nullptr), 0u);
    EXPECT_EQ(target->DrawToViews(&stereo), 0u) << "no visualizer, nothing to draw";
}

TEST(ExportPreview, ExplicitCodecSettingsTranslateToTheImageTypeTheyShow)
{
    using W = QBMediaPlayerExporterEncoderFileWriter;
    // Every single setting bit from 0x20000 to 0x20000000 shows the image type 13 bits lower.
    for (std::uint32_t bit = 0x20000, type = 16; bit <= 0x20000000; bit <<= 1, type <<= 1) {
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit)), type) << std::hex << bit;
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit | 0x40000000)), type | 0x100000);
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(int(bit | 0xFFFF)), type) << "low bits ignored";
    }
    struct Case {
        int setting;
        std::uint32_t type;
    };
    // Settings that name no single type fall back to 8: none at all, a bit outside the mapped
    // range, or two at once, as 0x60000 is 0x20000 with 0x40000. The 0x40000000 flag still adds
    // 0x100000 to the fallback.
    for (const Case c : {Case{0, 8}, Case{0x10000, 8}, Case{0x60000, 8}, Case{0x40000000, 8 | 0x100000},
                         Case{int(0x80000000u), 8}, Case{0x30000000, 8}}) {
        EXPECT_EQ(W::TranslateOpenGLPlayerExplicitCodecSettings(c.setting), c.type) << std::hex << c.setting;
    }
}
