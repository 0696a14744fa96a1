/*
 * Drives one OpenGL window for video playback: it checks the implementation when a player is made,
 * uploads pictures into one texture and fits them to the window. The constructors end in init, and
 * draws, uploads and size queries fail until it has succeeded. A draw runs between beginDrawCycle,
 * which makes the context current, and endDrawCycle, which presents and gives the previous context
 * back. Texture, pixel buffer and cached viewport are forgotten together with the context. The
 * timer event and the frame counters have mutexes of their own, and a count of live players
 * switches the shared frame counter on and off.
 */
#include "libs/display/OpenGLPlayer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qb::display {

namespace {

// Class-wide state, changed while players are made and destroyed.
int numObjects = 0;
bool staticMembersInitialized = false;
// Raised by initializeStaticMembers and lowered by killStaticMembers; the global timer and
// frame-delta calls return false while it is down.
bool globalTimerAvailable = false;
// Counts for the whole process, not for one player; hold globalFrameNumberDeltaLock to touch it.
std::uint32_t globalFrameNumberDelta = 0;
std::mutex globalFrameNumberDeltaLock;

}  // namespace

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_SpecificLocation* args,
                           OpenGLPlayerOSInitArgsProtected* format, int a, int b, int c, int d)
    : window_(args, format, a, b, c, d) {
  // A constructor cannot return a failure, so the outcome stays in initialized_ and createPlayer
  // discards a player without it. window_ is already built at this point, which init relies on.
  init(format);
}

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_Prepackaged* args,
                           OpenGLPlayerOSInitArgsProtected* format,
                           OpenGLWindowPlacementOptions placement)
    : window_(args, format, placement) {
  init(format);
}

OpenGLPlayer::OpenGLPlayer(OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                           OpenGLPlayerOSInitArgsProtected* format)
    : window_(args, format) {
  init(format);
}

// Once the context is current, each way out gives the old one back. Without a format record at
// least OpenGL 1.2 is required. initialized_ is set last, so a player that fails the version check
// stays unusable.
bool OpenGLPlayer::init(OpenGLPlayerOSInitArgsProtected* format) {
  const int requiredMajor = format != nullptr ? static_cast<int>(format->requiredMajorVersion) : 1;
  const int requiredMinor = format != nullptr ? format->requiredMinorVersion : 2;
  if (!window_.setContext()) return false;
  // glGetString answers only with a context current, so the check cannot move above setContext.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!qb::platform::glVersionAtLeast(version, requiredMajor, requiredMinor)) {
    window_.restoreOldContext();
    return false;
  }
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  quadBuffered_ = stereo == GL_TRUE;
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  // A negative answer would become a huge unsigned limit, so it is raised to 0 before the cast.
  maxTextureSize_ = static_cast<std::uint32_t>(std::max(maxTexture, 0));
  // Decides for the player's whole life whether uploads go through a pixel buffer or straight from
  // the image's memory.
  pixelBuffersSupported_ = epoxy_has_gl_extension("GL_ARB_pixel_buffer_object");
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glShadeModel(GL_SMOOTH);
  glClear(GL_COLOR_BUFFER_BIT);
  window_.restoreOldContext();
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    // The event starts out signalled, so the first waitOnTimer returns without blocking.
    timerSignalled_ = 1;
  }
  timerCondition_.notify_all();
  // Only players that get this far are counted, and the first one switches the shared state on.
  // counted_ lets the destructor take back exactly this one increment, and none for a player whose
  // init failed.
  if (numObjects == 0) initializeStaticMembers();
  ++numObjects;
  counted_ = true;
  initialized_ = true;
  return true;
}

// Releases the GL objects first, while window_ still exists. The derived part is already gone
// here, so the virtual killTimer runs this class's own version.
OpenGLPlayer::~OpenGLPlayer() {
  releaseContextAssets();
  killTimer();
  if (counted_) {
    --numObjects;
    // The last counted player takes the shared state down, unless a direct call to
    // killStaticMembers already did.
    if (numObjects <= 0 && staticMembersInitialized) {
      killStaticMembers();
      numObjects = 0;
    }
  }
  window_.hideWindow();
}

