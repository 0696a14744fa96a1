/*
 * Holds the process-wide back end and alert hook behind one mutex, falling back to EGL and
 * standard error when neither is set, and compares GL version strings.
 */
#include "platform/gl/GLSurface.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/gl/EGLBackend.h"

namespace qb::platform {

namespace {

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
GLBackend* installed = nullptr;
AlertHook alertHook;

}  // namespace

GLBackend& glBackend() {
  std::lock_guard<std::mutex> lock(registryMutex());
  if (installed != nullptr) return *installed;
  return EGLBackend::instance();
}

void installGLBackend(GLBackend* backend) {
  std::lock_guard<std::mutex> lock(registryMutex());
  installed = backend;
}

void setAlertHook(AlertHook hook) {
  std::lock_guard<std::mutex> lock(registryMutex());
  alertHook = std::move(hook);
}

bool showAlert(const std::string& message, const std::string& title) {
  AlertHook hook;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    // Copied so the hook runs with the mutex released; the mutex is not recursive, and a hook may
    // block on a dialog or call back into these functions.
    hook = alertHook;
  }
  if (hook) return hook(message, title);
  std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
  return true;
}

bool glVersionAtLeast(const char* version, int major, int minor) {
  if (version == nullptr) return false;
  char* end = nullptr;
  const long ma = std::strtol(version, &end, 10);
  // "2.1 Mesa 22.3.6" parses as 2 and 1, passing for 2.0 but not 3.0; text without a leading
  // number, like "OpenGL ES 3.2", gives false.
  if (end == version || *end != '.') return false;
  const char* minorText = end + 1;
  const long mi = std::strtol(minorText, &end, 10);
  if (end == minorText) return false;
  return ma > major || (ma == major && mi >= minor);
}

}  // namespace qb::platform
