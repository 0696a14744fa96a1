#pragma once
// The one exception the slider library raises: a name saying what kind of fault, and a reason
// naming the value or resource at fault.

#include <stdexcept>
#include <string>

namespace qb {

inline constexpr char ZV_NSSlider_INVALID_FRAME_EXCEPTION[] = "ZV_NSSlider_INVALID_FRAME_EXCEPTION";
inline constexpr char Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION[] = "Zorvi_NSSliderCell_IMAGE_NOT_FOUND_EXCEPTION";
inline constexpr char Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION[] = "Zorvi_NSSliderCell_INVALID_NUMBER_EXCEPTION";

class ZV_NSSliderException : public std::runtime_error {
public:
    ZV_NSSliderException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason))
    {
    }
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace qb
