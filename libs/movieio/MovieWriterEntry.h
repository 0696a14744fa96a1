#pragma once
// The entry layer both movie-writer libraries share: what a writer's handle holds, and the
// steps of making, writing and closing a movie through it. Each library keeps its own C names,
// its own setup of a new movie and its own way of writing a picture.

#include "libs/movie/QuickTimeWriter.h"
#include "libs/movieio/LibrarySupport.h"

#include <new>

namespace qbmovieio {

// What every writer's handle holds; a library derives its handle from it to add its own state.
struct WriterHandle {
    BasicQuickTimeWriter<SyncFileWriter> writer;
    QuickTime64TimeCodeRecord timeCode;
    bool hasTimeCodeTrack = false;
    bool open = false;
    uint32_t audioTracks = 0;
};

template <class Handle>
class MovieWriterEntry {
public:
    // Makes a handle and sets it up with `create(handle, arguments...)`; a handle whose setup
    // fails is freed.
    template <auto create, class... Arguments>
    static QTVResult FileCreate(Handle** out, const Arguments&... arguments)
    {
        if (!out)
            return kQTVNullArgument;
        *out = nullptr;
        auto* h = new (std::nothrow) Handle;
        if (!h)
            return kQTVNoMemory;
        const QTVResult r = create(h, arguments...);
        if (r != kQTVSuccess) {
            // The partly written file stays, but never as a finished movie.
            h->writer.Abandon();
            delete h;
            return r;
        }
        *out = h;
        return kQTVSuccess;
    }

    // Whether `function` may go on with `h`: 1 for a null handle (named with `expression` on
    // standard error), kQTVCannotOpen for a movie that never opened, else kQTVSuccess.
    static QTVResult Usable(const char* function, const Handle* h, const char* expression = "videoWriter != NULL")
    {
        if (!h)
            return NullHandle(function, expression);
        return h->open ? kQTVSuccess : kQTVCannotOpen;
    }

    // One picture's bytes to the movie through `write(writer, sample)`, the library's own call.
    template <class Write>
    static QTVResult WriteVideo(Handle* h, const void* data, uint32_t size, Write&& write)
    {
        QuickTimeMediaSampleBuffer sample;
        if ((!data && size) || sample.Alloc(size, const_cast<void*>(data)) != 0)
            return kQTVWriteFailed;
        return write(h->writer, sample) == 0 ? kQTVSuccess : kQTVWriteFailed;
    }

    static QTVResult WriteAudioSample(const char* function, Handle* h, const void* data, uint32_t size,
                                      uint32_t frameCount, uint32_t audioTrack)
    {
        if (const QTVResult r = Usable(function, h, "audioWriter != NULL"); r != kQTVSuccess)
            return r;
        if (audioTrack >= h->audioTracks)
            return kQTVWriteFailed;
        QuickTimeMediaSampleBuffer frames;
        if ((!data && size) || frames.Alloc(size, const_cast<void*>(data)) != 0)
            return kQTVWriteFailed;
        return h->writer.WriteAudioFrames(frames, int(audioTrack), frameCount) == 0 ? kQTVSuccess
                                                                                    : kQTVWriteFailed;
    }

    // Writes the time code, closes the movie and frees the handle.
    static QTVResult FileClose(const char* function, Handle* h)
    {
        if (!h)
            return NullHandle(function, "videoWriter != NULL");
        int r = 0;
        if (h->hasTimeCodeTrack)
            r = h->writer.WriteVideoTimeCode(&h->timeCode);
        // A movie whose time code could not be written is not finished either.
        if (r != 0)
            h->writer.Abandon();
        const int closed = h->writer.Close();
        delete h;
        return r == 0 && closed == 0 ? kQTVSuccess : kQTVWriteFailed;
    }
};

}  // namespace qbmovieio
