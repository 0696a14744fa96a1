/* MovieReader64: reads QuickTime and MP4 movies with 64-bit offsets through plain functions over
   an opaque handle. Sample and audio memory handed out comes from malloc; the caller frees it. */
#ifndef QB_MOVIE_READER64_H
#define QB_MOVIE_READER64_H

#include "libs/movieio/MovieLibraryTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CQuickTimeVideoReader CQuickTimeVideoReader;

QB_MOVIE_EXPORT QTVResult QTVFileOpen(CQuickTimeVideoReader** videoReader, const char* path);
QB_MOVIE_EXPORT QTVResult QTVGetMovieInfo(CQuickTimeVideoReader* videoReader, uint32_t* width, uint32_t* height,
                                          long* timeScale, long* frameDuration, uint32_t* videoCodec,
                                          uint32_t* hSpacing, uint32_t* vSpacing, uint16_t* depth,
                                          uint16_t* colorMatrix, double* audioSampleRate,
                                          uint32_t* audioFormatFlags, uint32_t* audioFormat,
                                          uint32_t* audioChannels, uint32_t* audioBitsPerSample,
                                          QBQT_RTimeCodeID* timeCode, uint32_t* audioTrackCount);
QB_MOVIE_EXPORT QTVResult QTVGetVideoMediaStart(CQuickTimeVideoReader* videoReader, uint32_t* start);
QB_MOVIE_EXPORT QTVResult QTVGetAudioMediaStart(CQuickTimeVideoReader* videoReader, uint32_t* start);
QB_MOVIE_EXPORT QTVResult QTVGetVideoFrameCount(CQuickTimeVideoReader* videoReader, uint32_t* count);
QB_MOVIE_EXPORT QTVResult QTVReadVideoSampleAtIndex(CQuickTimeVideoReader* videoReader, int32_t index,
                                                    uint8_t** data, uint32_t* size);
QB_MOVIE_EXPORT QTVResult QTVReadAudioFramesAtIndex(CQuickTimeVideoReader* videoReader, int32_t audioTrack,
                                                    int64_t firstFrame, uint32_t frameCount,
                                                    uint32_t* framesRead, uint8_t** data);
/* Nonzero for a movie from the maker's cameras; 0 otherwise and for a null handle. */
QB_MOVIE_EXPORT int QTVReadIsSupportedZorviSource(CQuickTimeVideoReader* videoReader);
/* Pointers handed out belong to the handle and stay valid until QTVReadFileClose. */
QB_MOVIE_EXPORT QTVResult QTVReadGetUserDataFields(CQuickTimeVideoReader* videoReader, char** firmware,
                                                   uint8_t** cameraID, uint32_t* cameraIDLength,
                                                   uint32_t* firstSettingsWord, uint8_t** lens,
                                                   uint32_t* lensLength, uint32_t** settings,
                                                   uint32_t* settingsLength, char** fieldOfView,
                                                   uint32_t* fieldOfViewLength);
QB_MOVIE_EXPORT QTVResult QTVReadFileClose(CQuickTimeVideoReader* videoReader);

#ifdef __cplusplus
}
#endif

#endif
