// Builds the compressed template the program ships: a full-HD storyboard of three coloured cuts
// for the user's own clips to replace, written by the document's own template writer, with a
// drawn thumbnail, zipped as "<name>_V<n>.zvtz".
// Usage: MakeStarterTemplate <output.zvtz>

#include "app/document/export/EditTemplatePackage.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <zip.h>

#include <cstdio>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<qb::Data> thumbnail() {
  QImage image(320, 180, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 320, 180);
  gradient.setColorAt(0, QColor(24, 60, 110));
  gradient.setColorAt(1, QColor(230, 140, 40));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 80)) return std::nullopt;
  return qb::Data(jpeg.begin(), jpeg.end());
}

// 29.97 frames a second, as the cameras shoot.
constexpr unsigned kRate = 1001, kScale = 30000;
// Each cut lasts four seconds.
constexpr unsigned kCutFrames = 120;
constexpr std::array<std::array<double, 3>, 3> kCutColours = {{{0.09, 0.24, 0.43}, {0.18, 0.45, 0.55}, {0.9, 0.55, 0.16}}};

// The storyboard of the template: one solid colour per cut, each with its silence, so that the
// template needs no media of its own; the writer marks them as the cuts to replace.
std::unique_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard() {
  auto board = QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(
      qb::document::kTemplateMinWidth, qb::document::kTemplateMinHeight, kRate, kScale,
      qb::document::kTemplateAudioRate, 1.0);
  if (!board) return nullptr;
  for (unsigned i = 0; i < kCutColours.size(); ++i) {
    const auto& c = kCutColours[i];
    auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(kCutFrames, kRate, kScale, c[0],
                                                                                     c[1], c[2], 1);
    if (!solid || board->setPlayListEntryVisualWithSilence(solid.get(), i) != 0) return nullptr;
  }
  return board;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Zips `package` under its own name at the archive's top, files in name order.
bool zipPackage(const fs::path& package, const fs::path& archive) {
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  std::vector<fs::path> entries;
  for (const auto& e : fs::recursive_directory_iterator(package)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  const fs::path base = package.parent_path();
  bool ok = zip_dir_add(z, package.filename().c_str(), ZIP_FL_ENC_UTF_8) >= 0;
  std::vector<std::string> contents;
  contents.reserve(entries.size());
  for (const fs::path& p : entries) {
    if (!ok) break;
    const std::string name = fs::relative(p, base).generic_string();
    if (fs::is_directory(p)) {
      ok = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
      continue;
    }
    contents.push_back(readFile(p));
    zip_source_t* src = zip_source_buffer(z, contents.back().data(), contents.back().size(), 0);
    ok = src && zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) >= 0;
  }
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.zvtz>\n", argv[0]);
    return 2;
  }
  const fs::path output = argv[1];
  const std::string archiveName = output.filename().string();
  const fs::path work = output.parent_path() / (archiveName + ".work");
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  // The package is the archive's name less its last letter.
  const fs::path package = work / archiveName.substr(0, archiveName.size() - 1);

  auto board = storyboard();
  qb::document::EditTemplateContents contents;
  contents.description = {{"TemplateName", "Starter"},
                          {"TemplateDescription", "Three cuts of four seconds: drop your own clips on them."},
                          {"NumberOfClips", std::to_string(kCutColours.size())},
                          {"TemplateGUID", "5d1f0c52-6f7e-4b8a-9a51-2c0e7f3b6a10"}};
  contents.thumbnailJpeg = thumbnail();
  std::string error;
  if (!board || !qb::document::EditTemplatePackage::write(package, board.get(), std::move(contents), error)) {
    std::fprintf(stderr, "cannot write the template: %s\n", error.c_str());
    return 1;
  }
  const fs::path partial = output.string() + ".part";
  if (!zipPackage(package, partial)) {
    std::fprintf(stderr, "cannot zip the template\n");
    return 1;
  }
  fs::rename(partial, output);
  fs::remove_all(work, ec);
  return 0;
}
