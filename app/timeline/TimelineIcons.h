#pragma once
// Where the storyboard timeline's icons are: compiled into this library as Qt resources, so a run
// from the build tree and an installed one find them alike. The icon access reads them by path.

namespace qb::timeline {

inline constexpr char kTimelineIconFolder[] = ":/timeline/";

}  // namespace qb::timeline
