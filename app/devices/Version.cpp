/*
 * Turns the version texts, bytes and dictionaries of cameras and accessories into Version values,
 * and those values back into text or a dictionary. The text parsers share readInt and step over
 * one character between numbers themselves, without checking which character it is. A camera text
 * that cannot be used still yields a Version, with 0 for each number not read, while the
 * three-part catalogue text yields none. Comparison looks at the numbers only; the device type
 * affects the wording.
 */
#include "app/devices/Version.h"

#include <limits>

namespace qb::devices {
namespace {

// Reads an integer as scanf's %d does (blanks, a sign, digits) from `pos`; none when there
// are no digits or the number does not fit an int.
std::optional<int> readInt(const QString& s, qsizetype& pos) {
  // Works on a copy, so a failed read leaves the caller's `pos` where it was.
  qsizetype p = pos;
  while (p < s.size() && s[p].isSpace()) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == u'+' || s[p] == u'-')) negative = s[p++] == u'-';
  long long value = 0;
  const qsizetype digits = p;
  while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
    value = value * 10 + (s[p].unicode() - u'0');
    // Checked after each digit, so `value` cannot overflow however long the run of digits is.
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    ++p;
  }
  if (p == digits) return std::nullopt;
  pos = p;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

Version Version::initWithCameraVersion(const QString& text) {
  Version v(0, 0, 0, kSecondGenerationCamera);
  if (text.size() < 12 || !text.startsWith(QStringLiteral("VX2"))) return v;
  qsizetype dot = text.indexOf(u'.');
  const QString model = dot < 0 ? text : text.left(dot);
  v.deviceType_ = model == QStringLiteral("VX2") ? kSecondGenerationCamera
                                                 : kFirstGenerationCamera;
  // After the model: skip one, major, skip one, minor, skip one, bug; a number that is
  // missing or does not fit stays 0 and ends the scan.
  qsizetype pos = model.size() + 1;
  int* fields[] = {&v.versionMajor_, &v.versionMinor_, &v.versionBug_};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ++pos;
    if (pos > text.size()) break;
    auto n = readInt(text, pos);
    if (!n) break;
    *fields[i] = *n;
  }
  return v;
}

std::optional<Version> Version::initWithTQXMLVersion(const QString& text) {
  qsizetype pos = 0;
  auto major = readInt(text, pos);
  if (!major) return std::nullopt;
  ++pos;
  auto minor = pos <= text.size() ? readInt(text, pos) : std::nullopt;
  if (!minor) return std::nullopt;
  ++pos;
  auto bug = pos <= text.size() ? readInt(text, pos) : std::nullopt;
  if (!bug) return std::nullopt;
  return Version(*major, *minor, *bug, kAccessory);
}

Version Version::initWithTQVersion(uint8_t b) {
  // Two bits of major, three of minor, three of bug: 0x53 is 01 010 011, so 1.2.3. Major reaches
  // at most 3, the others 7.
  return Version(b >> 6, (b >> 3) & 7, b & 7, kAccessory);
}

Version Version::initWithDictionary(const QVariantMap& d) {
  // The fallback serves a missing key only; a value that is present but not a number becomes 0.
  auto get = [&d](const char* key, int fallback) {
    auto it = d.find(QLatin1String(key));
    return it == d.end() ? fallback : it->toInt();
  };
  return Version(get("versionMajor", 0), get("versionMinor", 0), get("versionBug", 0),
                 get("deviceType", kAccessory));
}

int Version::compare(const Version* other) const {
  const Version zero;
  const Version& o = other ? *other : zero;
  auto cmp = [](int a, int b) { return a > b ? 1 : (a < b ? -1 : 0); };
  // The first number that differs decides, compared as integers, so 1.10.0 is newer than 1.9.9.
  if (int c = cmp(versionMajor_, o.versionMajor_)) return c;
  if (int c = cmp(versionMinor_, o.versionMinor_)) return c;
  return cmp(versionBug_, o.versionBug_);
}

QString Version::standardVersionString() const {
  // 0.0.0 is what initWithCameraVersion returns for a text it cannot use, so the user gets an
  // instruction instead of a number.
  if (deviceType_ == kSecondGenerationCamera && !nonZero())
    return QStringLiteral("Unknown disconnect camera and cycle power");
  return QStringLiteral("%1.%2.%3").arg(versionMajor_).arg(versionMinor_).arg(versionBug_);
}

QVariantMap Version::asDictionary() const {
  return {{QStringLiteral("versionMajor"), versionMajor_},
          {QStringLiteral("versionMinor"), versionMinor_},
          {QStringLiteral("versionBug"), versionBug_},
          {QStringLiteral("deviceType"), deviceType_}};
}

QString Version::description() const {
  const QString s = standardVersionString();
  switch (deviceType_) {
    case kFirstGenerationCamera: return QStringLiteral("Vant1 %1").arg(s);
    case kSecondGenerationCamera: return QStringLiteral("HD VANT2 %1").arg(s);
    case kAccessory: return QStringLiteral("Tessel or Remote %1").arg(s);
    // kRemote lands here too: 1.2.3 reads "Device 4 version 1.2.3".
    default: return QStringLiteral("Device %1 version %2").arg(deviceType_).arg(s);
  }
}

}  // namespace qb::devices
