/*
 * Turns the bytes of a key/value string table into a map, reading them from a path first when
 * asked. The bytes are brought to UTF-8 text, then handed to a parser that writes entries and
 * errors straight into the result. Its loop skips blanks and reads one entry at a time. The
 * reading steps share one position, and a failed entry also leaves the offset from which the loop
 * works out its restart line. The error summary has to come after the loop, since it reports how
 * many errors went past the cap.
 */
#include "platform/foundation/StringTable.h"

#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace fnd {
namespace {

// Tables are a few kilobytes; anything this large is not a string table.
constexpr std::uintmax_t kMaxTableBytes = 16u << 20;

// Appends one code point in one to four bytes: 0xE9 takes the second branch and becomes C3 A9. It
// does not check for surrogates or values above 0x10FFFF, so callers must sort those out first.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Decodes each sequence rather than only checking bit patterns, because overlong forms, surrogates
// and values past 0x10FFFF can have well-formed lead and continuation bytes. Empty text is valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A stray continuation byte or a lead of 0xF8 and up lands here, including the 0xFF
            // that marks a lone UTF-16 surrogate.
            return false;
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length and holds the smallest value that needs that many
        // bytes. C0 80 decodes to 0 with length 2, which is below 0x80, so it is refused as
        // overlong.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// UTF-16 to UTF-8. A lone surrogate becomes a 0xFF byte, which is never valid UTF-8, so the
// entry that holds it fails validation and is skipped like any other bad entry.
std::string decodeUtf16(std::string_view bytes, bool bigEndian, std::vector<std::string>& errors) {
    // The loop below reads two bytes per unit, so an odd tail would make it read past the end.
    // This message goes in without a line number and does not count towards the parser's cap.
    if (bytes.size() % 2 != 0) {
        errors.push_back("truncated UTF-16: odd byte count, last byte dropped");
        bytes.remove_suffix(1);
    }
    auto unit = [&](size_t i) -> std::uint32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 2 < n) {
            std::uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step of i consumes the low half, which would otherwise be taken for a
                // lone surrogate.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(char(0xFF));
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters a token may hold without quotes. Since '/' is one of them, "//" inside a bare token
// is part of it; a comment is recognised only where blanks are skipped.
bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || c == '.' || c == ':' || c == '/' || c == '-';
}

// Single-use reader over text that must outlive it, as it keeps only a view. Call run() once, then
// finish().
class Parser {
public:
    Parser(std::string_view text, StringTable& table) : s_(text), table_(table) {}

    void run() {
        for (;;) {
            if (!skipBlank()) return;
            if (pos_ >= s_.size()) return;
            const size_t start = pos_;
            std::string key, value, error;
            if (entry(key, value, error)) {
                // A repeated key overwrites the earlier value, so the last entry in the table
                // wins.
                table_.entries[std::move(key)] = std::move(value);
            } else {
                report(start, error + "; entry skipped");
                // An unterminated comment has consumed the rest of the text, so there is no later
                // line to resume on.
                if (swallowed_) return;
                // Pick up again on the line after the one the bad entry began on, or on the line
                // where it failed when that is later: the lines in between were read as part of
                // it (a comment, a string), and reading them again per line would make a table
                // of such entries quadratic.
                size_t nl = s_.find('\n', start);
                // This is past the start of the bad entry or at the end of the text, so the loop
                // moves forward even when nothing was consumed. Whatever else stood on the entry's
                // first line is skipped with it.
                size_t next = nl == std::string_view::npos ? s_.size() : nl + 1;
                if (failedAt_ > next) {
                    size_t lineStart = s_.rfind('\n', failedAt_ - 1);
                    next = std::max(next, lineStart == std::string_view::npos ? 0 : lineStart + 1);
                }
                pos_ = next;
            }
        }
    }

private:
    // Reads one entry through its ';'. On false, error is set and the output strings may be partly
    // filled, so the caller must not store them.
    bool entry(std::string& key, std::string& value, std::string& error) {
        failedAt_ = 0;
        if (!string(key, error)) return false;
        if (!skipBlank(&error)) return false;
        if (at(';')) {
            ++pos_;
            value = key;  // "KEY"; alone maps the key to itself
        } else {
            if (!at('=')) return failHere(error, "expected '=' after the key");
            ++pos_;
            if (!skipBlank(&error)) return false;
            if (!string(value, error)) return false;
            if (!skipBlank(&error)) return false;
            if (!at(';')) return failHere(error, "expected ';' after the value");
            ++pos_;
        }
        // Checked once both strings are complete, because a multi-byte character is copied byte by
        // byte and cannot be judged midway.
        if (!isValidUtf8(key) || !isValidUtf8(value)) return failHere(error, "invalid text encoding");
        return true;
    }

    // Appends one quoted or bare token to out, which must start empty for the bare case to notice
    // a missing token. A quoted token may be empty and may span lines.
    bool string(std::string& out, std::string& error) {
        if (pos_ >= s_.size()) return failHere(error, "unexpected end of table");
        if (!at('"')) {
            while (pos_ < s_.size() && isBareChar(s_[pos_])) out.push_back(s_[pos_++]);
            if (out.empty()) return failHere(error, "expected a quoted string");
            return true;
        }
        const size_t quote = pos_++;
        for (;;) {
            if (pos_ >= s_.size()) return unterminated(quote, error);
            char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash as the very last character has nothing to escape, and reading on would
            // run past the view.
            if (pos_ >= s_.size()) return unterminated(quote, error);
            char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\'': out.push_back('\''); break;
                case '\\': out.push_back('\\'); break;
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'U':
                case 'u':
                    if (!unicodeEscape(out, error)) return false;
                    break;
                default: return failHere(error, std::string("bad escape \\") + e);
            }
        }
    }

