/*
 * Defines a common query interface for the media information of a track and the classes that
 * answer it. The base class answers each query with a neutral result, and a derived class
 * overrides those that make sense for its kind, so callers can ask without knowing the kind. Video
 * and sound share a template that differs in the media header and the kind code, while time code
 * has a class of its own because its header comes in two forms. A new atom is prepared once, and
 * its sample table is then reached through SampleTable().
 */
#pragma once
// 'minf': the query interface through which the movie reaches samples, formats and time-code
// facts of a track, and its three classes, one per media kind ('vide', 'soun', 'tmcd'), with
// their header atoms 'vmhd', 'smhd', 'gmhd' and 'gmin' (or the MP4 null header 'nmhd').

#include "libs/movie/HandlerReferenceAtom.h"
#include "libs/movie/SampleTableAtom.h"
#include "libs/movie/TimeCodeMediaHandlerAtom.h"

namespace QuorbeamQuickTime64Atom {

// Can be created by itself: it then stands for a 'minf' of no particular kind, which reports type
// 0 and answers the queries with kAbsent, false or null.
class MediaInformationAtom : public QuickTimeAtom {
public:
    MediaInformationAtom() : QuickTimeAtom(FourCC("minf")) {}
    // Copies with the class that defines the override. A further subclass without its own Clone
    // would be cut down to its parent class when copied through a base pointer. The caller owns
    // the result.
    virtual MediaInformationAtom* Clone() const { return new MediaInformationAtom(*this); }
    void Dump(DumpSink& out, unsigned indent) const override;

    virtual uint32_t GetActualType() const { return 0; }
    // The table classes override this with a plain kOk that builds nothing and ignores the
    // argument; the time-code class keeps kAbsent.
    virtual int BuildOptimizationTable(bool) { return kAbsent; }
    virtual int GetVideoSampleRetrievalInformationFromSampleTime(int64_t, uint64_t*, uint32_t*, uint64_t*,
                                                                 uint32_t*) const { return kAbsent; }
    // Overriding just one of two overloads would hide the other for calls through the derived
    // type, so the video class overrides both.
    virtual int GetVideoSampleRetrievalInformationFromSampleTime(int64_t, uint64_t*, uint32_t*) const { return kAbsent; }
    virtual int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*, uint64_t*,
                                                                  uint32_t*) const { return kAbsent; }
    virtual int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t, uint64_t*, uint32_t*) const { return kAbsent; }
    virtual int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t, uint64_t*, uint32_t*, uint64_t*,
                                                                uint32_t*) const { return kAbsent; }
    virtual int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t, uint64_t*, uint32_t*) const { return kAbsent; }
    // The time-code class does not override this or the other general sample queries, so they
    // return kAbsent there even when it has a sample table.
    virtual int IsKeyFrame(uint32_t, uint8_t*) const { return kAbsent; }
    virtual int SampleIndex(int64_t, uint32_t*) const { return kAbsent; }
    virtual int SampleTime(uint32_t, int64_t*) const { return kAbsent; }
    virtual int GetDataFormat(uint32_t*) const { return kAbsent; }
    virtual int GetVideoSampleSize(uint32_t, uint32_t*) const { return kAbsent; }
    virtual int GetNumberOfSamples(uint32_t*) const { return kAbsent; }
    virtual int GetNumAudioChannels(uint32_t*) const { return kAbsent; }
    virtual int GetAudioSampleRate(uint32_t*) const { return kAbsent; }
    // The sample rate as a real number, for rates the 16.16 form cannot hold.
    virtual int GetAudioSampleRateReal(double*) const { return kAbsent; }
    virtual int GetAudioBytesPerSample(uint32_t*) const { return kAbsent; }
    virtual int GetAudioBitsPerSample(uint16_t*) const { return kAbsent; }
    virtual int GetAudioFrameSize(uint32_t*) const { return kAbsent; }
    virtual int GetColorMatrix(uint16_t*, uint16_t*, uint16_t*) const { return kAbsent; }
    virtual int GetPixelAspectRatio(uint32_t*, uint32_t*) const { return kAbsent; }
    virtual int GetAudioEndian(uint16_t*) const { return kAbsent; }
    virtual int GetTimeCodeCalculationInformation(uint32_t*, uint32_t*, uint8_t*, char*, uint32_t) const {
        return kAbsent;
    }
    virtual int GetTimeCodeRetrievalInformation(uint64_t*, uint32_t*, uint64_t*, uint32_t*) const { return kAbsent; }
    // The time-code class inherits this false as well, so its table has to be detected through
    // SampleTable().
    virtual bool HasSampleTableAtom() const { return false; }
    virtual const SampleTableAtom* SampleTable() const { return nullptr; }
    // Lets writers change the table in place. The pointer stays owned by the atom and becomes
    // invalid when the atom drops its tables or is destroyed.
    virtual SampleTableAtom* SampleTable() { return nullptr; }
};

