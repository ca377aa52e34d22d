// The shape check the log tests rely on: a check that accepted too much
// would let wrong log lines pass.
#include "text_shape.h"

#include <gtest/gtest.h>

namespace {

using testsupport::matchShape;

// Drives matchShape through a table of texts and shapes for its yes-or-no result, then through
// single calls for the fields it hands back and the exception it throws on a bad placeholder. The
// failure message quotes both strings of a row, so rows carry no name.
struct ShapeCase {
    const char* text;
    const char* shape;
    bool matches;
};

// A lone "-" fails {int} because the sign must be followed by a digit.
TEST(TextShape, MatchesWholeTextsOnly)
{
    const ShapeCase cases[] = {
        {"mbtcpClose = 12", "mbtcpClose = {int}", true},
        {"mbtcpClose = -12", "mbtcpClose = {int}", true},
        {"mbtcpClose = -12", "mbtcpClose = {uint}", false},
        {"mbtcpClose = ", "mbtcpClose = {int}", false},
        {"mbtcpClose = -", "mbtcpClose = {int}", false},
        {"mbtcpClose = 12x", "mbtcpClose = {int}", false},
        {"xmbtcpClose = 12", "mbtcpClose = {int}", false},
        {"mbtcpClose = 1", "mbtcpClose = {int}2", false},
        {"= 2746", "= {hex}", true},
        {"= 7FA0", "= {hex}", true},
        {"= 7fa0", "= {hex}", false},
        {"= G", "= {hex}", false},
        {"-1-2-3 4:-5:6:7:-8", "{int}-{uint}-{uint} {int}:{int}:{int}:{int}:{int}", true},
        {"2026-1-2 4:5:6:7", "{int}-{uint}-{uint} {int}:{int}:{int}:{int}:{int}", false},
        {"", "", true},
        {"a", "", false},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(matchShape(c.text, c.shape), c.matches) << '"' << c.text << "\" against \"" << c.shape << '"';
}

TEST(TextShape, HandsBackThePlaceholderTexts)
{
    std::vector<std::string> fields;
    ASSERT_TRUE(matchShape("\r\n2026-3-04 -7:0\r\n", "\r\n{uint}-{uint}-{uint} {int}:{int}\r\n", &fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"2026", "3", "04", "-7", "0"}));
    // matchShape gathers into a vector of its own and copies it out on success, so the "2026" it
    // finds before failing on the x must not replace this marker.
    fields = {"untouched"};
    EXPECT_FALSE(matchShape("2026-x", "{uint}-{uint}", &fields));
    EXPECT_EQ(fields, std::vector<std::string>{"untouched"});
}

TEST(TextShape, AnUnknownPlaceholderIsAMistakeOfTheTest)
{
    EXPECT_THROW(matchShape("1", "{number}"), std::logic_error);
    // Without a closing brace the placeholder's name is taken as empty, which throws like an
    // unknown one.
    EXPECT_THROW(matchShape("1", "{int"), std::logic_error);
}

} // namespace
