#pragma once
// The slider library's exported names and numbers: bar geometry per control size, default
// image resources, the notification names and the markers that ask for defaults.

#include <QColor>
#include <QImage>

#include <cstddef>

namespace qb {

inline constexpr float kZV_NSSliderDefaultBorderSpacing = 1.0f;
inline constexpr float kZV_NSSliderRegularBarThickness = 8.0f;
inline constexpr float kZV_NSSliderRegularBarOffsetAboveOrLeft = 18.0f;
inline constexpr float kZV_NSSliderRegularBarOffsetBelowOrRight = 3.0f;
inline constexpr float kZV_NSSliderSmallBarThickness = 4.0f;
inline constexpr float kZV_NSSliderSmallBarOffsetAboveOrLeft = 10.0f;
inline constexpr float kZV_NSSliderSmallBarOffsetBelowOrRight = 3.0f;
inline constexpr float kZV_NSSliderMiniBarThickness = 3.0f;
inline constexpr float kZV_NSSliderMiniBarOffsetAboveOrLeft = 11.0f;
inline constexpr float kZV_NSSliderMiniBarOffsetBelowOrRight = 1.0f;

inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_SIDE_BOARD_FILE[] = "LumoSmall.png";
inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_LEFT_END_CAP_FILE[] = "ZorviSliderLeftEndCap.png";
inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_SIDE_BOARD_FILE[] = "VantSmall.png";
inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_RIGHT_END_CAP_FILE[] = "ZorviSliderRightEndCap.png";
inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_SLIDER_BACKGROUND_IMAGE_FILE[] = "green2magenta.png";
inline constexpr char kZVNSSC_DEFAULT_RESOURCE_FILE_NAME_KNOB_IMAGE_FILE[] = "ZorviKnobMirrorVert.png";

inline constexpr char kZV_NSSliderNotifications_MouseDown[] =
    "com.zorvi.quorbeamStudio.ZV_NSSliderNotifications_MouseDown";
inline constexpr char kZV_NSSliderNotifications_MouseUp[] = "com.zorvi.quorbeamStudio.ZV_NSSliderNotifications_MouseUp";

// What an image setter is given: no image, an image, or the marker asking for the application's
// default image of that place.
class ZV_NSSliderImageArgument {
public:
    enum class Kind { None, Image, Default };

    ZV_NSSliderImageArgument() = default;
    ZV_NSSliderImageArgument(std::nullptr_t) {}
    ZV_NSSliderImageArgument(QImage image) : kind_(Kind::Image), image_(std::move(image)) {}
    static ZV_NSSliderImageArgument useDefault()
    {
        ZV_NSSliderImageArgument a;
        a.kind_ = Kind::Default;
        return a;
    }

    Kind kind() const { return kind_; }
    const QImage& image() const { return image_; }

private:
    Kind kind_ = Kind::None;
    QImage image_;
};

inline const ZV_NSSliderImageArgument USE_ZORVI_DEFAULT_NSSLIDER_IMAGE = ZV_NSSliderImageArgument::useDefault();
// An invalid colour: the colour initialisers then use magenta and green, as for no colour.
inline const QColor USE_ZORVI_DEFAULT_NSSLIDER_COLOR{};

}  // namespace qb
