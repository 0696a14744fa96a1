/*
 * Judges text by its length alone, never answering Intermediate: with a maximum of 3, "abc" is
 * Acceptable and "abcd" Invalid.
 */
#include "app/uikit/MaxLengthFormatter.h"

namespace qb {

QValidator::State MaxLengthFormatter::validate(QString& input, int&) const
{
    return static_cast<unsigned long long>(input.size()) <= static_cast<unsigned>(maximumLength_) ? Acceptable
                                                                                                   : Invalid;
}

}  // namespace qb
