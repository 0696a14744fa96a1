#ifndef QBHD_CODEC_H
#define QBHD_CODEC_H
/* The intermediate codec's decoder (QBHDDecoder) and encoder (QBHDEncoder) libraries: plain
 * C calls over opaque handles. Every call answers a 32-bit status, 0 on success. A handle
 * serves one thread at a time; any number of threads may use handles of their own at once.
 * The frame format is codec/FORMAT.md. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QBHD_BUILDING)
#define QBHD_API __attribute__((visibility("default")))
#else
#define QBHD_API
#endif

typedef int32_t QBHD_Error;
typedef uint32_t QBHD_PixelFormat; /* four characters, the first in the high byte: 'BGRA' */
typedef int32_t QBHD_EncodedFormat;
typedef int32_t QBHD_EncodingQuality;

typedef struct QBHD_Decoder QBHD_Decoder;
typedef struct QBHD_Encoder QBHD_Encoder;
typedef struct QBHD_Metadata QBHD_Metadata;

enum {
  QBHD_ERR_NONE = 0,
  QBHD_ERR_INVALID_ARGUMENT = 1,   /* a null handle or pointer, a value out of range */
  QBHD_ERR_BAD_SAMPLE = 2,         /* truncated, corrupt or not a sample of this codec */
  QBHD_ERR_UNSUPPORTED_FORMAT = 3, /* pixel format, encoded format or resolution */
  QBHD_ERR_NOT_PREPARED = 4,       /* decode or encode before the prepare call */
  QBHD_ERR_OUT_OF_MEMORY = 5,
  QBHD_ERR_BUFFER_TOO_SMALL = 6,   /* a pitch or buffer too small for the output */
  QBHD_ERR_NOT_FOUND = 7,          /* no such metadata tag */
  QBHD_ERR_MISMATCH = 8            /* a sample of another size or format than prepared for */
};

/* Encoded formats. */
enum {
  QBHD_ENCODED_YCBCR422 = 0, /* Y, Cb, Cr with chroma at half width */
  QBHD_ENCODED_RGB444 = 1,   /* R, G, B through a reversible colour transform */
  QBHD_ENCODED_RGBA4444 = 2, /* the same plus alpha */
  QBHD_ENCODED_BAYER = 3,    /* a 16-bit sensor mosaic ("BYR4" input, "BYR2" output) */
  QBHD_ENCODED_YCBCR444 = 4  /* Y, Cb, Cr at full width */
};

/* Encoder flags. */
enum {
  QBHD_FLAG_INTERLACED = 0x1,
  QBHD_FLAG_BAYER = 0x30,
  QBHD_FLAG_STEREO = 0x800 /* one image holding the left eye above the right */
};

/* QBHD_ParseSampleHeader: word 0 describes the kind of sample (encoded format, bits 0-7;
 * coded depth, bits 8-15; channel count, bits 16-23), word 1 is the channel count, words 2
 * and 3 the width and height of one channel (eye). */
typedef struct QBHD_SampleHeader {
  uint32_t formatWord;
  uint32_t channels;
  uint32_t width;
  uint32_t height;
} QBHD_SampleHeader;

/* QBHD_GetSampleInfo tags. */
enum { QBHD_INFO_CHANNELS = 0, QBHD_INFO_ENCODED_FORMAT = 5 };

/* Metadata type codes: 1 text, 2 32-bit number, 4 byte, 5 32-bit floats, 7 16-byte
 * identifier, 9 32-bit values; 10 (QBHD_SetActiveMetadata with tag 0 only) a whole tuple
 * stream made active as one block. */
enum { QBHD_METADATA_STREAM = 10 };

/* ---- QBHDDecoder ---- */
QBHD_API QBHD_Error QBHD_OpenDecoder(QBHD_Decoder** decoder, const void* allocator);
QBHD_API QBHD_Error QBHD_CloseDecoder(QBHD_Decoder* decoder);
QBHD_API QBHD_Error QBHD_ParseSampleHeader(const void* sample, size_t size,
                                           QBHD_SampleHeader* header);
/* Formats the sample decodes to, best first; count may be null. */
QBHD_API QBHD_Error QBHD_GetOutputFormats(QBHD_Decoder* decoder, const void* sample, size_t size,
                                          QBHD_PixelFormat* formats, int capacity, int* count);
/* resolution 1 full, 2 half, 3 quarter, 4 eighth: the output is the channel size shifted
 * right by 0 to 3. The requested width and height are not used (0 is fine). */
QBHD_API QBHD_Error QBHD_PrepareToDecode(QBHD_Decoder* decoder, int width, int height,
                                         QBHD_PixelFormat format, int resolution, uint32_t flags,
                                         const void* sample, size_t size, int* actualWidth,
                                         int* actualHeight, QBHD_PixelFormat* actualFormat);
