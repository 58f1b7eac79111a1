/*
 * Checks how StringTable turns the bytes of a table into a map of entries and a list of error
 * lines. One table is parsed in several encodings and must give the same map each time; broken
 * tables then show that a bad entry is dropped with its line number while later ones still load.
 * Further tests bound the error list and the parsing time, and the final two go through load()
 * with files in a TempDir. Entries are compared exactly, error lines mostly by a part of their
 * text.
 */
#include "platform/foundation/StringTable.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace fnd;

namespace {

// UTF-8 to UTF-16 with a byte-order mark.
std::string utf16(const std::string& utf8, bool bigEndian) {
    std::u32string cps;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone decides the length and the following bytes are not checked, so the
        // input must be well-formed UTF-8. For é, bytes C3 A9, the lead leaves 3, and 3 << 6 with
        // 0x29 gives 0xE9.
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        cps.push_back(cp);
        i += size_t(len);
    }
    std::string out;
    auto unit = [&](unsigned u) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    // The mark goes through unit() like the text, so its bytes come out as FE FF or FF FE and tell
    // the reader the order.
    unit(0xFEFF);
    for (char32_t cp : cps) {
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair. U+1F3AC less 0x10000 is 0xF3AC: its
            // upper bits, 0x3C, give D83C and its low ten bits, 0x3AC, give DFAC.
            cp -= 0x10000;
            unit(0xD800 + unsigned(cp >> 10));
            unit(0xDC00 + unsigned(cp & 0x3FF));
        } else {
            unit(unsigned(cp));
        }
    }
    return out;
}

// A raw literal, so the backslashes reach the parser as written and the escapes are its work, not
// the compiler's. "SELF" has no value and takes its key instead, and the later "DUP" replaces the
// earlier one.
const char* kTable = R"(/* Editor texts
   spread over lines */
"BUTTON_OK" = "OK";   // trailing comment
"QUOTE" = "say \"hi\" \\ back";
"LINES"="one\ntwo\tthree\rfour";
"ACCENT" = "caf\U00E9 \U4E2D";
"EMOJI" = "\UD83C\UDFAC";
"MULTI" = "first
second";
"SELF";
BARE_KEY = bare.value;
"DUP" = "first";
"DUP" = "last";
"CJK" = "上传中…";
)";

const std::map<std::string, std::string> kExpected = {
    {"BUTTON_OK", "OK"},
    {"QUOTE", "say \"hi\" \\ back"},
    {"LINES", "one\ntwo\tthree\rfour"},
    {"ACCENT", "caf\u00e9 \u4e2d"},
    {"EMOJI", "\U0001F3AC"},
    {"MULTI", "first\nsecond"},
    {"SELF", "SELF"},
    {"BARE_KEY", "bare.value"},
    {"DUP", "last"},
    {"CJK", "上传中…"},
};

TEST(StringTableTest, ReadsTheFormatInEveryEncoding) {
    const std::vector<std::pair<const char*, std::string>> encodings = {
        {"UTF-8", kTable},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + std::string(kTable)},
        {"UTF-16LE", utf16(kTable, false)},
        {"UTF-16BE", utf16(kTable, true)},
    };
    for (const auto& [name, bytes] : encodings) {
        SCOPED_TRACE(name);
        StringTable table = StringTable::parse(bytes);
        EXPECT_EQ(table.entries, kExpected);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(table.errors.empty()) << table.errors.front();
    }
}

struct BadCase {
    const char* name;
    std::string bytes;
    std::map<std::string, std::string> entries;
    std::vector<std::string> errorParts;  // each in its own error line, in order
};

