#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

void Zorvi_Quorbeam_StudioAppDelegate::doTemplateInstall() {}

bool Zorvi_Quorbeam_StudioAppDelegate::upackAndCopyTemplate(const QString&) { return false; }

void Zorvi_Quorbeam_StudioAppDelegate::mergeShippedPresets() {}

}  // namespace qb::shell
