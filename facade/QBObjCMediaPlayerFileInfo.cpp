/*
 * Opens a movie file with the reader that suits its type and then answers questions about it by
 * passing them to that reader. CreateWithFileName is the one place that sets reader_, and it does
 * so only after the file has opened. Closing does not reset reader_, so later calls still go to
 * the reader and do not answer 1.
 */
#include "facade/QBObjCMediaPlayerFileInfo.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/render/QBMediaPlayerImporterManager.h"

using namespace QBMediaPlayerStatus;

// Defined here because the header only forward-declares the reader, whose complete type unique_ptr
// needs for deletion.
QBObjCMediaPlayerFileInfo::QBObjCMediaPlayerFileInfo() = default;
QBObjCMediaPlayerFileInfo::~QBObjCMediaPlayerFileInfo() = default;

std::unique_ptr<QBObjCMediaPlayerFileInfo> QBObjCMediaPlayerFileInfo::CreateWithFileName(const std::string& path)
{
    // The last extension decides, so a folder named "x.mov" does not make an AVI a movie.
    QBMediaPlayerEnums::FileType type = QBMediaPlayerEnums::FileTypeNone;
    if (path.empty() || QBMediaPlayerImporterManager::GetFileType(path, &type) != Success) return nullptr;
    std::unique_ptr<QBMediaPlayerFileReader> reader;
    // MP4 and movie files share one reader class; only AVI has its own.
    switch (type) {
    case QBMediaPlayerEnums::FileTypeMovie:
    case QBMediaPlayerEnums::FileTypeMP4: reader = std::make_unique<QBMediaPlayerMOVFileReader>(); break;
    case QBMediaPlayerEnums::FileTypeAVI: reader = std::make_unique<QBMediaPlayerAVIFileReader>(); break;
    // Any other type, FileTypeNone included, leaves here, so reader is set whenever the code below
    // runs.
    default: return nullptr;
    }
    // A reader that fails to open is deleted with the local pointer, so no wrapper ever holds one.
    if (reader->Open(path) != Success) return nullptr;
    std::unique_ptr<QBObjCMediaPlayerFileInfo> info(new QBObjCMediaPlayerFileInfo());
    info->reader_ = std::move(reader);
    return info;
}

int QBObjCMediaPlayerFileInfo::close() { return reader_ ? int(reader_->Close()) : int(NotValid); }

// The out-pointers already have the types the reader's methods take, so they go straight through
// without a local copy.
#define QB_FORWARD(call) return reader_ ? int(reader_->call) : int(NotValid)

int QBObjCMediaPlayerFileInfo::getVideoCodecType(unsigned* code) { QB_FORWARD(GetVideoCodecType(code)); }
// Delivers the height as well as the width, both from one reader call.
int QBObjCMediaPlayerFileInfo::getVideoFrameWidth(unsigned* w, unsigned* h) { QB_FORWARD(GetVideoFrameDimensions(w, h)); }
int QBObjCMediaPlayerFileInfo::getVideoFrameRate(unsigned* r, unsigned* s) { QB_FORWARD(GetVideoFrameRateAndScale(r, s)); }
int QBObjCMediaPlayerFileInfo::getVideoNumberOfFrames(unsigned* n) { QB_FORWARD(GetVideoNumberOfFrames(n)); }
int QBObjCMediaPlayerFileInfo::getVideoPixelAspectRatio(unsigned* x, unsigned* y) { QB_FORWARD(GetVideoPixelAspectRatio(x, y)); }
int QBObjCMediaPlayerFileInfo::getVideoNumberOfStreams(unsigned* n) { QB_FORWARD(GetVideoNumberOfStreams(n)); }
// The track number in this and the following audio getters is handed on as given; its range is not
// checked here.
int QBObjCMediaPlayerFileInfo::getAudioTrackSampleSize(unsigned t, unsigned* v) { QB_FORWARD(GetAudioSampleSize(t, v)); }
int QBObjCMediaPlayerFileInfo::getAudioTrackBitsPerSample(unsigned t, unsigned short* v) { QB_FORWARD(GetAudioBitsPerSample(t, v)); }
int QBObjCMediaPlayerFileInfo::getAudioTrackFrameSize(unsigned t, unsigned* v) { QB_FORWARD(GetAudioFrameSize(t, v)); }
int QBObjCMediaPlayerFileInfo::getAudioTrackNumberOfAudioChannels(unsigned t, unsigned* v) { QB_FORWARD(GetAudioNumberOfChannels(t, v)); }
int QBObjCMediaPlayerFileInfo::getAudioTrackSampleRate(unsigned t, unsigned* v) { QB_FORWARD(GetAudioSampleRate(t, v)); }
int QBObjCMediaPlayerFileInfo::getAudioTrackDataFormat(unsigned t, unsigned* v) { QB_FORWARD(GetAudioDataFormat(t, v)); }

#undef QB_FORWARD

// Reads into a local because the reader delivers an enum while the caller holds an int. On failure
// the caller's value stays as it was.
int QBObjCMediaPlayerFileInfo::getVideoEncodeFormat(int* format)
{
    if (!reader_) return int(NotValid);
    if (!format) return int(BadArgument);
    QBMediaPlayerEnums::VideoEncodeFormat value{};
    const unsigned s = reader_->GetVideoEncodeFormat(&value);
    if (s != Success) return int(s);
    *format = int(value);
    return 0;
}

// The test of reader_ comes first and short-circuits, so an empty wrapper answers yes without
// touching a reader. A yes therefore does not show that a file was opened; a status method
// answering 1 tells the empty case apart.
bool QBObjCMediaPlayerFileInfo::hasVideo() { return !reader_ || reader_->HasVideo(); }
bool QBObjCMediaPlayerFileInfo::hasAudio() { return !reader_ || reader_->HasAudio(); }
bool QBObjCMediaPlayerFileInfo::isSupportedZorviSourceFile() { return !reader_ || reader_->IsSupportedZorviSourceFile(); }
