// The strict table reader the resource checks rely on: it must refuse each kind of fault, or the
// table checks would pass over a broken file.
#include <gtest/gtest.h>

#include "tests/resources/StrictStrings.h"

using restest::StrictStrings;

TEST(StrictStrings, ReadsCommentsEscapesAndUnicode) {
    // The doubled backslashes reach the parser as single ones. The B entry mixes a plain \U escape
    // with a surrogate pair, D83D DE00, which must come out as the four bytes F0 9F 98 80.
    const StrictStrings t = StrictStrings::parse(
        "\xEF\xBB\xBF/* group */\n// note\n\"A\" = \"x \\\"q\\\" \\\\ \\n\\t\";\n"
        "\"B\"=\"\\U4E2D\\UD83D\\UDE00\"; \"C\" = \"中文…\";");
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.entries.size(), 3u);
    EXPECT_EQ(t.entries[0].first, "A");
    EXPECT_EQ(t.entries[0].second, "x \"q\" \\ \n\t");
    EXPECT_EQ(t.entries[1].second, "中\xF0\x9F\x98\x80");
    EXPECT_EQ(t.entries[2].second, "中文…");
}

TEST(StrictStrings, RefusesEachFaultWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"A\" = \"1\";\n\"A\" = \"2\";", "line 2: duplicate key \"A\""},
        {"\"A\" = \"1\"\n\"B\" = \"2\";", "line 2: expected ';'"},
        {"\"A\" \"1\";", "line 1: expected '='"},
        {"A = \"1\";", "line 1: expected a quoted string"},
        {"\"\" = \"1\";", "line 1: empty key"},
        {"\"A\" = \"\\q\";", "line 1: unknown escape \\q"},
        {"\"A\" = \"\\U12\";", "line 1: \\U needs four hex digits"},
        {"\"A\" = \"\\UD83D\";", "line 1: \\U high surrogate without a low one"},
        {"\"A\" = \"two\nlines\";", "line 1: line break inside a string"},
        {"\"A\" = \"open;", "line 1: unterminated string"},
        {"\n/* never closed", "line 2: unterminated comment"},
        {"\"A\" = \"\xC3\x28\";", "line 1: malformed UTF-8"},
        {"\"A\" = \"\xE0\x80\xAF\";", "line 1: malformed UTF-8"},  // overlong "/"
    };
    for (const auto& c : cases) {
        // Names the failing input, since the loop shares one expectation.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrictStrings::parse(c.text).error, c.error);
    }
}
