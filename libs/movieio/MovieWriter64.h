/* MovieWriter64: writes QuickTime movies with 64-bit offsets: one video stream in a chosen
   codec, optional PCM audio tracks and a start time code. */
#ifndef QB_MOVIE_WRITER64_H
#define QB_MOVIE_WRITER64_H

#include "libs/movieio/MovieLibraryTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CQuickTimeVideoWriter CQuickTimeVideoWriter;

QB_MOVIE_EXPORT QTVResult QTVFileCreate(CQuickTimeVideoWriter** videoWriter, const char* path, long width,
                                        long height, uint32_t timeScale, uint32_t frameDuration,
                                        QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, long trackWidth,
                                        long hSpacing, long vSpacing, double audioSampleRate,
                                        uint32_t audioFormatFlags, uint32_t audioFormat, uint32_t audioChannels,
                                        uint32_t audioBitsPerSample, const QBQT_TimeCodeID* timeCode,
                                        uint32_t audioTrackCount);
QB_MOVIE_EXPORT QTVResult QTVWriteVideoSample(CQuickTimeVideoWriter* videoWriter, const void* data, uint32_t size);
QB_MOVIE_EXPORT QTVResult QTVWriteAudioSample(CQuickTimeVideoWriter* audioWriter, const void* data, uint32_t size,
                                              uint32_t frameCount, uint32_t audioTrack);
/* Finishes the file and frees the handle: 0, or 4101 when the movie could not be completed
   (the file then has no 'moov' atom). */
QB_MOVIE_EXPORT QTVResult QTVFileClose(CQuickTimeVideoWriter* videoWriter);

#ifdef __cplusplus
}
#endif

#endif
