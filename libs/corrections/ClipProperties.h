/*
 * Keeps the plain correction properties of a clip in one macro list, so that the struct and any
 * table built from the same list cannot drift apart. A user of the list passes a macro taking
 * type, name and initial value, and the list applies it to each entry in turn. ClipProperties does
 * this to declare one initialized member per entry, then adds by hand four keyframe flags that
 * must stay out of the list.
 */
#pragma once
// The key-value properties of a clip's correction state that are plain values: one line each,
// type, key and initial value. The key table of ZV_QBMetadataStateParser is made from this list
// (and a few keys that act when set).

#include <cstdint>
#include <string>

// X supplies its own punctuation, so entries are separated by spaces only. Each line but the last
// needs its backslash, and notes must use the block form, since a line comment would swallow the
// rest of the list. A type containing a comma would split into two arguments. Types and initial
// values are not uniform: the entries starting with reset are std::int32_t, not bool; zoom and
// diffZoom start at 1.0 but horizontalZoom and dynamicZoom at 0.0; canAddKeyframePrimary starts
// false while its 3D, WB and Framing counterparts start true.
#define QB_CLIP_PLAIN_PROPERTIES(X)                                                          \
    X(bool, keyFrameTweening, false) X(bool, blockVideoReset, false)                         \
    X(std::uint32_t, frameCount, 0) X(std::string, moviePath, "")                            \
    /* stereo and eyes */                                                                    \
    X(bool, clipIs3D, true) X(bool, clipIsRaw, false) X(std::int32_t, clipIsPreformatted, 0) \
    X(bool, clipIsSingleStream, false) X(bool, hidekeyframes, false)                         \
    X(std::int32_t, eyeChoice, 0) X(bool, readMetadata, false) X(bool, leftEye, false)       \
    X(bool, rightEye, false) X(bool, bothEyes, true) X(std::int32_t, viewEye, 0)             \
    X(float, splitFrame, 0.0f) X(bool, canFlip, false) X(bool, flipHorizontal, false)        \
    X(bool, flipVertical, false) X(bool, rotateImage, false) X(bool, autoZoom3D, false)      \
    X(bool, enable3DCorrection, true) X(bool, swapEyes, false)                               \
    X(double, horizontal3D, 0.0) X(double, vertical3D, 0.0) X(double, diffZoom, 1.0)         \
    X(double, rotation3D, 0.0) X(double, keystone, 0.0) X(double, depthTilt, 0.0)            \
    X(double, maskLeft, 0.0) X(double, maskRight, 0.0)                                       \
    X(std::int32_t, resetHorizontal3D, 0) X(std::int32_t, resetVertical3D, 0)                \
    X(std::int32_t, resetDiffZoom, 0) X(std::int32_t, resetRotation3D, 0)                    \
    X(std::int32_t, resetKeystone3D, 0) X(std::int32_t, resetDepthTilt, 0)                   \
    X(std::int32_t, resetMaskLeft, 0) X(std::int32_t, resetMaskRight, 0)                     \
    X(std::int32_t, reset3DCorrection, 0)                                                    \
    /* white balance */                                                                      \
    X(double, red, 1.0) X(double, green, 1.0) X(double, blue, 1.0) X(double, kelvin, 0.0)    \
    X(double, tint, 0.0) X(bool, enableWB, true) X(std::string, kelvinValue, "")             \
    X(std::int32_t, resetRed, 0) X(std::int32_t, resetGreen, 0) X(std::int32_t, resetBlue, 0) \
    X(std::int32_t, resetKelvin, 0) X(std::int32_t, resetTint, 0) X(std::int32_t, resetWB, 0) \
    X(bool, doingRGBtoKelvin, false)                                                         \
    /* primaries, curves and debayer */                                                      \
    X(std::int32_t, encodeCurve, 0) X(std::int32_t, decodeCurve, 0)                       \
    X(std::int32_t, primaryCurve, 1057) X(double, saturationClip, 0.0)                       \
    X(double, contrast, 1.0) X(double, exposure, 1.0) X(double, saturation, 1.0)             \
    X(double, sharpness, 0.0) X(double, masterGain, 1.0) X(double, redGain, 1.0)             \
    X(double, greenGain, 1.0) X(double, blueGain, 1.0) X(double, masterGamma, 1.0)           \
    X(double, redGamma, 1.0) X(double, greenGamma, 1.0) X(double, blueGamma, 1.0)            \
    X(double, masterLift, 0.0) X(double, redLift, 0.0) X(double, greenLift, 0.0)             \
    X(double, blueLift, 0.0) X(std::int32_t, baseMatrix, 0) X(bool, enablePrimaries, true)   \
    X(bool, doingPrimary, false) X(std::int32_t, resetContrast, 0)                           \
    X(std::int32_t, resetExposure, 0) X(std::int32_t, resetSaturation, 0)                    \
    X(std::int32_t, resetSharpness, 0) X(std::int32_t, resetGain, 0)                         \
    X(std::int32_t, resetGamma, 0) X(std::int32_t, resetLift, 0)                             \
    X(std::int32_t, resetGainAlt, 0) X(std::int32_t, resetGammaAlt, 0)                       \
    X(std::int32_t, resetLiftAlt, 0) X(std::int32_t, resetGainComponent, 0)                  \
    X(std::int32_t, resetGammaComponent, 0) X(std::int32_t, resetLiftComponent, 0)           \
    X(std::int32_t, resetPrimaries, 0) X(std::int32_t, resetBaseMatrix, 0)                   \
    X(std::int32_t, debayerAlgorithm, 0)                                                     \
    /* look and framing */                                                                   \
    X(bool, enableLook, false) X(std::uint32_t, look, 0) X(bool, canDeleteLook, false)       \
    X(double, horizontal, 0.0) X(double, vertical, 0.0) X(double, zoom, 1.0)                 \
    X(double, rotation, 0.0) X(double, horizontalZoom, 0.0) X(double, dynamicZoom, 0.0)      \
    X(double, dynamicScaleCenter, 0.0) X(double, dynamicScaleWidth, 0.0)                     \
    X(double, vignetteStart, 0.0) X(double, vignetteWidth, 0.0) X(double, vignetteGain, 0.0) \
    X(std::int32_t, frameFormat, 0) X(bool, enableFraming, true)                             \
    X(std::int32_t, resetHorizontal, 0) X(std::int32_t, resetVertical, 0)                    \
    X(std::int32_t, resetZoom, 0) X(std::int32_t, resetRotation, 0)                          \
    X(std::int32_t, resetHZoom, 0) X(std::int32_t, resetDynamicZoom, 0)                      \
    X(std::int32_t, resetFraming, 0) X(std::int32_t, resetVignetteStart, 0)                  \
    X(std::int32_t, resetVignetteEnd, 0) X(std::int32_t, resetVignetteGain, 0)               \
    /* keyframe flags (the has-keyframes flags act when set: not here) */                    \
    X(bool, canAddKeyframe3D, true) X(bool, canRemoveKeyframe3D, false)                      \
    X(bool, havePreviousKeyframe3D, false) X(bool, haveNextKeyframe3D, false)                \
    X(bool, canChange3D, true) X(bool, canAddKeyframeWB, true)                               \
    X(bool, canRemoveKeyframeWB, false) X(bool, havePreviousKeyframeWB, false)               \
    X(bool, haveNextKeyframeWB, false) X(bool, canChangeWB, true)                            \
    X(bool, enableWBKeyframes, false) X(bool, canAddKeyframePrimary, false)                  \
    X(bool, canRemoveKeyframePrimary, false) X(bool, havePreviousKeyframePrimary, false)     \
    X(bool, haveNextKeyframePrimary, false) X(bool, canChangePrimary, true)                  \
    X(bool, canAddKeyframeFraming, true) X(bool, canRemoveKeyframeFraming, false)            \
    X(bool, havePreviousKeyframeFraming, false) X(bool, haveNextKeyframeFraming, false)      \
    X(bool, canChangeFraming, true)

