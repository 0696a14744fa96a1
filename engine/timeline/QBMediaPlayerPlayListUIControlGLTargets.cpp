// Framebuffer objects of the timeline: the back plate and the play head's accumulation.
#include "engine/timeline/QBMediaPlayerPlayListUIControlGLTargets.h"

#include <epoxy/gl.h>

namespace qbtimeline {

namespace {
// Builds the two off-screen targets and moves pixels between them and the window. MakeTarget
// creates or resizes a framebuffer with one texture: names are generated only when still 0, so a
// resize gives the same texture new storage. If it fails, the names stay in the caller's fields,
// and ~GLTargets deletes them. The back plate is drawn after BindBackPlate and blitted by
// CopyBackPlateToWindow. The strip works as a pair: BeginStrip pushes state that EndStrip pops, so
// EndStrip may follow only a BeginStrip that returned true.
bool MakeTarget(GLenum internal, GLenum type, int w, int h, unsigned* fbo, unsigned* texture)
{
    if (!*fbo) glGenFramebuffers(1, fbo);
    if (!*texture) glGenTextures(1, texture);
    if (!*fbo || !*texture) return false;
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, GL_RGBA, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void Free(unsigned* fbo, unsigned* texture)
{
    if (*fbo) glDeleteFramebuffers(1, fbo);
    if (*texture) glDeleteTextures(1, texture);
    *fbo = *texture = 0;
}
}  // namespace

std::unique_ptr<GLTargets> GLTargets::Create()
{
    // Framebuffer objects are core from OpenGL 3.0, which epoxy reports as 30; an older context
    // needs the extension.
    if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object")) return nullptr;
    return std::unique_ptr<GLTargets>(new GLTargets());
}

GLTargets::~GLTargets()
{
    Free(&backPlateFbo_, &backPlateTexture_);
    Free(&accumFbo_, &accumTexture_);
}

void GLTargets::Abandon()
{
    // With every name 0, the destructor's Free calls make no OpenGL call.
    backPlateFbo_ = backPlateTexture_ = accumFbo_ = accumTexture_ = 0;
}

bool GLTargets::ResizeBackPlate(int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    if (!MakeTarget(GL_RGBA8, GL_UNSIGNED_BYTE, width, height, &backPlateFbo_, &backPlateTexture_)) return false;
    backPlateWidth = width;
    backPlateHeight = height;
    return true;
}

void GLTargets::BindBackPlate()
{
    glBindFramebuffer(GL_FRAMEBUFFER, backPlateFbo_);
    // The draw and read buffer belong to the bound framebuffer, so they are set after the bind.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void GLTargets::BindWindow()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

void GLTargets::CopyBackPlateToWindow()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backPlateFbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glBlitFramebuffer(0, 0, backPlateWidth, backPlateHeight, 0, 0, backPlateWidth, backPlateHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindWindow();
}

bool GLTargets::EnsureStrip(int width, int height)
{
    // The buffer only grows, each side on its own: a capacity of 40x300 asked for 60x200 becomes
    // 60x300, and later strips within that size allocate nothing.
    if (width <= stripCapacityW_ && height <= stripCapacityH_) return true;
    const int w = width > stripCapacityW_ ? width : stripCapacityW_;
    const int h = height > stripCapacityH_ ? height : stripCapacityH_;
    if (!MakeTarget(GL_RGBA16F, GL_FLOAT, w, h, &accumFbo_, &accumTexture_)) return false;
    stripCapacityW_ = w;
    stripCapacityH_ = h;
    return true;
}

bool GLTargets::BeginStrip(int x0, int width, int height)
{
    if (width <= 0 || height <= 0 || !EnsureStrip(width, height)) return false;
    stripX_ = x0;
    stripW_ = width;
    stripH_ = height;
    glBindFramebuffer(GL_FRAMEBUFFER, accumFbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // Pushed after the draw buffer is set, so the saved colour state names this framebuffer's own
    // attachment.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window coordinates keep working in the small buffer: with x0 = 500, a vertex at x = 520
    // lands in column 20.
    glOrtho(x0, x0 + width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    return true;
}

void GLTargets::EndStrip()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Must come before BindWindow: the pop restores GL_COLOR_ATTACHMENT0 as draw buffer, which the
    // window's framebuffer does not have.
    glPopAttrib();
    BindWindow();
    // The sum over the picture: its colour plus the picture times the passes not covering it.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    // A pixel covered in 3 of 8 passes has alpha 3/8, so 5/8 of the picture stays.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, accumTexture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The strip may fill just part of the buffer: 40 columns of 64 give s = 0.625.
    const float s = float(stripW_) / float(stripCapacityW_), t = float(stripH_) / float(stripCapacityH_);
    const float x0 = float(stripX_), x1 = float(stripX_ + stripW_), y1 = float(stripH_);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, 0);
    glTexCoord2f(s, 0);
    glVertex2f(x1, 0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0, t);
    glVertex2f(x0, y1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
}

}  // namespace qbtimeline
