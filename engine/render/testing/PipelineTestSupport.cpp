/*
 * Builds known images and files for the pipeline tests and reads results back as plain byte
 * vectors, so that a test can compare them directly or hand them to ffmpeg through the shell.
 */
#include "engine/render/testing/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pipelinetest {

void makeBGRA(QBMediaPlayerImage* image, unsigned w, unsigned h, const Bytes& pixels)
{
    ASSERT_EQ(image->Alloc(w, h, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
    // Comes before the early return, so an image made without pixels still has defined contents.
    image->FillWithBlack();
    if (pixels.empty()) return;
    ASSERT_EQ(pixels.size(), std::size_t(w) * h * 4);
    void* p = nullptr;
    image->GetPixelsPtr(&p, nullptr);
    std::memcpy(p, pixels.data(), pixels.size());
}

Bytes pixelsOf(QBMediaPlayerImage* image)
{
    unsigned w = 0, h = 0, pitch = 0;
    image->GetWidth(&w);
    image->GetHeight(&h);
    image->GetPitch(&pitch);
    void* p = nullptr;
    image->GetPixelsPtr(&p, nullptr);
    auto* b = static_cast<const std::uint8_t*>(p);
    // Counts by pitch, not width, so any padding at the row ends is included.
    return Bytes(b, b + std::size_t(pitch) * h);
}

Bytes randomBytes(std::size_t n, std::mt19937* rng)
{
    Bytes b(n);
    // Takes one draw per byte, so an equally seeded generator repeats the same bytes.
    for (auto& v : b) v = std::uint8_t((*rng)() & 0xFF);
    return b;
}

ScratchDir::ScratchDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "qbrenderXXXXXX").string();
    // mkdtemp replaces the six X's in place, so tmpl then holds the real folder name.
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "no scratch folder";
    path_ = tmpl;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& p, const Bytes& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

bool ffmpeg(const std::vector<std::string>& args)
{
    // With -y, ffmpeg overwrites an existing output instead of asking.
    std::string command = "ffmpeg -nostdin -v error -y";
    for (const auto& a : args) {
        command += " '";
        command += a;
        command += "'";
    }
    return std::system(command.c_str()) == 0;
}

}  // namespace pipelinetest
