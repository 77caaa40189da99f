/*
 * Checks controlCharactersShown against a table. Control bytes, including escape, bell, tab,
 * carriage return, delete and NUL, become question marks; line feeds do so only with
 * LineFeeds::Shown. UTF-8 text and invalid bytes pass through unchanged.
 */
#include "utils/control_characters.h"

#include <gtest/gtest.h>

#include <string>

TEST(ControlCharacters, AreShownAsQuestionMarksLineFeedsAsAskedAndEverythingElseKept)
{
    struct Case {
        std::string text;
        LineFeeds lineFeeds;
        std::string shown;
    };
    const Case cases[] = {
        {"esc\x1b[31mRED\x1b[0m.jpg", LineFeeds::Shown, "esc?[31mRED?[0m.jpg"},
        {"bell\a tab\t cr\r del\x7f.png", LineFeeds::Shown, "bell? tab? cr? del?.png"},
        {"line one\nline two, caf\xC3\xA9.jpg", LineFeeds::Shown, "line one?line two, caf\xC3\xA9.jpg"},
        {"line one\nline two, caf\xC3\xA9.jpg", LineFeeds::Kept, "line one\nline two, caf\xC3\xA9.jpg"},
        {"esc\x1b\n", LineFeeds::Kept, "esc?\n"},
        {std::string("nul\0.png", 8), LineFeeds::Shown, "nul?.png"},
        {"\xff\xfe not UTF-8 ~", LineFeeds::Shown, "\xff\xfe not UTF-8 ~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlCharactersShown(c.text, c.lineFeeds), c.shown) << c.text;
}
