// The delegate's shipped data: the compressed templates installed at launch or opened from
// outside, and the shipped presets merged into the user's list.
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

#include "app/shell/PresetMerge.h"
#include "app/shell/ShellResources.h"
#include "app/shell/TemplateInstall.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVTemplateArray.h"
#include "libs/metadata/AlertHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QtDebug>

namespace qb::shell {

namespace {

// Shipped data lives in the program's resources.
const QString kShippedTemplates = QStringLiteral(":/shell/IncludedWithInstaller");
const QString kShippedPresets = QStringLiteral(":/shell/presets.plist");

std::filesystem::path localPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// A resource is unpacked from memory, a file from disk.
TemplateUnpackResult unpackArchive(const QString& archivePath, const TemplateUnpackProgress& progress = {}) {
  const std::filesystem::path templates = localPath(qb::templatesPath());
  if (!archivePath.startsWith(QLatin1Char(':')))
    return unpackCompressedTemplate(localPath(archivePath), templates, {}, progress);
  QFile resource(archivePath);
  if (!resource.open(QIODevice::ReadOnly)) {
    TemplateUnpackResult missing;
    missing.error = "cannot be opened.";
    return missing;
  }
  const QByteArray bytes = resource.readAll();
  return unpackCompressedTemplate(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
      templates, {}, progress);
}

std::string quotedFileName(const QString& path) {
  return "\"" + QFileInfo(path).fileName().toStdString() + "\"";
}

}  // namespace

void Zorvi_Quorbeam_StudioAppDelegate::doTemplateInstall() {
  const QStringList shipped = QDir(kShippedTemplates).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : shipped) templateInstallDefaultTemplate(kShippedTemplates + QLatin1Char('/') + name);
  ZVTemplateArray::sharedInstance().refreshFromFolder(qb::templatesPath());
}

bool Zorvi_Quorbeam_StudioAppDelegate::templateInstallDefaultTemplate(const QString& archivePath) {
  if (archivePath.isEmpty()) return false;
  if (isCompressedTemplateInstalled(archivePath, qb::templatesPath())) return true;
  const TemplateUnpackResult result = unpackArchive(archivePath);
  if (!result)
    qb::showAlert("No default templates were installed. The template " + quotedFileName(archivePath) + " " +
                  result.error);
  return result.ok;
}

bool Zorvi_Quorbeam_StudioAppDelegate::upackAndCopyTemplate(const QString& archivePath) {
  // A template with its movies can take a while to unpack: a modal window shows how far it
  // is, keeps the windows drawn and lets the user stop it.
  QProgressDialog window(tr("Installing the template \"%1\"…").arg(QFileInfo(archivePath).fileName()),
                         tr("Cancel"), 0, 1000);
  window.setWindowModality(Qt::ApplicationModal);
  window.setMinimumDuration(500);
  window.setAutoClose(false);
  const TemplateUnpackResult result = unpackArchive(archivePath, [&window](double fraction) {
    window.setValue(static_cast<int>(fraction * 1000));
    return !window.wasCanceled();
  });
  if (!result) {
    if (!result.cancelled) qb::showAlert("The template " + quotedFileName(archivePath) + " " + result.error);
    return false;
  }
  ZVTemplateArray::sharedInstance().refreshFromFolder(qb::templatesPath());
  return true;
}

void Zorvi_Quorbeam_StudioAppDelegate::mergeShippedPresets() {
  initShellResources();
  QFile shipped(kShippedPresets);
  QByteArray bytes;
  if (shipped.open(QIODevice::ReadOnly)) bytes = shipped.readAll();
  const PresetMergeResult result = mergeShippedPresetList(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
      localPath(qb::presetPlistPath()));
  // The preset windows report a damaged list when the user opens them; launch goes on quietly.
  if (result.status != PresetMergeResult::Merged)
    qWarning("The shipped presets were not merged: %s", result.error.c_str());
}

}  // namespace qb::shell
