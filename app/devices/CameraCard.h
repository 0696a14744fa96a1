// Reading a camera's card: the version record the camera keeps in "MISC/version.txt", and
// the examination that tells a camera card from another volume and finds its firmware.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/devices/Version.h"

namespace qb::devices {

inline const QString kCameraModelCode = QStringLiteral("VX2");
// The firmware number of cameras whose firmware writes no version record.
constexpr int kFirmwareWithoutRecord = 38;
// A version record is a line of JSON; anything larger is not one.
constexpr qint64 kMaxVersionRecordSize = 64 * 1024;

struct CardVersionRecord {
  QString cameraType;                     // "camera type"; empty when missing
  std::optional<QString> firmwareVersion;  // "firmware version"
};

// The record's bytes; the camera may write a comma before the closing brace. None, with the
// reason in `error`, when they are not a JSON object.
std::optional<CardVersionRecord> parseCardVersionRecord(const QByteArray& bytes,
                                                        QString* error = nullptr);

// The integer from character 10 of a firmware version text that begins with the camera type
// ("VX2.08.12.198" gives 198); 0 when the text is shorter than 12 characters, has no number
// there, or the number does not fit.
int cardFirmwareNumber(const QString& cameraType, const QString& firmwareVersion);

struct CardExamination {
  bool camera = true;          // false: a version record names another camera type
  int firmwareNumber = 0;      // 0 or less: unknown
  std::optional<Version> version;
  QString error;               // why the record could not be used, for the log
};

// Examines the card mounted at `folder`. With both "MISC/version.txt" and "MISC/verlast.txt"
// present the latter is deleted, as the camera leaves it only after a finished update.
// Symbolic links are never followed: a link is neither a record nor a media folder.
CardExamination examineCard(const QString& folder);

}  // namespace qb::devices
