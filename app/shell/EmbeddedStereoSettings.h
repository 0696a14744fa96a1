#pragma once
// The stereo settings file of the view modes is installed with the stereo agent. A program run
// from its build tree has none installed: it then offers the copy it carries, as a cache file
// in the last of the searched data folders, so that an installed copy still wins.

namespace qb::shell {

// True when the view modes find a settings file afterwards.
bool offerEmbeddedStereoSettings();

}  // namespace qb::shell
