#pragma once
// Engine-to-application callback records: a procedure, a callback kind and a target object.
// Calling a record runs its procedure on the calling thread; the standard procedures send the
// kind's message to the target when the target implements that kind's delegate interface and do
// nothing otherwise. Records hold a counted reference to their target.

#include <functional>
#include <memory>
#include <string>

enum GlobalCallerCallSpecifier : unsigned {
    GlobalCallerNormalizedPlayListLocation = 1,
    GlobalCallerFrameIndexPlayListLocation = 2,
    GlobalCallerNormalizedExportProgress = 3,
    GlobalCallerFrameIndexExportProgress = 4,
    GlobalCallerExportFinished = 5,
    GlobalCallerAssetEditingPlayHeadStateChanged = 6,
    GlobalCallerPlayBackStoppedInternally = 7,
    GlobalCallerImagePropertiesQuery = 8,
    GlobalCallerImageLoadPixelData = 9,
    GlobalCallerPlayListChanged = 10,
    GlobalCallerFileNameQuery = 11,
    GlobalCallerExtractAssetEditingPlayList = 12,
    GlobalCallerReleaseAssetEditingPlayList = 13,
    GlobalCallerCursorChanged = 14,
    GlobalCallerSetQuorbeamMetadataToDefault = 15,
    GlobalCallerFontPropertiesQuery = 16,
    GlobalCallerPlayListPropertiesChanged = 17,
};

// Base of every object that records may target.
class GlobalCallerCallTarget {
public:
    virtual ~GlobalCallerCallTarget() = default;
};

// The delegate interfaces of the kinds; a target implements those it answers. A record whose kind
// is not one of its payload class's kinds sends nothing.
class GlobalCallerNormalizedLocationDelegate {
public:
    virtual ~GlobalCallerNormalizedLocationDelegate() = default;
    virtual void normalizedPlayListLocationUpdated(double location) = 0;
};
class GlobalCallerFrameIndexLocationDelegate {
public:
    virtual ~GlobalCallerFrameIndexLocationDelegate() = default;
    virtual void frameIndexPlayListLocationUpdated(unsigned frame) = 0;
};
class GlobalCallerPropertiesChangedDelegate {
public:
    virtual ~GlobalCallerPropertiesChangedDelegate() = default;
    virtual void playListPropertiesChangedNotification() = 0;
};
// Why the engine cannot put a file in the place of a missing one.
enum class GlobalCallerReplacementFault : unsigned {
    None = 0,         // it can
    NotAMovie = 1,    // no movie the engine's readers describe (text, cut short, unreadable)
    OtherCodec = 2,   // a movie of a codec the engine does not decode (an unconverted movie)
    TooShort = 3,     // fewer frames than the entry uses
    MovieForStill = 4,  // a movie for a still picture (a clip of one frame)
    StillForMovie = 5,  // a still picture for a movie
    OtherFrameRate = 6,  // pictures at another rate than the entry's: another clip
    OtherFrameSize = 7,  // pictures of another size than the entry's: another clip
    // A movie the entry could play, but its first frame carries another camera time code than the
    // clip's movie did: another clip's movie, unless the person knows better. Not a refusal.
    OtherTimeCode = 8,
};
// The engine's own test of a file meant to replace the missing one of one entry.
using GlobalCallerReplacementCheck = std::function<GlobalCallerReplacementFault(const std::string& path)>;
// What the project stored of the clip whose file is missing, for the person asked to find it:
// its picture size and frame rate (scale frames in rate seconds); zeros where the entry has none
// (a sound).
struct GlobalCallerMissingClip {
    unsigned width = 0, height = 0, rate = 0, scale = 0;
};