/* Writes the prepared height of rows, each at most `pitch` bytes apart. */
QBHD_API QBHD_Error QBHD_DecodeSample(QBHD_Decoder* decoder, const void* sample, size_t size,
                                      void* output, int pitch);
QBHD_API QBHD_Error QBHD_GetSampleInfo(QBHD_Decoder* decoder, const void* sample, size_t size,
                                       uint32_t tag, void* value, size_t valueSize);
/* The one-eighth picture ((width + 7) / 8 by (height + 7) / 8) of the first channel as
 * big-endian "DPX0" words; never writes more than bufferSize bytes. */
QBHD_API QBHD_Error QBHD_GetThumbnail(QBHD_Decoder* decoder, const void* sample, size_t size,
                                      void* buffer, size_t bufferSize, uint32_t flags, int* width,
                                      int* height, size_t* written);

QBHD_API QBHD_Error QBHD_OpenMetadata(QBHD_Metadata** metadata);
QBHD_API QBHD_Error QBHD_CloseMetadata(QBHD_Metadata* metadata);
/* Reads the sample's tuples (selector 0, 1 or 2: the first channel's own tuples). */
QBHD_API QBHD_Error QBHD_InitSampleMetadata(QBHD_Metadata* metadata, uint32_t selector,
                                            const void* sample, size_t size);
/* The payload of a tag; type and size may be null. Valid while the handle is unchanged. */
QBHD_API QBHD_Error QBHD_FindMetadata(QBHD_Metadata* metadata, uint32_t tag, uint32_t* type,
                                      const void** data, uint32_t* size);
/* The whole tuple stream read from the sample, valid while the handle is unchanged. */
QBHD_API QBHD_Error QBHD_ReadMetadataFromSample(QBHD_Metadata* metadata, const void** data,
                                                size_t* size);
QBHD_API QBHD_Error QBHD_ClearActiveMetadata(QBHD_Decoder* decoder, QBHD_Metadata* metadata);
/* Overrides one value (or, with tag 0 and type 10, every tuple of a stream) for the following
 * decodes: CACT (1 left eye, 2 right eye, 3 a mix chosen by CMIX), CMIX, CMVL (1 swaps the
 * eyes), and PRCS with the clip corrections of codec/FORMAT.md, "Corrections". */
QBHD_API QBHD_Error QBHD_SetActiveMetadata(QBHD_Decoder* decoder, QBHD_Metadata* metadata,
                                           uint32_t tag, uint32_t type, const void* data,
                                           size_t size);

/* ---- QBHDEncoder ---- */
QBHD_API QBHD_Error QBHD_OpenEncoder(QBHD_Encoder** encoder, const void* allocator);
QBHD_API QBHD_Error QBHD_CloseEncoder(QBHD_Encoder* encoder);
/* quality 1 (smallest) to 5 (lossless); 4 is the usual choice. */
QBHD_API QBHD_Error QBHD_PrepareToEncode(QBHD_Encoder* encoder, int width, int height,
                                         QBHD_PixelFormat format, QBHD_EncodedFormat encoded,
                                         uint32_t flags, QBHD_EncodingQuality quality);
/* Reads the prepared height of rows `pitch` bytes apart; with the stereo flag, twice as many
 * (the left eye above the right). */
QBHD_API QBHD_Error QBHD_EncodeSample(QBHD_Encoder* encoder, const void* pixels, int pitch);
/* The same from a buffer of `size` bytes: QBHD_ERR_BUFFER_TOO_SMALL, nothing read, when the rows
 * it would read do not all lie inside it. */
QBHD_API QBHD_Error QBHD_EncodeSampleInBuffer(QBHD_Encoder* encoder, const void* pixels,
                                              size_t size, int pitch);
/* The last sample, owned by the encoder until its next call. */
QBHD_API QBHD_Error QBHD_GetSampleData(QBHD_Encoder* encoder, const void** data, size_t* size);

QBHD_API QBHD_Error QBHD_MetadataOpen(QBHD_Metadata** metadata);
/* Adds the tuple or replaces the one with the same tag. */
QBHD_API QBHD_Error QBHD_MetadataAdd(QBHD_Metadata* metadata, uint32_t tag, uint32_t type,
                                     size_t size, const void* data, uint32_t flags);
/* Copies the tuples into the encoder for the following samples: attach again after a change. */
QBHD_API QBHD_Error QBHD_MetadataAttach(QBHD_Encoder* encoder, QBHD_Metadata* metadata);
QBHD_API QBHD_Error QBHD_MetadataClose(QBHD_Metadata* metadata);

#ifdef __cplusplus
}
#endif

#endif