TEST(StringTableTest, BadEntriesAreSkippedAndTheGoodOnesLoad) {
    const std::string head = "\"A\" = \"1\";\n";
    const std::string tail = "\"Z\" = \"26\";\n";
    const std::map<std::string, std::string> az = {{"A", "1"}, {"Z", "26"}};
    std::string cut = utf16(head + "\"B\" = \"two\";\n", false);
    // In UTF-16 the final newline and semicolon take four bytes, and the fifth is half of the
    // closing quote. The string is thus left open and the byte count odd, which accounts for the
    // two errors expected below.
    cut.resize(cut.size() - 5);  // cut through "two";\n, leaving an odd byte
    std::string lone = utf16(head + "\"B\" = \"xy\";\n" + tail, true);
    // The length is given because a plain C string would end at the leading zero byte. In
    // big-endian order 'x' is 00 78.
    size_t x = lone.find(std::string("\0x", 2));
    lone.replace(x, 2, "\xD8\x3D");  // 'x' becomes a high surrogate with no pair

    const std::vector<BadCase> cases = {
        {"unterminated string at the end", head + "\"B\" = \"never closed;\n", {{"A", "1"}},
         {"line 2: unterminated string"}},
        {"unterminated string mid-table", head + "\"B\" = \"open;\n" + tail, az,
         {"line 2: expected ';'"}},
        {"bad escape", head + "\"B\" = \"a\\qb\";\n" + tail, az, {"line 2: bad escape \\q"}},
        {"short unicode escape", head + "\"B\" = \"\\U12G4\";\n" + tail, az, {"line 2: bad escape"}},
        {"unpaired surrogate escape", head + "\"B\" = \"\\UD83C!\";\n" + tail, az,
         {"line 2: bad escape"}},
        {"missing semicolon", head + "\"B\" = \"2\"\n" + tail, az, {"line 2: expected ';'"}},
        {"missing equals", head + "\"B\" \"2\";\n" + tail, az, {"line 2: expected '='"}},
        {"stray text", head + "= \"2\";\n" + tail, az, {"line 2: expected a quoted string"}},
        {"invalid UTF-8", head + "\"B\" = \"\xC3\x28\";\n" + tail, az,
         {"line 2: invalid text encoding"}},
        {"unterminated comment", head + "/* open\n" + tail, {{"A", "1"}},
         {"line 2: unterminated comment"}},
        {"truncated UTF-16", cut, {{"A", "1"}}, {"truncated UTF-16", "line 2: unterminated string"}},
        {"lone surrogate in UTF-16", lone, az, {"line 2: invalid text encoding"}},
        {"two bad entries", head + "\"B\" = \"\\x\";\n\"C\" = ;\n" + tail, az,
         {"line 2: bad escape", "line 3: expected a quoted string"}},
        {"empty", "", {}, {}},
        {"only a BOM", "\xFF\xFE", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringTable table = StringTable::parse(c.bytes);
        EXPECT_EQ(table.entries, c.entries);
        // The loop below indexes errors by position, so a wrong count has to end the test here.
        ASSERT_EQ(table.errors.size(), c.errorParts.size());
        for (size_t i = 0; i < c.errorParts.size(); ++i)
            EXPECT_NE(table.errors[i].find(c.errorParts[i]), std::string::npos) << table.errors[i];
    }
}

TEST(StringTableTest, GarbageNeverHangsOrFloodsTheErrors) {
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += "\"k" + std::to_string(i) + "\" = \\\n";
    garbage += "\"ok\" = \"yes\";\n";
    StringTable table = StringTable::parse(garbage);
    EXPECT_EQ(table.entries.at("ok"), "yes");
    // The first 100 errors are kept and one summary line stands for the rest: 5000 - 100 = 4900.
    EXPECT_EQ(table.errors.size(), 101u);
    EXPECT_EQ(table.errors.back(), "4900 more errors");
}

// Entries that fail after running over many lines (into a far comment, to the end of the table)
// must not make the parser read those lines again once per line: a megabyte of them took
// minutes. Each case is about 1 MB; linear parsing takes milliseconds, so the ceiling is loose.
TEST(StringTableTest, EntriesThatRunFarStayLinear) {
    auto repeat = [](const std::string& line, int n) {
        std::string out;
        out.reserve(line.size() * size_t(n));
        for (int i = 0; i < n; ++i) out += line;
        return out;
    };
    const int n = 200000;
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, std::string> entries;
    };
    // In the opener cases the first comment runs over all the later openers to the one distant
    // close. With a good value after it, the whole run is a single entry for "a"; with a bad one,
    // every later line could start the same long scan again.
    const std::vector<Case> cases = {
        {"openers, one distant close", repeat("a=/*\n", n) + "*/ \"v\";\n\"Z\" = \"z\";\n", {{"a", "v"}, {"Z", "z"}}},
        {"openers, close then a bad value", repeat("a=/*\n", n) + "*/ \"v\" x\n\"Z\" = \"z\";\n", {{"Z", "z"}}},
        {"openers, close then a long string", repeat("a=/*\n", n) + "*/ \"" + std::string(size_t(n), 'x') + "\" x\n", {}},
        {"openers, close at the end", repeat("a=/*\n", n) + "*/", {}},
        {"openers never closed", repeat("a=/*\n", n), {}},
        {"strings never closed", "\"a\" = \"" + repeat("b = c\n", n), {}},
        {"lines of bad escapes", repeat("\"k\" = \"\\q\n", n), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t0 = std::chrono::steady_clock::now();
        StringTable table = StringTable::parse(c.bytes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(table.entries, c.entries);
        EXPECT_LE(table.errors.size(), 101u);
    }
}

// Tables are outside input too: only regular files of a sane size are read, and anything but a
// missing file says why.
TEST(StringTableTest, LoadsOnlyRegularFilesOfASaneSize) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo.strings";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.write("big.strings", "");
    // Extends the empty file to 17 MiB, which has to stay above the size load() accepts.
    ASSERT_EQ(::truncate(big.c_str(), 17 << 20), 0);  // sparse: no disk taken
    for (const std::string& path : {fifo, big, dir.path()}) {
        SCOPED_TRACE(path);
        // Opening a FIFO for reading normally blocks until a writer appears, so the file type must
        // be dealt with before any such wait.
        StringTable table = StringTable::load(path);  // a FIFO without a writer must not block
        EXPECT_TRUE(table.entries.empty());
        ASSERT_EQ(table.errors.size(), 1u);
    }
}

TEST(StringTableTest, LoadsFilesAndTakesAMissingFileAsEmpty) {
    TempDir dir;
    // Stored as little-endian UTF-16 in a subfolder, so load() has to detect the encoding just as
    // parse() does.
    std::string path = dir.write("en.lproj/T.strings", utf16("\"K\" = \"V\";", false));
    EXPECT_EQ(StringTable::load(path).entries.at("K"), "V");
    StringTable missing = StringTable::load(dir.path() + "/nope.strings");
    EXPECT_TRUE(missing.entries.empty());
    // Unlike the FIFO, the oversized file and the folder above, a missing file is not reported.
    EXPECT_TRUE(missing.errors.empty());
}

}  // namespace