class VideoMediaInformationHeaderAtom : public QuickTimeAtomStandardToFlags {
public:
    // The ISO media format defines 'vmhd' with flags 1, so a newly made atom starts with that
    // value; the sound and 'gmin' headers set no flags here.
    VideoMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags(FourCC("vmhd")) { SetFlags(1); }
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // Version and flags take 4 bytes and the four 16-bit fields take 8, which makes 12. With an
    // 8-byte atom header the total is 20.
    uint64_t Size() const override { return HeaderLength() + 12; }
    void Dump(DumpSink& out, unsigned indent) const override;
    uint16_t graphicsMode = 64;
    // FieldsOf lists these elements one by one, so another array length needs a change there and
    // in Size().
    uint16_t opColor[3] = {32768, 32768, 32768};
};

class SoundMediaInformationHeaderAtom : public QuickTimeAtomStandardToFlags {
public:
    SoundMediaInformationHeaderAtom() : QuickTimeAtomStandardToFlags(FourCC("smhd")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // 4 bytes of version and flags plus two 16-bit fields.
    uint64_t Size() const override { return HeaderLength() + 8; }
    void Dump(DumpSink& out, unsigned indent) const override;
    // Kept as the raw 16 bits without a sign, so the bytes FF 00 show up as 65280 in a dump.
    uint16_t balance = 0;
    uint16_t reserved = 0;
};

class BaseMediaInfoAtom : public QuickTimeAtomStandardToFlags {
public:
    BaseMediaInfoAtom() : QuickTimeAtomStandardToFlags(FourCC("gmin")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // 4 bytes of version and flags plus six 16-bit fields: the four of the video header followed
    // by the two of the sound header.
    uint64_t Size() const override { return HeaderLength() + 16; }
    void Dump(DumpSink& out, unsigned indent) const override;
    uint16_t graphicsMode = 64;
    uint16_t opColor[3] = {32768, 32768, 32768};
    uint16_t balance = 0;
    uint16_t reserved = 0;
};

// Wraps the required 'gmin' and an optional 'tmcd' child. Being a plain container, it has no
// version and flags of its own, unlike the other headers here.
class BaseMediaInformationHeaderAtom : public QuickTimeAtom {
public:
    BaseMediaInformationHeaderAtom() : QuickTimeAtom(FourCC("gmhd")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    // Works once per atom, as an existing time-code child is not replaced.
    int PrepareForTimeCode();
    BaseMediaInfoAtom info;
    // Empty when the file had no 'tmcd' child; Size, Write and Dump then leave it out.
    CopyPtr<TimeCodeMediaHandlerAtom> timeCodeHandler;
};

// The video and sound classes: a media kind header by value, a handler reference by value,
// optional data information and sample table.
template <class KindHeader, uint32_t Kind>
class TableMediaInformationAtom : public MediaInformationAtom {
public:
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    // The kind is taken from the table and not from the template argument, so an atom without a
    // sample table reports 0 although its class is known.
    uint32_t GetActualType() const override { return table ? table->MediaKind() : 0; }
    int BuildOptimizationTable(bool) override { return kOk; }
    int IsKeyFrame(uint32_t index, uint8_t* isKey) const override;
    int SampleIndex(int64_t time, uint32_t* index) const override;
    int SampleTime(uint32_t index, int64_t* time) const override;
    int GetDataFormat(uint32_t* format) const override;
    int GetNumberOfSamples(uint32_t* count) const override;
    bool HasSampleTableAtom() const override;
    // Null when the 'minf' had no 'stbl' or nothing has been prepared yet.
    const SampleTableAtom* SampleTable() const override { return table.get(); }
    SampleTableAtom* SampleTable() override { return table.get(); }
    // Writer side: 10 when already prepared, 7 out of memory.
    int PrepareTables();
    // Clears exactly the two members that PrepareTables checks, which allows a new attempt after a
    // failed one. Pointers obtained from SampleTable() are invalid afterwards.
    void DropTables() {
        information.reset();
        table.reset();
    }

