#pragma once
// Sets the software host ("VersionCheckServer" of the codec domain) for one test, and takes it
// away again.
#include <QString>
#include <gtest/gtest.h>

#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"

namespace qb::shell::test {

inline void setSoftwareHost(const QString& value) {
  std::error_code ec;
  qb::platform::PreferenceDomain domain{std::string(qb::CodecPreferences::kDomain)};
  EXPECT_TRUE(domain.setValue("VersionCheckServer",
                              value.isNull() ? qb::Value() : qb::Value(value.toStdString()), ec))
      << ec.message();
}

class SoftwareHostSetting {
 public:
  explicit SoftwareHostSetting(const QString& value) { setSoftwareHost(value); }
  ~SoftwareHostSetting() { setSoftwareHost(QString()); }
  SoftwareHostSetting(const SoftwareHostSetting&) = delete;
  SoftwareHostSetting& operator=(const SoftwareHostSetting&) = delete;
};

}  // namespace qb::shell::test
