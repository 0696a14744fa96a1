// The disk space text and the length-limiting validator.
#include "app/uikit/DiskSpaceNumber.h"
#include "app/uikit/MaxLengthFormatter.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace qb {
namespace {

// Plain numbers below 1000, then two decimals with a unit that steps up at each power of a
// thousand. The unit is picked before rounding, so 999'999 reads 1000.00KB, not 1.00MB, and 1e20
// stays in TB.
TEST(DiskSpaceNumber, UnitsChangeAtPowersOfAThousand)
{
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {512, "512"},           {999, "999"},           {-5, "-5"},           {0, "0"},
        {1000, "1.00KB"},       {999'999, "1000.00KB"}, {1e6, "1.00MB"},      {1.5e9, "1.50GB"},
        {999'999'999'999, "1000.00GB"}, {2e12, "2.00TB"}, {1e20, "100000000.00TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskSpaceNumber::diskSpaceNumberWithNumber(c.bytes).stringValue(), c.text);
}

TEST(MaxLengthFormatter, RefusesTextLongerThanTheMaximum)
{
    MaxLengthFormatter f;
    QString text(100000, 'x');
    int pos = 0;
    EXPECT_EQ(f.validate(text, pos), QValidator::Acceptable);  // no limit until set

    f.setMaximumLength(8);
    QLineEdit edit;
    // The edit does not take ownership; f is declared first and so outlives it.
    edit.setValidator(&f);
    edit.insert("12345678");
    EXPECT_EQ(edit.text(), "12345678");
    edit.clear();
    edit.insert("123456789");  // a paste of 9 is refused whole
    EXPECT_EQ(edit.text(), "");
    edit.insert("1234567");
    // Keys arrive one by one: "a" makes eight characters and stays, "b" would make nine and is
    // dropped alone.
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.text(), "1234567a");
}

}  // namespace
}  // namespace qb