    // Besides holding the fields, this supplies the atom type that Read searches for.
    KindHeader header;
    // Its contents count only while handlerPresent is true; otherwise Size, Write and DumpBody
    // pass over it.
    HandlerReferenceAtom handler;
    // Whether the 'minf' holds a handler reference (MP4 files have none): one is written back
    // only when it was read or prepared, since readers take a second handler for the media's.
    bool handlerPresent = false;
    CopyPtr<DataInformationAtom> information;
    // Can be empty while information is set, or the other way round, since Read accepts each
    // without the other.
    CopyPtr<SampleTableAtom> table;

protected:
    void DumpBody(DumpSink& out, unsigned indent, const char* name) const;
};

// Adds the picture queries and the video preparation to the shared template. Reading, writing and
// sizing are inherited unchanged.
class VideoMediaInformationAtom : public TableMediaInformationAtom<VideoMediaInformationHeaderAtom, FourCC("vide")> {
public:
    MediaInformationAtom* Clone() const override { return new VideoMediaInformationAtom(*this); }
    void Dump(DumpSink& out, unsigned indent) const override { DumpBody(out, indent, "VideoMediaInformationAtom"); }
    int GetVideoSampleRetrievalInformationFromSampleTime(int64_t t, uint64_t* a, uint32_t* b, uint64_t* c,
                                                         uint32_t* d) const override;
    int GetVideoSampleRetrievalInformationFromSampleTime(int64_t t, uint64_t* a, uint32_t* b) const override;
    int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t i, uint64_t* a, uint32_t* b, uint64_t* c,
                                                          uint32_t* d) const override;
    int GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t i, uint64_t* a, uint32_t* b) const override;
    int GetVideoSampleSize(uint32_t index, uint32_t* size) const override;
    int GetColorMatrix(uint16_t* p, uint16_t* t, uint16_t* m) const override;
    int GetPixelAspectRatio(uint32_t* h, uint32_t* v) const override;
    // Needs an atom without tables; on one that was read or prepared before, it returns the error
    // of PrepareTables and changes nothing.
    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
};

// The sound counterpart of the video class: retrieval goes by frame index, and the format getters
// read the sample description.
class SoundMediaInformationAtom : public TableMediaInformationAtom<SoundMediaInformationHeaderAtom, FourCC("soun")> {
public:
    MediaInformationAtom* Clone() const override { return new SoundMediaInformationAtom(*this); }
    void Dump(DumpSink& out, unsigned indent) const override { DumpBody(out, indent, "SoundMediaInformationAtom"); }
    int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t f, uint64_t* a, uint32_t* b, uint64_t* c,
                                                        uint32_t* d) const override;
    int GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t f, uint64_t* a, uint32_t* b) const override;
    int GetNumAudioChannels(uint32_t* v) const override;
    int GetAudioSampleRate(uint32_t* v) const override;
    int GetAudioSampleRateReal(double* v) const override;
    int GetAudioBytesPerSample(uint32_t* v) const override;
    int GetAudioBitsPerSample(uint16_t* v) const override;
    int GetAudioFrameSize(uint32_t* v) const override;
    int GetAudioEndian(uint16_t* v) const override;
    // Has the same precondition as PrepareForVideo, namely that neither data information nor a
    // sample table exists.
    int PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                        SoundSampleDescription::SupportedCodecFormats format, SoundSampleDescription::Endian endian);
};

// Stands outside the template because its media header has two possible forms and its handler is
// an optional pointer instead of a value with a flag.
class BaseMediaInformationAtom : public MediaInformationAtom {
public:
    MediaInformationAtom* Clone() const override { return new BaseMediaInformationAtom(*this); }
    using MediaInformationAtom::Read;
    // `mediaKind` is the kind given to the new sample table ('tmcd').
    int Read(FileBuffer& buffer, uint32_t mediaKind) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    uint32_t GetActualType() const override { return table ? table->MediaKind() : 0; }
    int GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration, uint8_t* fps, char* reel,
                                          uint32_t reelLength) const override;
    int GetTimeCodeRetrievalInformation(uint64_t* a, uint32_t* b, uint64_t* c, uint32_t* d) const override;
    const SampleTableAtom* SampleTable() const override { return table.get(); }
    SampleTableAtom* SampleTable() override { return table.get(); }
    int PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames);

    // Always constructed, but it belongs to the atom only while nullHeader is empty.
    BaseMediaInformationHeaderAtom header;
    // MP4 time-code tracks carry the null media header 'nmhd' in place of 'gmhd'; when read, it
    // is written back in its place so that the movie stays as it was.
    CopyPtr<QuickTimeAtomStandardToFlags> nullHeader;
    // Set by Read when the 'minf' has a 'hdlr', or by PrepareForTimeCode, which refuses to run if
    // it is already there.
    CopyPtr<HandlerReferenceAtom> handler;
    CopyPtr<DataInformationAtom> information;
    CopyPtr<SampleTableAtom> table;
};

}  // namespace QuorbeamQuickTime64Atom