// Serves the destructor and deleteContext. The names and the cached size, format and viewport are
// reset even when the context cannot be made current, so the next draw on a new context builds a
// fresh texture and sets the viewport again. A second call finds zeros and deletes nothing.
bool OpenGLPlayer::releaseContextAssets() {
  // GL calls only with our context current; without it the objects went with the context.
  if (window_.setContext()) {
    // Waits until the commands already issued are done before the objects they use are deleted.
    glFinish();
    if (texture_ != 0) {
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &texture_);
    }
    if (pixelBuffersSupported_ && pixelBuffer_ != 0) {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      glDeleteBuffers(1, &pixelBuffer_);
    }
    window_.restoreOldContext();
  }
  texture_ = 0;
  pixelBuffer_ = 0;
  textureWidth_ = textureHeight_ = 0;
  textureColorSpace_ = ColorSpace{};
  textureBitDepth_ = BitDepth{};
  viewportWidth_ = viewportHeight_ = 0;
  return true;
}

// On true the context is current and the caller must hand it back, through endDrawCycle or
// restoreOldContext. On false nothing is left to undo.
bool OpenGLPlayer::beginDrawCycle() {
  if (!initialized_ || !enabled_) return false;
  if (!window_.setContext()) return false;
  int width = 0, height = 0;
  if (!window_.getSize(&width, &height)) {
    window_.restoreOldContext();
    return false;
  }
  // The cached size starts at 0 and returns to 0 with the context, so a new context gets its
  // viewport on the first cycle with a non-empty window; after that only a resize sends one.
  if (width != viewportWidth_ || height != viewportHeight_) {
    glViewport(0, 0, width, height);
    viewportWidth_ = width;
    viewportHeight_ = height;
  }
  return true;
}

// The swap comes before the old context is restored. With automatic swapping off, the picture
// waits in the back buffer until swapBuffers is called.
bool OpenGLPlayer::endDrawCycle() {
  if (swapDuringDraw_) window_.swapBuffers();
  window_.restoreOldContext();
  return true;
}

bool OpenGLPlayer::showErrorBox(const char* message, const char* title) {
  return window_.showErrorBox(message, title);
}

bool OpenGLPlayer::createContext() { return window_.createContext(); }

bool OpenGLPlayer::deleteContext() {
  // The texture and buffer must go while the context that holds them still exists.
  releaseContextAssets();
  return window_.deleteContext();
}

bool OpenGLPlayer::swapBuffers() { return window_.swapBuffers(); }

