/* MovieWriter32: writes QuickTime movies, H.264 included (display offsets, sync samples and the
   caller's sample description), with the creation arguments of MovieWriter64. */
#ifndef QB_MOVIE_WRITER32_H
#define QB_MOVIE_WRITER32_H

#include "libs/movieio/MovieLibraryTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CQuickTimeVideoWriter CQuickTimeVideoWriter;

/* Media sample flags of QTV32WriteH264Sample. */
enum { kQTV32SampleNotSync = 0x1 };

QB_MOVIE_EXPORT QTVResult QTV32FileCreate(CQuickTimeVideoWriter** videoWriter, const char* path, long width,
                                          long height, uint32_t timeScale, uint32_t frameDuration,
                                          QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, long trackWidth,
                                          long hSpacing, long vSpacing, double audioSampleRate,
                                          uint32_t audioFormatFlags, uint32_t audioFormat, uint32_t audioChannels,
                                          uint32_t audioBitsPerSample, const QBQT_TimeCodeID* timeCode,
                                          uint32_t audioTrackCount);
QB_MOVIE_EXPORT QTVResult QTV32WriteVideoSample(CQuickTimeVideoWriter* videoWriter, const void* data,
                                                uint32_t size);
/* sampleDescription: a video sample description as stored in 'stsd' (big-endian, starting with
   its 32-bit size), e.g. 'avc1' with its 'avcC'; the first one given describes the track.
   displayOffset: display time minus decode time, in the video time scale. */
QB_MOVIE_EXPORT QTVResult QTV32WriteH264Sample(CQuickTimeVideoWriter* videoWriter, const void* data,
                                               uint32_t size, const void* sampleDescription,
                                               uint32_t mediaSampleFlags, int64_t displayOffset);
QB_MOVIE_EXPORT QTVResult QTV32WriteAudioSample(CQuickTimeVideoWriter* audioWriter, const void* data,
                                                uint32_t size, uint32_t frameCount, uint32_t audioTrack);
QB_MOVIE_EXPORT QTVResult QTV32AttachToThread(CQuickTimeVideoWriter* videoWriter);
QB_MOVIE_EXPORT QTVResult QTV32DetachFromThread(CQuickTimeVideoWriter* videoWriter);
/* Finishes the file and frees the handle: 0, or 4101 when the movie could not be completed. */
QB_MOVIE_EXPORT QTVResult QTV32FileClose(CQuickTimeVideoWriter* videoWriter);

#ifdef __cplusplus
}
#endif

#endif
