// Files and title fonts a storyboard being read asks for.
#include "app/document/ZQSController.h"

bool ZQSController::fileMissing(const std::string&, std::string*) { return false; }

void ZQSController::fontMissing(const std::string&, const std::string&, bool*, std::string*, bool*, std::string*) {}
