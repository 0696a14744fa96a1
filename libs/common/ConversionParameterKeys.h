/*
 * Gives each dictionary key as a compile-time string and then gathers them all, in the order of
 * their declaration, into one array of views. Code that wants a certain entry uses its constant;
 * code that has to go through the whole set walks the array. The views point into the constants,
 * which last as long as the program, so there is nothing to set up or free and reading from
 * several threads needs no lock.
 */
#pragma once
// The conversion parameter keys: every dictionary that crosses between the application, the
// plug-ins, the media sources and the conversion pipe (clip descriptions, conversion parameters,
// conversion results) is keyed by these strings. The spellings are part of stored files and of
// what other programs send, misspellings included; the order is the table every copy keeps.
// The table sits in the common library, below both the media sources and the conversion pipe,
// so that neither reaches into the other's folder for it.

#include <array>
#include <string_view>

namespace qb::transcode {

// A new key takes three edits that belong together: the constant, its entry at the same place in
// the table, and the table's size. From here to kConversionDiskFullFlag there are 113 constants
// for 113 entries. A size set too high compiles and leaves empty views at the end, which a loop
// would take for keys; one set too low does not compile.
inline constexpr char kRDCInputSizeReduction[] = "sizeReduction";
// These are arrays, so sizeof counts the closing null: 12 here for the 11 letters of the text.
// Using == on two of the constants compares addresses; make one a std::string_view to compare the
// text.
inline constexpr char kRDCColorMatrix[] = "colorMatrix";
inline constexpr char kRDCDenoise[] = "REDimageDenoise";
inline constexpr char kRDCDetail[] = "REDimageDetail";
// The identifier does not appear in the text here, as with several keys below. To find where a key
// is used, search for both the constant and its string.
inline constexpr char kRDCOLPF[] = "REDLowPassFilter";
inline constexpr char kInPointFrameNumber[] = "InPointFrameNumber";
inline constexpr char kOutPointFrameNumber[] = "OutPointFrameNumber";
inline constexpr char kInHandleSize[] = "InHandleSize";
inline constexpr char kOutHandleSize[] = "OutHandleSize";
// The text has a small c in "Timecode" where the identifier has a capital. String comparison minds
// the case, so a key retyped from the identifier would not match.
inline constexpr char kClipStartTimeCode[] = "ClipStartTimecode";
inline constexpr char kClipSourceFrameRate[] = "SourceClipFrameRate";
inline constexpr char kClipFrameCount[] = "SourceClipFrameCount";
inline constexpr char kSingleClipSelected[] = "SingleClipSelected";
inline constexpr char kAVCHDLite[] = "ClipisAVCHDLite";
inline constexpr char kAVCHDLiteEnable[] = "EnableAVCHDLite";
// The other way round from the start time code: the capital is in the text, "TimeScale", and not
// in the identifier.
inline constexpr char kClipTimescale[] = "ClipTimeScale";
inline constexpr char kClipFrameDuration[] = "ClipFrameDuration";
// The "com.zorvi." prefix is part of the key and has to be there in a lookup. Only some keys carry
// it, so it can be neither added nor stripped by a general rule.
inline constexpr char kSourceClipInterlace[] = "com.zorvi.sourceClipInterlace";
inline constexpr char kSourceCodecFourCC[] = "com.zorvi.codecFourCC";
// This text is also the beginning of the next key, "AudioChannelRemixEnable". A lookup has to
// compare whole strings, since a prefix test would take one for the other.
inline constexpr char kProcessAudioRemix[] = "AudioChannelRemix";
inline constexpr char kRDCAudioRemapEnable[] = "AudioChannelRemixEnable";
inline constexpr char kAudioGain[] = "AudioGain";
inline constexpr char kProcessAudioResample[] = "AudioSpeedChangeResample";
// The identifier says crop while the text ends in "Zoom"; the two keys after it hold the left and
// bottom of the center.
inline constexpr char kRDCCenterCrop[] = "imageResizeCropZoom";
inline constexpr char kRDCCenterLeft[] = "imageResizeCropCenterLeft";
inline constexpr char kRDCCenterBottom[] = "imageResizeCropCenterBottom";
inline constexpr char kRDCPixelAspectRatio[] = "imageResizePixelAspect";
inline constexpr char kRDCResizedHeight[] = "imageResizeHeight";
inline constexpr char kRDCResizedWidth[] = "imageResizeWidth";
inline constexpr char kRDCImageSizeEnable[] = "imageResizeEnable";
inline constexpr char kRDCFisheyeRemovalEnable[] = "fisheyeRemovalEnable";
inline constexpr char kRDCPreserveHorizontalFov[] = "PreserveHorizontalFov";
// Differs from "imageResizeHeight" above by the word "Frame" alone. The two sizes are separate
// sets, each with its own enable key: "imageResizeEnable" there and "imageResizeFrameEnable" here.
inline constexpr char kRDCFrameHeight[] = "imageResizeFrameHeight";
inline constexpr char kRDCFrameWidth[] = "imageResizeFrameWidth";
inline constexpr char kRDCImageFrameEnable[] = "imageResizeFrameEnable";
inline constexpr char kRDCImageFlipHorizontal[] = "imageResizeFlipHorizontal";
inline constexpr char kRDCImageFlipVertical[] = "imageResizeFlipVertical";
inline constexpr char kRDCSpeedChangeEnable[] = "RateChangeEnable";
// The three speed keys share no common beginning: "RateChangeEnable", "ProcessChangedRate" and
// "ProcessAllowChangeRate". They cannot be collected by prefix.
inline constexpr char kRDCSpeedChangeRate[] = "ProcessChangedRate";
inline constexpr char kPRCSpeedChangeAllow[] = "ProcessAllowChangeRate";
inline constexpr char kMOVDeinterlace[] = "videoDeinterlaceEnable";
inline constexpr char kMOVPulldown[] = "videoPulldownType";
inline constexpr char kTrackWidth[] = "com.zorvi.trackwidth";
inline constexpr char kRDCMetaDecodeCurve[] = "metadataDecodeCurve";
// All small letters, unlike the camel case of the keys around it.
inline constexpr char kRDCBlackLevel[] = "blacklevel";
inline constexpr char kRDCcurveCineonBlack[] = "cineonBlack";
inline constexpr char kRDCcurveCineonWhite[] = "cineonWhite";
// A bare word, as is "log" below. Any other entry called "gamma" in the same dictionary would be
// the same entry, so such names are taken for every user of these dictionaries.
inline constexpr char kRDCcurveGammaValue[] = "gamma";
inline constexpr char kRDCcurveLogValue[] = "log";
inline constexpr char kRDCcurveType[] = "curveType";
inline constexpr char kRDCSourceEncodeCurve[] = "sourceEncodeCurve";
inline constexpr char kEncodeQuality[] = "encodeQuality";
// "QBEncoding" begins the next three keys as well, "QBEncoding_1", "QBEncodingInput" and
// "QBEncodingMax". They are four separate entries, and setting one does not set the others.
inline constexpr char kEncodeFormat[] = "QBEncoding";
inline constexpr char kEncodeFormat_1[] = "QBEncoding_1";
inline constexpr char kEncodeFormattoInput[] = "QBEncodingInput";
inline constexpr char kMaxEncodeFormat[] = "QBEncodingMax";
inline constexpr char kDestinationFolder[] = "inputDestinationFolder";
inline constexpr char kFileReplacementRule[] = "inputReplacementRule";
inline constexpr char kFileExtensionPattern[] = "inputFileExtensionPattern";
inline constexpr char kDebayerFilter[] = "debayerFilter";
inline constexpr char kDPXFrameStart[] = "dpxStartFrameNumber";
inline constexpr char kLimitYUV[] = "QBEncodeLimitYUV";
inline constexpr char kSwapInterlaceChroma[] = "QBSwapInterlaceChroma";
inline constexpr char kFilter420To422[] = "QBBlend420To422Chroma";
// The text says "HalfSize" and the identifier "WrapSize"; the text is what a dictionary holds.
inline constexpr char kQTWrapSize[] = "QTHalfSize";
inline constexpr char kQBHDDecodeOverride[] = "decodeOverride";
inline constexpr char kForceNewGUID[] = "forceNewGUID";
inline constexpr char kConvert601To709[] = "QBConvert601To709";
inline constexpr char kInputPluginName[] = "inputExtensionPluginName";
inline constexpr char kProcessingPluginName[] = "processingExtensionPluginName";
inline constexpr char kOutputPluginName[] = "outputExtensionPluginName";
// Here the slip is in the identifier and the text is spelled correctly. Renaming the constant
// would touch only source code, not the key.
inline constexpr char kClipDesctiptionName[] = "clipDescriptionPluginName";
inline constexpr char kVerboseLogging[] = "verboseLoggingLevel";
inline constexpr char kStereoVantEye[] = "stereoVantEye";
inline constexpr char kSourceFilePath[] = "SourceFilePath";
inline constexpr char kAudioTrackBase[] = "audioTrackBase";
inline constexpr char kAudioTrackCount[] = "audioTrackCount";
// From here the audio format keys carry the prefix, while the track base and count just above do
// not.
inline constexpr char kAudioSampleRate[] = "com.zorvi.audioSampleRate";
inline constexpr char kAudioBitDepth[] = "com.zorvi.audioBitDepth";
inline constexpr char kAudioFormat[] = "com.zorvi.audioFormat";
inline constexpr char kAudioFlags[] = "com.zorvi.audioFlags";
inline constexpr char kAudioChannelCount[] = "com.zorvi.audioChannelCount";
inline constexpr char kConvertAudio[] = "convertWithAudio";
inline constexpr char kClipMetadata[] = "ClipMetadata";
inline constexpr char kExtraDecodeData[] = "ExtraDecodeData";
inline constexpr char kImageDescription[] = "QTImageDescription";
inline constexpr char kDestinationFilename[] = "com.zorvi.destinationfilename";
inline constexpr char kStereoMatchFlags[] = "com.zorvi.stereomatchflags";
// The reverse of kClipDesctiptionName: the identifier is right and the text has "Refernce".
// Correcting the text would make a new key, and entries stored under the old one would no longer
// be found.
inline constexpr char kJPGReferenceMov[] = "com.zorvi.JPGRefernceMovie";
inline constexpr char kFileIsValidZorvi[] = "com.zorvi.ValidZorviFile";
inline constexpr char kFileIs601MOV[] = "com.zorvi.ITU601MovFile";
inline constexpr char kFileSeriesNumber[] = "com.zorvi.FileSeriesNumber";
inline constexpr char kFileTimeGap[] = "com.zorvi.FileTimeGap";
inline constexpr char kFileMatchDescription[] = "com.zorvi.FileMatchDescription";
inline constexpr char kFileMatchLevel[] = "com.zorvi.FileMatchLevel";
inline constexpr char kFileDirLevel[] = "com.zorvi.FileDirLevel";
inline constexpr char kAppendFramePacking[] = "com.zorvi.AppendFramePackingSEI";
inline constexpr char kClipDataFormat[] = "com.zorvi.clipDataFormat";
inline constexpr char kClipUMID[] = "com.zorvi.clipUMID";
inline constexpr char kClipRootName[] = "com.zorvi.clipRootName";
inline constexpr char kClipGrouping[] = "com.zorvi.clipGrouping";
inline constexpr char kQTFields[] = "com.zorvi.QuickTimeFields";
inline constexpr char kQTDetail[] = "com.zorvi.QuickTimeDetail";
inline constexpr char kMXFEditRateDivisor[] = "com.zorvi.MXFEditRateDivisor";
inline constexpr char kCardUUID[] = "com.zorvi.cardUUID";
// The word order is turned round and the text is all small letters, "skipframes"; the blending key
// after it keeps its capital F.
inline constexpr char kFrameSkipCount[] = "com.zorvi.skipframes";
inline constexpr char kFrameBlending[] = "com.zorvi.blendFrames";
inline constexpr char kSourceIsSorvane[] = "com.zorvi.sorvaneSource";
inline constexpr char kSourceHasNoMatrix[] = "com.zorvi.sourceHasNoMatrix";
// The identifier speaks of a data type, the text of an index set, "editbinindexset", in small
// letters throughout.
inline constexpr char kEditBinDropDataType[] = "com.zorvi.editbinindexset";
inline constexpr char kZorviQuorbeamStudioEditBinDropObject[] = "com.zorvi.ZorviQuorbeamStudioEditBinDropObject";
inline constexpr char kConversionFilePathCreated[] = "FilePathCreated";
// Entry 112 of the table counting from 0, and the last. A key inserted earlier moves every later
// one up a place, which matters to anything that relies on positions.
inline constexpr char kConversionDiskFullFlag[] = "DiskFullFlag";

// Every key, in table order.
inline constexpr std::array<std::string_view, 113> kConversionParameterKeys = {
    kRDCInputSizeReduction,
    kRDCColorMatrix,
    kRDCDenoise,
    kRDCDetail,
    kRDCOLPF,
    kInPointFrameNumber,
    kOutPointFrameNumber,
    kInHandleSize,
    kOutHandleSize,
    kClipStartTimeCode,
    kClipSourceFrameRate,
    kClipFrameCount,
    kSingleClipSelected,
    kAVCHDLite,
    kAVCHDLiteEnable,
    kClipTimescale,
    kClipFrameDuration,
    kSourceClipInterlace,
    kSourceCodecFourCC,
    kProcessAudioRemix,
    kRDCAudioRemapEnable,
    kAudioGain,
    kProcessAudioResample,
    kRDCCenterCrop,
    kRDCCenterLeft,
    kRDCCenterBottom,
    kRDCPixelAspectRatio,
    kRDCResizedHeight,
    kRDCResizedWidth,
    kRDCImageSizeEnable,
    kRDCFisheyeRemovalEnable,
    kRDCPreserveHorizontalFov,
    kRDCFrameHeight,
    kRDCFrameWidth,
    kRDCImageFrameEnable,
    kRDCImageFlipHorizontal,
    kRDCImageFlipVertical,
    kRDCSpeedChangeEnable,
    kRDCSpeedChangeRate,
    kPRCSpeedChangeAllow,
    kMOVDeinterlace,
    kMOVPulldown,
    kTrackWidth,
    kRDCMetaDecodeCurve,
    kRDCBlackLevel,
    kRDCcurveCineonBlack,
    kRDCcurveCineonWhite,
    kRDCcurveGammaValue,
    kRDCcurveLogValue,
    kRDCcurveType,
    kRDCSourceEncodeCurve,
    kEncodeQuality,
    kEncodeFormat,
    kEncodeFormat_1,
    kEncodeFormattoInput,
    kMaxEncodeFormat,
    kDestinationFolder,
    kFileReplacementRule,
    kFileExtensionPattern,
    kDebayerFilter,
    kDPXFrameStart,
    kLimitYUV,
    kSwapInterlaceChroma,
    kFilter420To422,
    kQTWrapSize,
    kQBHDDecodeOverride,
    kForceNewGUID,
    kConvert601To709,
    kInputPluginName,
    kProcessingPluginName,
    kOutputPluginName,
    kClipDesctiptionName,
    kVerboseLogging,
    kStereoVantEye,
    kSourceFilePath,
    kAudioTrackBase,
    kAudioTrackCount,
    kAudioSampleRate,
    kAudioBitDepth,
    kAudioFormat,
    kAudioFlags,
    kAudioChannelCount,
    kConvertAudio,
    kClipMetadata,
    kExtraDecodeData,
    kImageDescription,
    kDestinationFilename,
    kStereoMatchFlags,
    kJPGReferenceMov,
    kFileIsValidZorvi,
    kFileIs601MOV,
    kFileSeriesNumber,
    kFileTimeGap,
    kFileMatchDescription,
    kFileMatchLevel,
    kFileDirLevel,
    kAppendFramePacking,
    kClipDataFormat,
    kClipUMID,
    kClipRootName,
    kClipGrouping,
    kQTFields,
    kQTDetail,
    kMXFEditRateDivisor,
    kCardUUID,
    kFrameSkipCount,
    kFrameBlending,
    kSourceIsSorvane,
    kSourceHasNoMatrix,
    kEditBinDropDataType,
    kZorviQuorbeamStudioEditBinDropObject,
    kConversionFilePathCreated,
    kConversionDiskFullFlag,
};

}  // namespace qb::transcode