// Needs the context current. On success the texture stays bound, and that binding is what drawQuad
// samples.
bool OpenGLPlayer::loadImageIntoTexture(Image* image) {
  if (!initialized_ || image == nullptr) return false;
  std::uint32_t width = 0, height = 0;
  ColorSpace colorSpace{};
  BitDepth depth{};
  if (!image->getWidth(&width) || !image->getHeight(&height) ||
      !image->getColorSpace(&colorSpace) || !image->getBitDepth(&depth))
    return false;
  // The upload below assumes four channels a pixel in BGRA order, 4 bytes at depth 8 and 8 bytes
  // at depths 12 and 16, so anything else is refused.
  if (colorSpace != 6 || (depth != 8 && depth != 12 && depth != 16)) return false;
  void* pixels = nullptr;
  if (!image->getPixelsPtr(&pixels)) return false;
  const GLint internalFormat = depth == 8 ? GL_RGBA8 : depth == 12 ? GL_RGBA12 : GL_RGBA16;
  const GLenum type = depth == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
  const std::size_t pixelBytes = depth == 8 ? 4 : 8;
  // A 1920 by 1080 picture takes 8,294,400 bytes at depth 8 and twice that at 12 or 16. Widening
  // the first factor makes the whole product a size_t.
  const std::size_t bytes = std::size_t(width) * height * pixelBytes;

  // Frames of one format share the texture and buffer. A change of size, colour space or depth
  // rebuilds both, because the buffer was sized for the old byte count.
  const bool reuse = texture_ != 0 && width == textureWidth_ && height == textureHeight_ &&
                     colorSpace == textureColorSpace_ && depth == textureBitDepth_;
  if (reuse) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (pixelBuffersSupported_) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
  } else {
    if (texture_ != 0) {
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &texture_);
      texture_ = 0;
    }
    if (pixelBuffersSupported_ && pixelBuffer_ != 0) {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      glDeleteBuffers(1, &pixelBuffer_);
      pixelBuffer_ = 0;
    }
    // With the recorded size cleared, a failure further down leaves nothing to match, and the next
    // call builds the texture again.
    textureWidth_ = textureHeight_ = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture_);
    if (texture_ == 0) return false;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (pixelBuffersSupported_) {
      glGenBuffers(1, &pixelBuffer_);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr,
                   GL_STREAM_DRAW);
    }
  }
  // Twelve-bit data sit in the low bits of each word: scale them to the full range on the
  // way in, or the picture comes out sixteen times too dark.
  const bool twelveBit = depth == 12;
  // The largest twelve-bit value, 4095, becomes 4095 × 16 = 65520 out of 65535.
  if (twelveBit) {
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
      glPixelTransferf(scale, 16.0f);
  }
  bool uploaded = true;
  if (pixelBuffersSupported_ && pixelBuffer_ != 0) {
    void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    if (mapped != nullptr) {
      std::memcpy(mapped, pixels, bytes);
      glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
      // While a pixel buffer is bound the last argument is an offset into it, so nullptr means its
      // first byte.
      glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                   type, nullptr);
    } else {
      uploaded = false;
    }
    // If the buffer stayed bound, a later upload from ordinary memory would have its pointer read
    // as an offset.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                 type, pixels);
  }
  // The transfer scales belong to the context and would brighten the next 8-bit or 16-bit upload,
  // so they return to 1 even when the mapping failed.
  if (twelveBit) {
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
      glPixelTransferf(scale, 1.0f);
  }
  // A new texture is then left without a recorded size and is rebuilt next time, while a reused
  // one keeps its previous picture.
  if (!uploaded) return false;
  if (!reuse) {
    textureWidth_ = width;
    textureHeight_ = height;
    textureColorSpace_ = colorSpace;
    textureBitDepth_ = depth;
  }
  return true;
}

// Collects everything before computing the pointers, so on false the halves in h must not be used.
// An oversized half only raises the alert; the call still succeeds.
bool OpenGLPlayer::readOverUnderHalves(Image* image, OverUnderHalves* h) {
  std::uint32_t height = 0, colour = 0, datumSize = 0;
  void* pixels = nullptr;
  unsigned int maximum = 0;
  double wf = 0, hf = 0;
  if (!getWindowDimensions(&h->windowWidth, &h->windowHeight) || image == nullptr ||
      !image->getWidth(&h->width) || !image->getHeight(&height) ||
      !image->getColorSpace(&h->colorSpace) || !image->getBitDepth(&h->depth) ||
      !image->getPixelsPtr(&pixels) ||
      !getNumberOfColorChannelsInColorSpace(h->colorSpace, &colour) ||
      !image->getNumAC(&h->additional) || !Image::getDatumSizeForBitDepth(h->depth, &datumSize) ||
      !getMaxTextureSize(&maximum) || !getScaleFactors(&wf, &hf))
    return false;
  // An odd height loses its last row: 1081 rows give two halves of 540.
  h->half = height / 2;
  if (maximum < h->width || maximum < h->half)
    warnAboutTextureSize(maximum, h->width > maximum ? h->width : h->half);
  h->first = static_cast<std::uint8_t*>(pixels);
  // Rows are taken as tightly packed. With a width of 1920, a half of 540 and 3 + 1 channels of
  // one byte, the second half starts 540 × 1920 × 4 = 4,147,200 bytes in.
  h->second = h->first + std::size_t(h->half) * h->width * (colour + h->additional) * datumSize;
  return true;
}

