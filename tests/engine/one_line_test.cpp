// Text told on one line: messages joined, names shortened in the middle.
#include "engine/one_line.h"

#include <gtest/gtest.h>

TEST(OneLine, LinesAreTrimmedAndJoinedAndBlankOnesDropped)
{
    EXPECT_EQ(onOneLine({"Failed to parse model x!Can't continue.\n  Fatal NN error: File corrupt\n\n", "\r\n",
                         " No OpenCL platforms found. "}),
              "Failed to parse model x!Can't continue.; Fatal NN error: File corrupt; No OpenCL platforms found.");
    EXPECT_EQ(onOneLine({"", " \n\t"}), "");
}

TEST(OneLine, LongNamesKeepTheirBeginningAndTheirEnd)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string longName = std::string(200, 'a') + "_holiday 017.jpg";
    std::string cyrillic; // 50 characters of two bytes each
    for (int i = 0; i < 50; ++i)
        cyrillic += "\xD1\x91";
    struct Case {
        std::string text;
        size_t characters;
        std::string expected;
    };
    const Case cases[] = {
        {"a.png", 40, "a.png"},
        {std::string(40, 'b'), 40, std::string(40, 'b')},
        {longName, 40, std::string(20, 'a') + ellipsis + "aaa_holiday 017.jpg"},
        // Characters, not bytes: 20 + 1 + 19 of them, none cut in two.
        {cyrillic, 40, cyrillic.substr(0, 40) + ellipsis + cyrillic.substr(100 - 38)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortenedInTheMiddle(c.text, c.characters), c.expected) << c.text;
}
