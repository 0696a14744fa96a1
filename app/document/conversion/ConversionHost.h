#pragma once
// What the conversion queue asks of the window beyond what every page shares: the list's Delete
// key is the window's Edit > Delete.

namespace qb::document {

class ConversionHost {
public:
    // Edit > Delete, for the page shown.
    virtual void deleteSelection() = 0;

protected:
    ~ConversionHost() = default;
};

}  // namespace qb::document