class GlobalCallerFileNameQueryDelegate {
public:
    virtual ~GlobalCallerFileNameQueryDelegate() = default;
    // The replacement file, or false when the application has none.
    virtual bool fileMissing(const std::string& name, std::string* newFileName) = 0;
    // The same, with the test the engine will make of the answer (empty when it makes none), so
    // that the application can refuse an answer before it keeps it. Without an override the
    // test is passed over.
    // `clip` says what the project stored of the missing clip.
    virtual bool fileMissingWithCheck(const std::string& name, const GlobalCallerReplacementCheck& check,
                                      const GlobalCallerMissingClip& clip, std::string* newFileName)
    {
        (void)check;
        (void)clip;
        return fileMissing(name, newFileName);
    }
    // Asked when no file was given: whether the entry stays as it was read, its file missing, to be
    // looked for again the next time (a project's clips), rather than being left out. Without an
    // override it is left out.
    virtual bool keepsMissingFile(const std::string& name)
    {
        (void)name;
        return false;
    }
};
class GlobalCallerFontPropertiesQueryDelegate {
public:
    virtual ~GlobalCallerFontPropertiesQueryDelegate() = default;
    // Each answer may be left unset (false).
    virtual void fontMissing(const std::string& path, const std::string& token, bool* hasPath, std::string* newPath,
                             bool* hasToken, std::string* newToken) = 0;
};

class GlobalCallerNormalizedExportProgressDelegate {
public:
    virtual ~GlobalCallerNormalizedExportProgressDelegate() = default;
    virtual void normalizedExportProgressUpdated(double progress) = 0;
};
class GlobalCallerFrameIndexExportProgressDelegate {
public:
    virtual ~GlobalCallerFrameIndexExportProgressDelegate() = default;
    virtual void frameIndexExportProgressUpdated(unsigned frame) = 0;
};
class GlobalCallerExportFinishedDelegate {
public:
    virtual ~GlobalCallerExportFinishedDelegate() = default;
    virtual void exportFinishedNotification(unsigned status) = 0;
};
class GlobalCallerAssetEditingPlayHeadStateChangedDelegate {
public:
    virtual ~GlobalCallerAssetEditingPlayHeadStateChangedDelegate() = default;
    virtual void assetEditingPlayListPlayHeadStateChanged(unsigned state) = 0;
};
class GlobalCallerPlayBackStoppedInternallyDelegate {
public:
    virtual ~GlobalCallerPlayBackStoppedInternallyDelegate() = default;
    virtual void mediaPlayerPlaybackStoppedInternally() = 0;
};
// Interface images by name (kinds 8 and 9). The receiver reports through the pointers, its error
// included; the answer it returns is not read.
class GlobalCallerUILayerEnabledImageAccessDelegate {
public:
    virtual ~GlobalCallerUILayerEnabledImageAccessDelegate() = default;
    virtual int getPropertiesForImage(const std::string& name, unsigned* width, unsigned* height, int* colorSpace,
                                      int* bitDepth, unsigned* numAC, unsigned* pixelBufferSize, int* error) = 0;
    virtual int loadPixelDataForImage(const std::string& name, void* pixelBuffer, unsigned width, unsigned height,
                                      int colorSpace, int bitDepth, unsigned numAC, unsigned pixelBufferSize,
                                      int* error) = 0;
};
class GlobalCallerPlayListChangedDelegate {
public:
    virtual ~GlobalCallerPlayListChangedDelegate() = default;
    // The name is spelled so.
    virtual void playListChangedNofitication(void* storyboard) = 0;
};
// Kinds 12 and 13.
class GlobalCallerAssetEditingPlayListDelegate {
public:
    virtual ~GlobalCallerAssetEditingPlayListDelegate() = default;
    virtual void extractAssetEditingPlayList(void* primaryEntry, int playListType) = 0;
    virtual void releaseAssetEditingPlayList() = 0;
};
class GlobalCallerCursorChangedDelegate {
public:
    virtual ~GlobalCallerCursorChangedDelegate() = default;
    virtual void cursorChanged(int cursor) = 0;
};
class GlobalCallerSetQuorbeamMetadataToDefaultDelegate {
public:
    virtual ~GlobalCallerSetQuorbeamMetadataToDefaultDelegate() = default;
    virtual void setQuorbeamMetadataToDefault() = 0;
};

