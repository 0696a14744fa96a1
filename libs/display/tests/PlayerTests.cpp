/*
 * Drives OpenGL windows and players through an EGL backend, drawing small pictures and comparing
 * the pixels that come back. A typical case places a window with make, draws a Picture and reads
 * it with readBack, where index 0 is the bottom left pixel, so expected rows are worked out from
 * the bottom. The Players fixture sets up a 1920 × 1080 display and skips when EGL is not
 * available. The screens, the alert hook and the eye-swap flag outlive a single test, so TearDown
 * puts them back. Before a context moves to another thread, the first thread deletes its own.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "libs/display/OpenGLPlayerPassiveInterlaced3D.h"
#include "libs/display/OpenGLPlayerStandard2D.h"
#include "platform/gl/EGLBackend.h"

namespace qb::display {
namespace {

using qb::platform::EGLBackend;
using qb::platform::GLRect;
using RGBA = std::array<std::uint8_t, 4>;

// Alpha is 0 too, so a match also demands that the clear left no alpha behind.
constexpr RGBA kBlack{0, 0, 0, 0};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr double kMainHeight = 1080;

// A colour-space-6 picture: B, G, R, A bytes per pixel.
struct Picture {
  // The image is given the address of this storage, and pixels set after construction must show in
  // a later draw, so the vector must not be resized once the constructor has run.
  std::vector<std::uint8_t> bytes;
  Image image;
  Picture(int width, int height, RGBA colour, bool inverted = true)
      : bytes(std::size_t(width) * height * 4) {
    for (std::size_t i = 0; i < bytes.size(); i += 4) setPixel(i / 4, colour);
    image.setThin(bytes.data(), width, height, static_cast<ColorSpace>(6), static_cast<BitDepth>(8), 1);
    image.setInverted(inverted);
  }
  // Takes a pixel number, not a byte offset, and swaps red and blue into memory order: kRed is
  // stored as 0, 0, 255, 255.
  void setPixel(std::size_t p, RGBA c) {
    bytes[p * 4] = c[2], bytes[p * 4 + 1] = c[1], bytes[p * 4 + 2] = c[0], bytes[p * 4 + 3] = c[3];
  }
};

// The back buffer, bottom row first.
std::vector<RGBA> readBack(OpenGLPlayer& player) {
  // The window's context must be current before the read and is handed back afterwards. Pixels are
  // four bytes each, so rows have no padding under the default pack alignment of 4 and column x of
  // a row lies at row * w + x.
  int w = 0, h = 0;
  player.getWindowDimensions(&w, &h);
  std::vector<RGBA> pixels(std::size_t(w) * h);
  EXPECT_TRUE(player.window().setContext());
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  player.window().restoreOldContext();
  return pixels;
}

// A window of w × h whose top edge is `top` rows below the main display's top, at x.
struct Placement {
  // Bottom, left, top and right, in the order Create takes them, with heights counted upward from
  // the display's bottom edge.
  int a, b, c, d;
};
Placement at(int x, int top, int w, int h) {
  // Turns a distance from the top into one from the bottom: top 100 and height 32 give 1080 - 100
  // - 32 = 948, so the window spans 948 to 980.
  const int bottom = static_cast<int>(kMainHeight) - top - h;
  return {bottom, x, bottom + h, x + w};
}

// Hands on whatever Create returns, which may be null, so callers assert on the pointer before
// using it.
template <typename Player>
std::unique_ptr<Player> make(int x, int top, int w, int h) {
  OpenGLPlayerOSInitArgs_SpecificLocation args;
  const Placement p = at(x, top, w, h);
  return Player::Create(&args, p.a, p.b, p.c, p.d);
}

// Gives each test one main display and an empty alert list. The backend is a single shared
// instance, so a test that adds a second screen would change the placement of later windows if
// TearDown did not restore the first.
class Players : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    EGLBackend::instance().setScreens({GLRect{0, 0, 1920, kMainHeight}});
    alerts.clear();
    // Alerts are recorded here instead of being shown, and returning true lets the drawing code
    // carry on.
    qb::platform::setAlertHook([this](const std::string& m, const std::string& t) {
      alerts.push_back(t + "|" + m);
      return true;
    });
  }
  void TearDown() override {
    // The hook holds this fixture's address, so it has to be removed before the fixture is
    // destroyed.
    qb::platform::setAlertHook(nullptr);
    EGLBackend::instance().setScreens({GLRect{0, 0, 1920, kMainHeight}});
    // A static flag shared by the interlaced players; left on, it would exchange the eyes in later
    // tests that use a second display.
    OpenGLPlayerPassiveInterlaced3D::swapEyesOfPlayersOnSecondaryMonitor = false;
  }
  // One entry per alert: the hook's second argument, a bar, then its first, so a search for text
  // ending in a bar matches the second argument.
  std::vector<std::string> alerts;
};

TEST(GLVersion, AcceptsMesaStringsAndRefusesOld) {
  using qb::platform::glVersionAtLeast;
  EXPECT_FALSE(glVersionAtLeast("1.1 Mesa 22.3.6", 1, 2));
  EXPECT_FALSE(glVersionAtLeast("1.0", 1, 2));
  EXPECT_FALSE(glVersionAtLeast(nullptr, 1, 2));
  EXPECT_FALSE(glVersionAtLeast("OpenGL", 1, 2));
  for (const char* v : {"1.2", "1.5 Mesa", "2.1 Mesa 22.3.6", "4.5 (Compatibility Profile) Mesa 22.3.6", "10.0"})
    EXPECT_TRUE(glVersionAtLeast(v, 1, 2)) << v;
}

TEST_F(Players, WindowGeometryAndContextHandling) {
  OpenGLPlayerOSInitArgs_SpecificLocation args;
  auto record = makeProtectedOSInitArgs(false);
  // Bottom 100, left 50, top 400 and right 690 make a window 690 - 50 = 640 wide and 400 - 100 =
  // 300 high.
  OpenGLWindow window(&args, record.get(), 100, 50, 400, 690);
  ASSERT_TRUE(window.isValid());
  int w = 0, h = 0;
  ASSERT_TRUE(window.getSize(&w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 300);
  OpenGLWindowRect r;
  ASSERT_TRUE(window.getWindowRect(&r));
  EXPECT_EQ(r.x, 50);
  EXPECT_EQ(r.y, kMainHeight - 100);  // distance from the display top to the bottom edge
  EXPECT_TRUE(window.getWindowRect(nullptr));
  EXPECT_TRUE(window.restoreOldContext());
  // The form with four numbers is refused, while the one taking a rectangle below moves and
  // resizes the window.
  EXPECT_FALSE(window.setWindowPos(1, 2, 3, 4));
  const OpenGLScreenRect moved{10, 20, 64, 32};
  EXPECT_TRUE(window.setWindowPos(&moved));
  ASSERT_TRUE(window.getSize(&w, &h));
  EXPECT_EQ(w, 64);
  // SetUp provides a single display, so there is no second one to report.
  EXPECT_FALSE(OpenGLWindow::getSecondaryMonitorRect(&r));
  // Without a context the window reports no rectangle and cannot be made current; createContext
  // brings it back into use on the same object.
  EXPECT_TRUE(window.deleteContext());
  EXPECT_FALSE(window.getWindowRect(&r));
  EXPECT_FALSE(window.setContext());
  EXPECT_TRUE(window.createContext());
  EXPECT_TRUE(window.setContext());
  EXPECT_TRUE(window.restoreOldContext());

  // Supplied view: exactly one of window and view.
  qb::platform::GLOffscreenView view{GLRect{0, 0, 32, 16}};
  OpenGLPlayerOSInitArgs_InSuppliedWindow both{&view, &view}, neither{};
  EXPECT_FALSE(OpenGLWindow(&both, record.get()).isValid());
  EXPECT_FALSE(OpenGLWindow(&neither, record.get()).isValid());
  OpenGLPlayerOSInitArgs_InSuppliedWindow onlyView{nullptr, &view};
  OpenGLWindow inView(&onlyView, record.get());
  ASSERT_TRUE(inView.isValid());
  // A window inside a supplied view can be neither moved nor shown from here.
  EXPECT_FALSE(inView.setWindowPos(&moved));
  EXPECT_FALSE(inView.showWindow());
  // The size is read from the view at each request, not kept from construction, so 32 becomes 48;
  // the view therefore has to outlive the window.
  view.rect.width = 48;
  ASSERT_TRUE(inView.getSize(&w, &h));
  EXPECT_EQ(w, 48);

  // Full screen: placement 0 refused, a second display needed for placement 2.
  OpenGLPlayerOSInitArgs_Prepackaged pre;
  EXPECT_EQ(OpenGLPlayerStandard2D::Create(&pre, kOpenGLWindowPlacementWindow), nullptr);
  EXPECT_EQ(OpenGLPlayerStandard2D::Create(&pre, kOpenGLWindowPlacementFullScreenSecond), nullptr);
  EGLBackend::instance().setScreens({GLRect{0, 0, 64, 48}, GLRect{64, 0, 32, 24}});
  auto full = OpenGLPlayerStandard2D::Create(&pre, kOpenGLWindowPlacementFullScreenSecond);
  ASSERT_NE(full, nullptr);
  ASSERT_TRUE(full->getWindowDimensions(&w, &h));
  // Width times 1000 plus height checks both in one comparison, 32024 for the second display's 32
  // × 24. The sum is unambiguous as long as heights stay below 1000.
  EXPECT_EQ(w * 1000 + h, 32 * 1000 + 24);
  const OpenGLScreenRect any{0, 0, 10, 10};
  // A full-screen window keeps its display and refuses to be moved.
  EXPECT_FALSE(full->setWindowPos(&any));
  unsigned int displays = 0;
  EXPECT_TRUE(OpenGLPlayer::getNumberOfDisplays(&displays));
  EXPECT_EQ(displays, 2u);
}

// A drawing thread makes and drops its context while the main thread asks for the window's
// size and place, as a player's resolution check does (ThreadSanitizer sees a race here).
TEST_F(Players, TheSizeIsAskedWhileAnotherThreadMakesTheContext) {
  OpenGLPlayerOSInitArgs_SpecificLocation args;
  auto record = makeProtectedOSInitArgs(false);
  OpenGLWindow window(&args, record.get(), 100, 50, 400, 690);
  ASSERT_TRUE(window.isValid());
  // The constructing thread gives up its context first, so that the drawer is the only one making
  // and dropping it while the loop runs.
  ASSERT_TRUE(window.deleteContext());
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::thread drawer([&] {
    while (!stop.load()) {
      window.createContext();
      window.deleteContext();
      ++cycles;
    }
  });
  // Until the drawer has been round a few times, with a bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The time bound stops a stuck drawer from hanging the loop; the cycle count checked after the
  // join then reports the failure.
  while (cycles.load() < 20 && std::chrono::steady_clock::now() < until) {
    int w = 0, h = 0;
    OpenGLWindowRect r;
    // The request may fall between deleteContext and createContext and fail, which is accepted,
    // but a size that is reported must be the full 640 × 300.
    if (window.getSize(&w, &h)) EXPECT_EQ(w * 1000 + h, 640 * 1000 + 300);
    window.getWindowRect(&r);
  }
  // The flag must be set before join, because the drawer loops until it sees it.
  stop = true;
  drawer.join();
  EXPECT_GE(cycles.load(), 20);
  EXPECT_TRUE(window.createContext());
  EXPECT_TRUE(window.getSize(nullptr, nullptr));
}

TEST_F(Players, CreationFactsAndCounters) {
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 64, 32);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->getPlayerType(), 1);
  EXPECT_FALSE(player->isQuadbuffered());  // not offered by the compatibility profile here
  unsigned int maximum = 0;
  EXPECT_TRUE(player->getMaxTextureSize(&maximum));
  EXPECT_GE(maximum, 1024u);
  // A zero factor is refused and must leave the old one in place, so the width factor still reads
  // 1.
  EXPECT_FALSE(player->setScaleFactors(0, 1));
  double wf = 0, hf = 0;
  player->getScaleFactors(&wf, &hf);
  EXPECT_EQ(wf, 1.0);
  for (int i = 0; i < 3; ++i) player->incrementFrameDelta();
  unsigned long delta = 9;
  // Reading the count also resets it: three increments give 3, and the next read gives 0. Starting
  // delta at 9 exposes a call that writes nothing.
  player->getFrameDelta(&delta);
  EXPECT_EQ(delta, 3u);
  player->getFrameDelta(&delta);
  EXPECT_EQ(delta, 0u);
  player->startTimer(0.1);
  // The signal may arrive before or after the wait begins, and the wait must succeed in both
  // orders.
  std::thread signaller([&] { player->signalTimer(); });
  EXPECT_TRUE(player->waitOnTimer());
  signaller.join();
  double nx = 0, ny = 0;
  // The point 32, 16 is the centre of the 64 × 32 window, so it has to map to the centre of the
  // image whatever bars surround the picture.
  ASSERT_TRUE(player->windowPointToNormalizedImagePoint(32, 16, 1920, 1080, 1.3, &nx, &ny));
  EXPECT_DOUBLE_EQ(nx, 0.5);
  EXPECT_DOUBLE_EQ(ny, 0.5);
  int vw = 0, vh = 0;
  ASSERT_TRUE(player->getImageVisualizationDimensions(1920, 1080, &vw, &vh));
  EXPECT_EQ(vw, 57);  // 1920 × 32/1080 + 0.5
  EXPECT_EQ(vh, 32);
}

TEST_F(Players, LetterboxedAndFilledDraws) {
  OpenGLPlayerOSInitArgs_SpecificLocation args;
  const Placement p = at(0, 0, 96, 96);
  // The setting accepted below, 0x40010000, has two bits set; 0x40000000 on its own is refused,
  // and so is 0x80010000, which becomes negative as an int.
  for (int bad : {0x30000, 0x8000, 0x40000000, int(0x80010000u), 0})
    EXPECT_EQ(OpenGLPlayerStandard2DExplicitCodecSetting::Create(&args, p.a, p.b, p.c, p.d, bad), nullptr) << bad;
  auto explicitPlayer =
      OpenGLPlayerStandard2DExplicitCodecSetting::Create(&args, p.a, p.b, p.c, p.d, 0x40010000);
  ASSERT_NE(explicitPlayer, nullptr);
  EXPECT_EQ(explicitPlayer->getExplicitCodecSettings(), 0x40010000);
  EXPECT_EQ(explicitPlayer->getPlayerType(), 2);

  Picture wide(192, 108, kRed);
  ASSERT_TRUE(explicitPlayer->draw(&wide.image, nullptr));
  std::vector<RGBA> px = readBack(*explicitPlayer);
  // 96 × 54 centred: rows 21..74 from the bottom.
  for (int row : {0, 20, 75, 95}) EXPECT_EQ(px[row * 96 + 48], kBlack) << row;
  for (int row : {21, 48, 74}) EXPECT_EQ(px[row * 96 + 48], kRed) << row;
  int vw = 0, vh = 0;
  explicitPlayer->getImageVisualizationDimensions(192, 108, &vw, &vh);
  EXPECT_EQ(vw * 1000 + vh, 96 * 1000 + 54);

  // With letterboxing off the picture is stretched over the whole window, so the bars vanish and
  // the reported size becomes the window's 96 × 96 in place of 96 × 54.
  explicitPlayer->setLetterbox(false);
  ASSERT_TRUE(explicitPlayer->draw(&wide.image, nullptr));
  px = readBack(*explicitPlayer);
  for (int row : {0, 48, 95}) EXPECT_EQ(px[row * 96 + 3], kRed) << row;
  explicitPlayer->getImageVisualizationDimensions(192, 108, &vw, &vh);
  EXPECT_EQ(vw * 1000 + vh, 96 * 1000 + 96);

  // Width factor 2 on 72 × 48 letterboxed into 144 × 48 fills it exactly.
  auto stretched = make<OpenGLPlayerStandard2D>(0, 0, 144, 48);
  ASSERT_NE(stretched, nullptr);
  ASSERT_TRUE(stretched->setScaleFactors(2.0, 1.0));
  Picture narrow(72, 48, kBlue);
  ASSERT_TRUE(stretched->draw(&narrow.image, nullptr));
  px = readBack(*stretched);
  // Edge pixels of a magnified picture blend with the clamped border, so look inside.
  for (int i : {1 * 144 + 1, 1 * 144 + 142, 46 * 144 + 1, 46 * 144 + 142}) EXPECT_EQ(px[i], kBlue) << i;
  // The corner may be a blend, so it only has to differ from the cleared colour, which shows that
  // the picture reaches the edge.
  EXPECT_NE(px[0], kBlack);
}

TEST_F(Players, PicturesArriveExactlyInBothRowOrders) {
  // The window has the size of the picture, so no scaling blurs the pixels and they can be
  // compared exactly.
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 16, 8);
  ASSERT_NE(player, nullptr);
  for (bool inverted : {true, false}) {
    Picture picture(16, 8, kBlack, inverted);
    // p stays below 128, so the red byte alone tells every pixel apart and a shifted or flipped
    // row cannot match by chance. Green and blue then catch exchanged channels.
    for (int p = 0; p < 16 * 8; ++p)
      picture.setPixel(p, RGBA{std::uint8_t(p), std::uint8_t(255 - p), std::uint8_t(p * 7), 255});
    ASSERT_TRUE(player->draw(&picture.image, nullptr));
    const std::vector<RGBA> px = readBack(*player);
    for (int row = 0; row < 8; ++row)
      for (int x = 0; x < 16; ++x) {
        // An inverted picture has its first row at the bottom.
        const int memoryRow = inverted ? row : 7 - row;
        // For a picture that is not inverted, read-back row 0 is memory row 7, so its first pixel
        // is number 112.
        const int p = memoryRow * 16 + x;
        ASSERT_EQ(px[row * 16 + x], (RGBA{std::uint8_t(p), std::uint8_t(255 - p), std::uint8_t(p * 7), 255}))
            << inverted << " " << row << "," << x;
      }
  }
}

TEST_F(Players, DeepFormatsAndRefusals) {
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 4, 2);
  ASSERT_NE(player, nullptr);
  for (int depth : {12, 16}) {
    // Half of full scale in each depth's own range: 0x800 of 12 bits, 0x8000 of 16.
    const std::uint16_t half = depth == 12 ? 0x800 : 0x8000;
    std::vector<std::uint16_t> words(4 * 2 * 4, half);
    Image image;
    image.setThin(words.data(), 4, 2, static_cast<ColorSpace>(6), static_cast<BitDepth>(depth), 1);
    ASSERT_TRUE(player->draw(&image, nullptr)) << depth;
    const RGBA px = readBack(*player)[0];
    // Half scale is 0x800 / 4095 or 0x8000 / 65535 of 255, about 127.5 both times. Twelve-bit
    // words taken as 16-bit ones would come out near 8.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(px[c], 128, 1) << depth << " channel " << c;
  }
  std::vector<std::uint16_t> words(4 * 2 * 4, 0x200);
  Image tenBit;
  // Ten bits are refused even in the colour space that worked for 12 and 16, as are another colour
  // space and a missing left picture below.
  tenBit.setThin(words.data(), 4, 2, static_cast<ColorSpace>(6), static_cast<BitDepth>(10), 1);
  EXPECT_FALSE(player->draw(&tenBit, nullptr));
  std::vector<std::uint8_t> grey(4 * 2 * 3);
  Image otherSpace;
  otherSpace.setThin(grey.data(), 4, 2, static_cast<ColorSpace>(2), static_cast<BitDepth>(8), 0);
  EXPECT_FALSE(player->draw(&otherSpace, nullptr));
  EXPECT_FALSE(player->draw(nullptr, nullptr));

  // Disabled: cleared once, then every draw refused.
  Picture red(4, 2, kRed);
  player->enable(false);
  EXPECT_FALSE(player->draw(&red.image, nullptr));
  EXPECT_FALSE(player->clear());
  player->enable(true);
  EXPECT_TRUE(player->draw(&red.image, nullptr));
  // Without presenting during draw the picture still sits in the back buffer.
  player->swapBuffersAutomaticallyDuringDraw(false);
  EXPECT_TRUE(player->draw(&red.image, nullptr));
  EXPECT_EQ(readBack(*player)[0], kRed);
  // With automatic presenting off, the caller has to present the picture itself.
  EXPECT_TRUE(player->swapBuffers());
}

TEST_F(Players, OversizedTextureWarnsOnceAndStillDraws) {
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 8, 8);
  ASSERT_NE(player, nullptr);
  unsigned int maximum = 0;
  player->getMaxTextureSize(&maximum);
  // One pixel over the limit in width and a single row high, which passes the limit with little
  // memory.
  Picture tooWide(static_cast<int>(maximum) + 1, 1, kRed);
  EXPECT_TRUE(player->draw(&tooWide.image, nullptr));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("OpenGL Player Error|"), std::string::npos);
  // The newline after the limit keeps a longer number that merely starts with the same digits from
  // matching. With a limit of 16384 the message must hold both 16384 and the 16385 asked for.
  EXPECT_NE(alerts[0].find(": " + std::to_string(maximum) + "\n"), std::string::npos);
  EXPECT_NE(alerts[0].find(": " + std::to_string(maximum + 1)), std::string::npos);
  // The warning is given once per player, so the second draw succeeds and adds no alert.
  EXPECT_TRUE(player->draw(&tooWide.image, nullptr));
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(Players, OverUnderHalves) {
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 16, 16);
  ASSERT_NE(player, nullptr);
  // 16 × 17: rows 0..7 red, 8..15 green, the odd last row blue (never shown).
  Picture frame(16, 17, kRed);
  // Integer halving gives 17 / 2 = 8 rows to each half, so row 16 belongs to neither and any blue
  // on screen would mean a wrong split.
  for (int p = 16 * 8; p < 16 * 16; ++p) frame.setPixel(p, kGreen);
  for (int p = 16 * 16; p < 16 * 17; ++p) frame.setPixel(p, kBlue);
  ASSERT_TRUE(player->drawOverUnder(&frame.image, kOverUnderFirstHalf));
  std::vector<RGBA> px = readBack(*player);
  EXPECT_EQ(px[8 * 16 + 8], kRed);
  ASSERT_TRUE(player->drawOverUnder(&frame.image, kOverUnderSecondHalf));
  px = readBack(*player);
  // The half is 16 × 8 shown with twice the height factor: it fills the window.
  for (int i : {1 * 16 + 1, 8 * 16 + 8, 14 * 16 + 14}) EXPECT_EQ(px[i], kGreen) << i;
  // A number that names neither half is refused.
  EXPECT_FALSE(player->drawOverUnder(&frame.image, static_cast<OpenGLPlayerOverUnderImageDrawType>(2)));
  EXPECT_FALSE(player->drawOverUnder(&frame.image));  // the one-argument form of the base
}

// Left eye red, right eye blue: which rows (or columns) of the display show which.
template <typename Player>
void expectInterleave(Player& player, bool columns, int x, int top, bool leftOnEven,
                      bool withRight = true) {
  // Both pictures have the window's size, so each read-back pixel comes from one eye without
  // blending.
  Picture left(32, 32, kRed), right(32, 32, kBlue);
  ASSERT_TRUE(player.draw(&left.image, withRight ? &right.image : nullptr));
  const std::vector<RGBA> px = readBack(player);
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col) {
      // Which eye shows depends on the row's place on the display, not in the window: with top
      // 100, read-back row 0 is display row 131, and with top 101 it is 132.
      const int screenRow = top + 31 - row;  // read-back rows count from the bottom
      const int screenCol = x + col;
      const bool even = (columns ? screenCol : screenRow) % 2 == 0;
      const bool leftHere = even == leftOnEven;
      // Without a right picture its lines must stay cleared, not be filled from the left eye.
      const RGBA expected = leftHere ? kRed : withRight ? kBlue : kBlack;
      ASSERT_EQ(px[row * 32 + col], expected) << "row " << row << " col " << col;
    }
}

TEST_F(Players, RowInterleaveFollowsTheDisplayRowsInBothEyeOrders) {
  for (int top : {100, 101}) {
    auto player = make<OpenGLPlayerPassiveInterlacedHorizontal3D>(0, top, 32, 32);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPlayerType(), 3);
    StipplePattern pattern;
    ASSERT_TRUE(player->choosePattern(&pattern));
    // The pattern follows the parity of the window's top so that the left eye stays on even
    // display rows: at 100 those are the window's rows 0, 2, 4, at 101 they are 1, 3, 5.
    EXPECT_EQ(pattern, top % 2 == 0 ? StipplePattern::TopFields : StipplePattern::BottomFields);
    expectInterleave(*player, false, 0, top, true);
    player->swapEyes = true;
    expectInterleave(*player, false, 0, top, false);
    // The eyes go back to their normal order before the draw with one picture, which expects the
    // left eye on even rows.
    player->swapEyes = false;
    expectInterleave(*player, false, 0, top, true, false);  // no right eye: black between
  }
}

TEST_F(Players, ColumnInterleaveAndTheSecondDisplay) {
  for (int x : {100, 101}) {
    auto player = make<OpenGLPlayerPassiveInterlacedVertical3D>(x, 10, 32, 32);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getPlayerType(), 4);
    StipplePattern pattern;
    ASSERT_TRUE(player->choosePattern(&pattern));
    // Columns follow the same rule as rows: at x 101 the first even display column is the window's
    // second, so the pattern turns to RightFields.
    EXPECT_EQ(pattern, x == 101 ? StipplePattern::RightFields : StipplePattern::LeftFields);
    expectInterleave(*player, true, x, 10, true);
    player->swapEyes = true;
    expectInterleave(*player, true, x, 10, false);
  }
  // A window wholly on the second display at x 1921 behaves as one at x 1 of the main one.
  EGLBackend::instance().setScreens({GLRect{0, 0, 1920, kMainHeight}, GLRect{1920, 0, 1920, kMainHeight}});
  auto player = make<OpenGLPlayerPassiveInterlacedVertical3D>(1921, 10, 32, 32);
  ASSERT_NE(player, nullptr);
  StipplePattern pattern;
  ASSERT_TRUE(player->choosePattern(&pattern));
  EXPECT_EQ(pattern, StipplePattern::RightFields);
  // The shared flag reverses the pattern of a player on the second display without its own
  // swapEyes being touched.
  OpenGLPlayerPassiveInterlaced3D::swapEyesOfPlayersOnSecondaryMonitor = true;
  ASSERT_TRUE(player->choosePattern(&pattern));
  EXPECT_EQ(pattern, StipplePattern::LeftFields);
}

TEST_F(Players, StereoFormatsMustMatchAndOverUnderSplitsTheEyes) {
  auto player = make<OpenGLPlayerPassiveInterlacedHorizontal3D>(0, 200, 32, 32);
  ASSERT_NE(player, nullptr);
  Picture left(32, 32, kRed), smaller(16, 16, kBlue);
  // The two eyes must agree in size; 32 × 32 against 16 × 16 is refused.
  EXPECT_FALSE(player->draw(&left.image, &smaller.image));
  // Over/under 32 × 64: memory rows 32..63 are the left eye, rows 0..31 the right.
  Picture frame(32, 64, kBlue);
  // Picture is inverted by default, with its first row at the bottom, so these later rows are the
  // upper half of the frame as seen.
  for (int p = 32 * 32; p < 32 * 64; ++p) frame.setPixel(p, kRed);
  ASSERT_TRUE(player->drawOverUnder(&frame.image));
  const std::vector<RGBA> px = readBack(*player);
  for (int row = 0; row < 32; ++row) {
    const bool leftHere = (200 + 31 - row) % 2 == 0;
    // Each eye is 32 × 32 shown at twice the height: a 16-wide column in the middle.
    ASSERT_EQ(px[row * 32 + 16], leftHere ? kRed : kBlue) << row;
    // Doubling the height makes each eye 32 × 64, which fits a 32 × 32 window as 16 × 32. It
    // covers columns 8 to 23, so column 5 lies in the bar and column 16 in the picture.
    ASSERT_EQ(px[row * 32 + 5], kBlack) << row;
  }
}

TEST_F(Players, DrawingMovesToAnotherThread) {
  auto player = make<OpenGLPlayerStandard2D>(0, 0, 8, 8);
  ASSERT_NE(player, nullptr);
  Picture red(8, 8, kRed);
  ASSERT_TRUE(player->draw(&red.image, nullptr));
  // A context can be current on only one thread at a time, so this thread drops its own first;
  // until one is made again, draw fails.
  ASSERT_TRUE(player->deleteContext());
  EXPECT_FALSE(player->draw(&red.image, nullptr));
  bool drawn = false;
  std::thread drawer([&] {
    if (!player->createContext()) return;
    // drawn is a plain bool because it is read only after join, which orders the write before the
    // read. An early return leaves it false and the test fails.
    drawn = player->draw(&red.image, nullptr) && readBack(*player)[0] == kRed;
    // The drawer drops its context before it ends, so that the main thread can make one again.
    player->deleteContext();
  });
  drawer.join();
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(player->createContext());
}

}  // namespace
}  // namespace qb::display
