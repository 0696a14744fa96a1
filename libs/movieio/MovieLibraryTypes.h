/* Types shared by the movie reader and writer libraries (MovieReader64, MovieWriter64,
   MovieWriter32). Plain C, so that any program can call the libraries. */
#ifndef QB_MOVIE_LIBRARY_TYPES_H
#define QB_MOVIE_LIBRARY_TYPES_H

#include <stdint.h>

#if defined(__GNUC__)
#define QB_MOVIE_EXPORT __attribute__((visibility("default")))
#else
#define QB_MOVIE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every exported function. */
typedef int QTVResult;
enum {
    kQTVSuccess = 0,
    kQTVNullArgument = 1,      /* a required out-pointer (reader) or the handle is null */
    kQTVNoMemory = 2,          /* the handle cannot be allocated */
    kQTVCannotOpen = 4099,     /* the movie cannot be opened or created, or is not open */
    kQTVReadFailed = 4100,     /* a query or a read of the reader failed */
    kQTVWriteFailed = 4101,    /* a sample or the movie cannot be written */
    kQTVThreadRefused = 4105   /* the movie cannot be attached to or detached from the thread */
};

/* Start time code handed out by the reader; the reel name comes from malloc (caller frees). */
typedef struct QBQT_RTimeCodeID {
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t frames;
    uint32_t flags; /* bit 0: drop-frame */
    char* reelName;
} QBQT_RTimeCodeID;

/* Start time code given to the writers; the library copies it. */
typedef struct QBQT_TimeCodeID {
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t frames;
    uint32_t flags; /* bit 0: drop-frame */
    const char* reelName;
} QBQT_TimeCodeID;

/* Video codec of a written movie; values above 8 behave as 0. */
typedef uint32_t QBQT_EncoderFormat;
enum {
    kQBQTFormatQBHD = 0,
    kQBQTFormatJPEG2000 = 1,
    kQBQTFormatProRes422HQ = 2,
    kQBQTFormatV210 = 3,
    kQBQTFormatProRes422 = 4,
    kQBQTFormatDVCPROHD = 5,
    kQBQTFormatProResLT = 6,
    kQBQTFormatProRes4444 = 7,
    kQBQTFormatH264 = 8
};

/* Depth choice: 2 asks for 32-bit depth of the intermediate codec, 1 forces 24-bit. */
typedef uint32_t QBQT_FCP_Optimize;

/* Audio format flags, as the writers take them and the reader gives them. */
enum { kQTVAudioFlagBigEndian = 2, kQTVAudioFlagSignedInteger = 4 };

#ifdef __cplusplus
}
#endif

#endif