// The flag goes up before the box opens, so a draw that runs while the box is showing does not
// open another.
void OpenGLPlayer::warnAboutTextureSize(unsigned int maximum, unsigned int side) {
  if (side <= maximum || textureWarningShown_) return;
  textureWarningShown_ = true;
  char message[256];
  std::snprintf(message, sizeof message,
                "The maximum video resolution as specified by the hardware/software of this "
                "system has been exceeded.\nMaximum frame Width and/or Height dimension: "
                "%d\nWidth or Height of the exceeding attempt: %d",
                static_cast<int>(maximum), static_cast<int>(side));
  showErrorBox(message, "OpenGL Player Error");
}

// A width of 853 at factor 1.5 is 1279.5, and with the added 0.5 it truncates to 1280. A very
// small factor can give 0, so check the result before dividing by it.
void OpenGLPlayer::scaledSize(std::uint32_t width, std::uint32_t height,
                              double heightFactorMultiplier, double* scaledWidth,
                              double* scaledHeight) const {
  *scaledWidth = static_cast<std::uint32_t>(width * widthScaleFactor_ + 0.5);
  *scaledHeight =
      static_cast<std::uint32_t>(height * heightScaleFactor_ * heightFactorMultiplier + 0.5);
}

// Makes one unit one window pixel with the origin at the bottom left, as the quad and mask
// coordinates expect, and leaves the model-view matrix selected.
void OpenGLPlayer::setProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// In a 1920 by 1080 window a 1440 by 1080 picture starts at x0 = (1920 - 1440) / 2 = 240. The
// first uploaded row has texture coordinate 0, which goes to the top edge normally and to the
// bottom edge when inverted.
void OpenGLPlayer::drawQuad(int width, int height, double scaledWidth, double scaledHeight,
                            double fx, double fy, bool inverted) {
  const double w = scaledWidth * fx, h = scaledHeight * fy;
  const double x0 = (width - w) * 0.5, y0 = (height - h) * 0.5;
  const double u = inverted ? 1.0 : 0.0, l = inverted ? 0.0 : 1.0;
  glBegin(GL_QUADS);
  glTexCoord2d(0.0, u);
  glVertex2d(x0, y0 + h);
  glTexCoord2d(0.0, l);
  glVertex2d(x0, y0);
  glTexCoord2d(1.0, l);
  glVertex2d(x0 + w, y0);
  glTexCoord2d(1.0, u);
  glVertex2d(x0 + w, y0 + h);
  glEnd();
}

// Clears front and back buffers alike, so the window is blank whether or not endDrawCycle swaps
// them.
bool OpenGLPlayer::clear() {
  if (!initialized_ || !enabled_ || !beginDrawCycle()) return false;
  glDrawBuffer(GL_FRONT_LEFT);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(GL_BACK_LEFT);
  glClear(GL_COLOR_BUFFER_BIT);
  if (quadBuffered_) {
    for (GLenum buffer : {GL_FRONT_RIGHT, GL_BACK_RIGHT}) {
      // Older errors are drained first, so the check after glDrawBuffer speaks for this buffer
      // alone. Selecting a buffer the context lacks raises an error, and its clear is skipped.
      while (glGetError() != GL_NO_ERROR) {
      }
      glDrawBuffer(buffer);
      if (glGetError() == GL_NO_ERROR) glClear(GL_COLOR_BUFFER_BIT);
    }
    glDrawBuffer(GL_BACK_LEFT);
  }
  endDrawCycle();
  return true;
}

bool OpenGLPlayer::getImageVisualizationDimensions(int imageWidth, int imageHeight, int* width,
                                                   int* height) {
  if (!initialized_ || imageWidth <= 0 || imageHeight <= 0 || width == nullptr ||
      height == nullptr)
    return false;
  int w = 0, h = 0;
  if (!getWindowDimensions(&w, &h)) return false;
  // The smaller ratio keeps the whole picture visible: 1920 by 1080 in a 1280 by 1024 window takes
  // 1280 / 1920 and gives 1280 by 720.
  const double f = std::min(double(w) / imageWidth, double(h) / imageHeight);
  *width = static_cast<int>(imageWidth * f + 0.5);
  *height = static_cast<int>(imageHeight * f + 0.5);
  return true;
}