namespace qb::corrections {

// A default-constructed object holds the initial values of the list. Members are declared in list
// order, so moving an entry changes the layout and the meaning of any positional initialization.
// Copying the struct copies the whole state, strings included, as it holds no pointers.
struct ClipProperties {
// Turns an entry into a member: X(double, zoom, 1.0) becomes double zoom = 1.0; and X(std::string,
// moviePath, "") a string that starts empty. The macro is undefined right after use, so it does
// not leak into files that include this header.
#define QB_CLIP_FIELD(type, name, initial) type name = initial;
    // The whole list expands on this one line, so a compiler error about any entry may be reported
    // here. Two entries with the same name fail to compile as a repeated member.
    QB_CLIP_PLAIN_PROPERTIES(QB_CLIP_FIELD)
#undef QB_CLIP_FIELD
    // Set only through their acting setters.
    bool havePrimaryKeyframes = false;
    // Not to be confused with enableWBKeyframes, which is a plain entry of the list. Adding this
    // flag to the list as well would declare the member twice.
    bool haveWBKeyframes = false;
    // The similar havePreviousKeyframeFraming and haveNextKeyframeFraming are plain entries; only
    // this flag is kept apart.
    bool haveFramingKeyframes = false;
    // Like the three flags above it starts false, so a new object reports no keyframes of any
    // group, even though canAddKeyframe3D already starts true.
    bool have3DKeyframes = false;
};

}  // namespace qb::corrections
