#pragma once
// The stereo matcher's calls, as the stereo mux makes them: a handle per stereo stream, and a
// look at each joined pair. The metadata lookup it shares with every other walker is
// MetaDataFindInSample of libs/common/SampleWalk.h.
//
// StereoMatch checks that a joined sample holds the two channels of one stereo frame (both
// present, same identifier); it never changes the sample's length. No flag changes that yet.

#include <cstdint>

#include "libs/common/SampleWalk.h"

extern "C" {

typedef struct StereoMatcher StereoMatcher;

// 0 and a new handle in *matcher, or -1.
int StereoMatchCreate(StereoMatcher** matcher);
// 0 when the joined sample is a well-formed pair; -1 otherwise (the pair is counted as bad).
int StereoMatch(StereoMatcher* matcher, unsigned char* sample, uint32_t length, uint32_t flags);
// Pairs looked at, and of those the ones that were not well formed.
void StereoMatchCounts(const StereoMatcher* matcher, uint32_t* pairs, uint32_t* bad);
void StereoMatchClose(StereoMatcher* matcher);

}  // extern "C"