bool OpenGLPlayer::setScaleFactors(double width, double height) {
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (!initialized_ || !(width > 0.0) || !(height > 0.0)) return false;
  widthScaleFactor_ = width;
  heightScaleFactor_ = height;
  return true;
}

bool OpenGLPlayer::getScaleFactors(double* width, double* height) {
  if (!initialized_) return false;
  if (width != nullptr) *width = widthScaleFactor_;
  if (height != nullptr) *height = heightScaleFactor_;
  return true;
}

void OpenGLPlayer::enable(bool on) {
  // The clear must come before the switch is turned off, because clear refuses to work on a
  // disabled player.
  if (!on && initialized_ && enabled_) clear();
  enabled_ = on;
}

bool OpenGLPlayer::isEnabled() { return enabled_; }

// Passing false arms the alert again for the next oversized picture.
bool OpenGLPlayer::setTextureWarningHasBeenShown(bool shown) {
  textureWarningShown_ = shown;
  return true;
}
bool OpenGLPlayer::getTextureWarningHasBeenShown() { return textureWarningShown_; }

bool OpenGLPlayer::swapBuffersAutomaticallyDuringDraw(bool on) {
  swapDuringDraw_ = on;
  return true;
}
bool OpenGLPlayer::swapsBuffersAutomaticallyDuringDraw() { return swapDuringDraw_; }

bool OpenGLPlayer::isValid() { return initialized_; }
bool OpenGLPlayer::isInitialized() { return initialized_; }
bool OpenGLPlayer::isQuadbuffered() { return quadBuffered_; }

bool OpenGLPlayer::showWindow() { return initialized_ && window_.showWindow(); }
bool OpenGLPlayer::hideWindow() {
  if (!initialized_) return false;
  // The result is ignored: a disabled player cannot be cleared but is still hidden.
  clear();
  return window_.hideWindow();
}
bool OpenGLPlayer::maximizeWindow() { return initialized_ && window_.maximizeWindow(); }
bool OpenGLPlayer::minimizeWindow() { return initialized_ && window_.minimizeWindow(); }
bool OpenGLPlayer::setWindowPos(int a, int b, int c, int d) {
  return initialized_ && window_.setWindowPos(a, b, c, d);
}
bool OpenGLPlayer::setWindowPos(const OpenGLScreenRect* rect) {
  return initialized_ && window_.setWindowPos(rect);
}
bool OpenGLPlayer::getWindowDimensions(int* width, int* height) {
  return initialized_ && window_.getSize(width, height);
}
bool OpenGLPlayer::getWindowRect(OpenGLWindowRect* rect) {
  return initialized_ && window_.getWindowRect(rect);
}
bool OpenGLPlayer::useDefaultCursor(bool on) { return initialized_ && window_.useDefaultCursor(on); }

bool OpenGLPlayer::getMaxTextureSize(unsigned int* size) {
  if (!initialized_) return false;
  if (size != nullptr) *size = maxTextureSize_;
  return true;
}

// Fits the picture as it is shown, with its width divided by ratio, and measures the point against
// it. A 400 by 200 picture at ratio 1 in an 800 by 800 window shows as 800 by 400, so the point
// (400, 600) gives 0.5 and 0, the middle of the top edge. Points in the bars still return true
// with values outside 0..1: y = 700 gives -0.25.
bool OpenGLPlayer::windowPointToNormalizedImagePoint(double x, double y,
                                                     unsigned int imageWidth,
                                                     unsigned int imageHeight, double ratio,
                                                     double* outX, double* outY) {
  if (!initialized_ || !(ratio > 0.0) || outX == nullptr || outY == nullptr ||
      imageWidth == 0 || imageHeight == 0)
    return false;
  int w = 0, h = 0;
  if (!getWindowDimensions(&w, &h)) return false;
  const double effectiveWidth = imageWidth / ratio;
  const double f = std::min(double(h) / imageHeight, double(w) / effectiveWidth);
  const double shownWidth = static_cast<long>(effectiveWidth * f + 0.5);
  const double shownHeight = static_cast<long>(imageHeight * f + 0.5);
  if (shownWidth <= 0 || shownHeight <= 0) return false;
  *outX = (x - (w - shownWidth) * 0.5) / shownWidth;
  *outY = (h - y - (h - shownHeight) * 0.5) / shownHeight;
  return true;
}

