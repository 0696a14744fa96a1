#pragma once
// Shows files selected in the desktop's file manager: through the file-manager service on the
// session bus when one answers, else by opening each file's folder.

#include <QStringList>

namespace qb {

// Returns at once; the file manager is asked in the background. Empty paths are ignored.
void revealInFileManager(const QStringList& paths);

}  // namespace qb
