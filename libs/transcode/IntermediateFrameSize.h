#pragma once
// What the intermediate codec writes of one frame, for the size estimates made before a movie is
// written: the conversion list's room checks and the export's.

namespace qb::transcode {

// Bytes of one coded frame of camera footage of `pixels` pixels at codec quality 1 to 5 (another
// quality counts as 2, the conversions' own), with the frame's header, slice index and tuples.
double intermediateFrameBytes(double pixels, int quality);

}  // namespace qb::transcode