// Signals do not add up: two of them before a wait release one wait.
bool OpenGLPlayer::signalTimer() {
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    timerSignalled_ = 1;
  }
  timerCondition_.notify_all();
  return true;
}

bool OpenGLPlayer::killTimer() { return signalTimer(); }

bool OpenGLPlayer::waitOnTimer() {
  {
    std::unique_lock<std::mutex> lock(timerMutex_);
    // The predicate covers spurious wake-ups and a signal sent before the wait began. Lowering the
    // flag under the same lock lets one waiter through per signal, although all are woken.
    timerCondition_.wait(lock, [this] { return timerSignalled_ == 1; });
    timerSignalled_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    timerSignalled_ = 0;
  }
  timerCondition_.notify_all();
  return true;
}

// Leaves the event unsignalled, so the next waitOnTimer blocks until signalTimer or killTimer is
// called.
bool OpenGLPlayer::startTimer(double) {
  killTimer();
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    timerSignalled_ = 0;
  }
  timerCondition_.notify_all();
  return true;
}

bool OpenGLPlayer::incrementFrameDelta() {
  std::lock_guard<std::mutex> lock(frameDeltaMutex_);
  ++frameDelta_;
  return true;
}

// Reads and resets under one lock, so no increment falls between the two: after three increments
// it yields 3, then 0. A null pointer just discards the count.
bool OpenGLPlayer::getFrameDelta(unsigned long* delta) {
  std::lock_guard<std::mutex> lock(frameDeltaMutex_);
  if (delta != nullptr) *delta = static_cast<unsigned long>(frameDelta_);
  frameDelta_ = 0;
  return true;
}

bool OpenGLPlayer::zeroOutFrameDelta() {
  std::lock_guard<std::mutex> lock(frameDeltaMutex_);
  frameDelta_ = 0;
  return true;
}

bool OpenGLPlayer::initializeStaticMembers() {
  if (staticMembersInitialized) return true;
  globalTimerAvailable = true;
  staticMembersInitialized = true;
  return true;
}

bool OpenGLPlayer::killStaticMembers() {
  globalTimerAvailable = false;
  staticMembersInitialized = false;
  return true;
}

bool OpenGLPlayer::startGlobalTimer(double) { return globalTimerAvailable; }
bool OpenGLPlayer::killGlobalTimer() { return globalTimerAvailable; }
bool OpenGLPlayer::waitOnGlobalTimer() { return globalTimerAvailable; }
bool OpenGLPlayer::signalGlobalTimer() { return globalTimerAvailable; }

// When the shared state is down it returns false and leaves *delta untouched.
bool OpenGLPlayer::getGlobalFrameDelta(unsigned long* delta) {
  std::lock_guard<std::mutex> lock(globalFrameNumberDeltaLock);
  if (!globalTimerAvailable) return false;
  if (delta != nullptr) *delta = globalFrameNumberDelta;
  globalFrameNumberDelta = 0;
  return true;
}

bool OpenGLPlayer::incrementGlobalFrameDelta() {
  std::lock_guard<std::mutex> lock(globalFrameNumberDeltaLock);
  if (!globalTimerAvailable) return false;
  ++globalFrameNumberDelta;
  return true;
}

bool OpenGLPlayer::zeroOutGlobalFrameDelta() {
  std::lock_guard<std::mutex> lock(globalFrameNumberDeltaLock);
  if (!globalTimerAvailable) return false;
  globalFrameNumberDelta = 0;
  return true;
}

bool OpenGLPlayer::getNumberOfDisplays(unsigned int* count) {
  return OpenGLWindow::getNumberOfDisplays(count);
}

}  // namespace qb::display
