#include "engine/render/QBMediaPlayerRendererAudible.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

using namespace QBMediaPlayerStatus;

QBMediaPlayerRendererAudible::QBMediaPlayerRendererAudible() = default;
QBMediaPlayerRendererAudible::~QBMediaPlayerRendererAudible() = default;

unsigned QBMediaPlayerRendererAudible::SetBitDepth(QBMediaPlayerEnums::BitDepth) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::GetBitDepth(QBMediaPlayerEnums::BitDepth*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::SetNumChannels(unsigned) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::GetNumChannels(unsigned*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::SetEndian(QBMediaPlayerEnums::Endian) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::GetEndian(QBMediaPlayerEnums::Endian*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::SetPlayList(QBMediaPlayerPlayList*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::RemovePlayList() { return NotValid; }
unsigned QBMediaPlayerRendererAudible::GetAudioChunkSync(unsigned, QBMediaPlayerAudioChunk**, bool) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::AcquireAvailableAudioChunk(QBMediaPlayerAudioChunk**) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::ReleaseAudioChunk(QBMediaPlayerAudioChunk*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::AcquireAvailableSampleBuffer(QBMediaPlayerSampleBuffer**) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::ReleaseSampleBuffer(QBMediaPlayerSampleBuffer*) { return NotValid; }
unsigned QBMediaPlayerRendererAudible::NumTrackedAudioChunks() { return 0; }
unsigned QBMediaPlayerRendererAudible::NumTrackedSampleBuffers() { return 0; }
unsigned QBMediaPlayerRendererAudible::CloseAllFiles() { return NotValid; }