    // Moves the position only on success, so a failed escape is reported at its first digit
    // position.
    std::optional<std::uint32_t> hex4() {
        if (pos_ + 4 > s_.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            int d = hexDigit(s_[pos_ + k]);
            if (d < 0) return std::nullopt;
            v = v * 16 + std::uint32_t(d);
        }
        pos_ += 4;
        return v;
    }

    // \Uxxxx is one UTF-16 unit; a surrogate pair is written as two escapes.
    bool unicodeEscape(std::string& out, std::string& error) {
        auto u = hex4();
        if (!u) return failHere(error, "bad escape: \\U needs four hex digits");
        // Surrogates have to be refused here, since appendUtf8 would encode one into bytes that
        // are not valid UTF-8.
        if (*u >= 0xDC00 && *u <= 0xDFFF) return failHere(error, "bad escape: lone low surrogate");
        if (*u >= 0xD800 && *u <= 0xDBFF) {
            if (pos_ + 2 > s_.size() || s_[pos_] != '\\' || (s_[pos_ + 1] != 'U' && s_[pos_ + 1] != 'u'))
                return failHere(error, "bad escape: high surrogate without its pair");
            pos_ += 2;
            auto lo = hex4();
            if (!lo || *lo < 0xDC00 || *lo > 0xDFFF)
                return failHere(error, "bad escape: high surrogate without its pair");
            appendUtf8(out, 0x10000 + ((*u - 0xD800) << 10) + (*lo - 0xDC00));
            return true;
        }
        appendUtf8(out, *u);
        return true;
    }

    // Skips white space and comments. False (with the error recorded, when asked for) at an
    // unterminated block comment, which swallows the rest of the table.
    bool skipBlank(std::string* error = nullptr) {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                size_t nl = s_.find('\n', pos_);
                pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
            } else if (s_.substr(pos_, 2) == "/*") {
                size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    std::string message = "unterminated comment";
                    if (error) {
                        *error = message;
                    } else {
                        // Between entries there is no caller to report the problem, so it is
                        // recorded here at the comment's own line. Inside an entry it travels back
                        // through error and is reported at the entry's start.
                        report(pos_, message);
                    }
                    swallowed_ = true;
                    pos_ = s_.size();
                    return false;
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    static bool fail(std::string& error, std::string message) {
        error = std::move(message);
        return false;
    }

    // A failure at the current position: the next entry need not read this one again.
    bool failHere(std::string& error, std::string message) {
        failedAt_ = pos_;
        return fail(error, std::move(message));
    }

    // The lines an unterminated string ran over may hold good entries: they are read again,
    // but from its opening quote's line on, not from inside whatever came before it.
    bool unterminated(size_t quote, std::string& error) {
        failedAt_ = quote;
        return fail(error, "unterminated string");
    }

    // Errors come in increasing offsets, so lines are counted once over the whole table.
    size_t lineOf(size_t offset) {
        // An offset behind the count forces a recount from the top; otherwise only the stretch
        // since the last report is scanned.
        if (offset < countedTo_) {
            countedTo_ = 0;
            countedLine_ = 1;
        }
        for (; countedTo_ < offset && countedTo_ < s_.size(); ++countedTo_)
            if (s_[countedTo_] == '\n') ++countedLine_;
        return countedLine_;
    }

    void report(size_t offset, const std::string& message) {
        // Counted even past the cap, as finish() needs the full total: 130 errors give 100 lines
        // and then "30 more errors".
        ++errorCount_;
        if (errorCount_ <= kMaxErrors) {
            table_.errors.push_back("line " + std::to_string(lineOf(offset)) + ": " + message);
        }
    }

public:
    void finish() {
        if (errorCount_ > kMaxErrors)
            table_.errors.push_back(std::to_string(errorCount_ - kMaxErrors) + " more errors");
    }

private:
    static constexpr size_t kMaxErrors = 100;
    size_t countedTo_ = 0;
    size_t countedLine_ = 1;
    size_t errorCount_ = 0;
    bool swallowed_ = false;
    // Offset where the current entry failed, used only to choose the restart line.
    size_t failedAt_ = 0;

    std::string_view s_;
    StringTable& table_;
    size_t pos_ = 0;
};

}  // namespace

StringTable StringTable::parse(std::string_view bytes) {
    StringTable table;
    // Declared outside the branch because text, and through it the parser, views this buffer until
    // parsing ends.
    std::string decoded;
    std::string_view text = bytes;
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        bool big = bytes[0] == '\xFE';
        decoded = decodeUtf16(bytes.substr(2), big, table.errors);
        text = decoded;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        // The mark is neither blank nor a bare character, so leaving it in would spoil the first
        // entry.
        text.remove_prefix(3);
    }
    Parser parser(text, table);
    parser.run();
    parser.finish();
    return table;
}

// Failure to read is not signalled separately: the caller gets a table with no entries, plus the
// error text unless the file was simply missing.
StringTable StringTable::load(const std::string& path) {
    std::string bytes, error;
    RegularFile::Problem problem = RegularFile::Problem::None;
    if (!RegularFile::read(path, bytes, kMaxTableBytes, &error, &problem)) {
        StringTable table;
        // A missing table is normal (a language without it); anything else is worth a line.
        if (problem != RegularFile::Problem::Missing) table.errors.push_back(error);
        return table;
    }
    return parse(bytes);
}

}  // namespace fnd