// Records are copied, never assigned: a holder replacing the record of a slot drops its copy and
// copies the new one, and a copy never carries more than procedure, kind and target over from a
// record a holder received (holders set the payload before each call).
class GlobalCallerCallType {
public:
    using Procedure = void (*)(GlobalCallerCallType* record);
    GlobalCallerCallType(std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind,
                         Procedure procedure)
        : procedure_(procedure), kind_(kind), target_(std::move(target))
    {
    }
    GlobalCallerCallType(const GlobalCallerCallType&) = default;
    GlobalCallerCallType& operator=(const GlobalCallerCallType&) = delete;
    virtual ~GlobalCallerCallType() = default;

    void Call()
    {
        if (procedure_) procedure_(this);
    }
    // The same registration: procedure, kind and target equal; the payload is not compared.
    bool SameRegistration(const GlobalCallerCallType& other) const
    {
        return procedure_ == other.procedure_ && kind_ == other.kind_ && target_ == other.target_;
    }
    GlobalCallerCallSpecifier Kind() const { return kind_; }
    GlobalCallerCallTarget* Target() const { return target_.get(); }

private:
    Procedure procedure_;
    GlobalCallerCallSpecifier kind_;
    std::shared_ptr<GlobalCallerCallTarget> target_;
};

class GlobalCallerCallType_double_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_double_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                          GlobalCallerCallSpecifier kind = GlobalCallerNormalizedPlayListLocation,
                                          Procedure procedure = &Send);
    double payload = 0.0;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_uint32_t_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_uint32_t_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                            GlobalCallerCallSpecifier kind = GlobalCallerFrameIndexPlayListLocation,
                                            Procedure procedure = &Send);
    unsigned payload = 0;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallTypeProcedure : public GlobalCallerCallType {
public:
    GlobalCallerCallTypeProcedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                  GlobalCallerCallSpecifier kind = GlobalCallerPlayListPropertiesChanged,
                                  Procedure procedure = &Send);
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_FileNameQuery_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_FileNameQuery_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                 GlobalCallerCallSpecifier kind = GlobalCallerFileNameQuery,
                                                 Procedure procedure = &Send);
    std::string missingFileName;             // in
    GlobalCallerReplacementCheck check;      // in; may be empty
    GlobalCallerMissingClip clip;            // in; zeros when unknown
    std::string* newFileName = nullptr;      // out; untouched when the application has no answer
    bool* keepMissing = nullptr;             // out; without an answer, whether the entry stays as read
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_FontPropertiesQuery_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_FontPropertiesQuery_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                       GlobalCallerCallSpecifier kind = GlobalCallerFontPropertiesQuery,
                                                       Procedure procedure = &Send);
    std::string fontPath, fontToken;     // in
    std::string* newFontPath = nullptr;  // out
    std::string* newFontToken = nullptr;  // out
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_voidptr_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_voidptr_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                           GlobalCallerCallSpecifier kind = GlobalCallerPlayListChanged,
                                           Procedure procedure = &Send);
    void* payload = nullptr;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(
        std::shared_ptr<GlobalCallerCallTarget> target,
        GlobalCallerCallSpecifier kind = GlobalCallerExtractAssetEditingPlayList, Procedure procedure = &Send);
    void* primaryEntry = nullptr;
    int playListType = 0;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_ImagePropertiesQuery_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_ImagePropertiesQuery_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                        GlobalCallerCallSpecifier kind = GlobalCallerImagePropertiesQuery,
                                                        Procedure procedure = &Send);
    std::string imageName;  // in
    // out, the caller's
    unsigned* width = nullptr;
    unsigned* height = nullptr;
    int* colorSpace = nullptr;
    int* bitDepth = nullptr;
    unsigned* numAC = nullptr;
    unsigned* pixelBufferSize = nullptr;
    int* error = nullptr;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_ImageLoadPixelData_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_ImageLoadPixelData_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                      GlobalCallerCallSpecifier kind = GlobalCallerImageLoadPixelData,
                                                      Procedure procedure = &Send);
    std::string imageName;
    void* pixelBuffer = nullptr;  // the caller's, filled by the receiver
    unsigned width = 0, height = 0;
    int colorSpace = 0, bitDepth = 0;
    unsigned numAC = 0, pixelBufferSize = 0;
    int* error = nullptr;  // out
    static void Send(GlobalCallerCallType* record);
};
