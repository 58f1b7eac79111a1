/*
 * Turns the text of a string table into key and value pairs in one forward pass that stops at the
 * first fault. The whole text is checked as UTF-8 first, so the scanner can copy bytes above 0x7F
 * without checking them again. Its steps share one cursor and leave it just past what they
 * consumed. A step that fails stores an offset and a message, which the top loop turns into a line
 * number; entries completed before the fault stay in the result.
 */
#include "tests/resources/StrictStrings.h"

#include <cstdint>
#include <optional>
#include <set>

namespace restest {
namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is malformed (overlong, surrogate, too big).
size_t utf8Length(std::string_view s, size_t i) {
    // Plain char may be signed, and then a byte such as 0xE4 would be negative and pass the ASCII
    // test below.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
    else return 0;
    // Must come before the loop, because b() indexes without a bounds check.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Indexed by n: the smallest code point that needs n bytes. E0 80 AF decodes to 0x2F, which is
    // below 0x800, so the overlong form is refused.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Does no checking: the caller has already joined surrogate pairs and refused lone ones. U+4E2D
// takes the three-byte branch and gives E4 B8 AD.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    StrictStrings run() {
        StrictStrings result;
        for (size_t i = 0; i < s_.size();) {
            const size_t n = utf8Length(s_, i);
            if (n == 0) return failAt(result, i, "malformed UTF-8");
            i += n;
        }
        // The cursor skips the mark but the view keeps it, so offsets still count from the start
        // of the text.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        std::set<std::string> seen;
        while (true) {
            if (!skipSpace()) return fail(result);
            if (pos_ >= s_.size()) return result;
            // Taken after the space is skipped, so an empty or duplicate key is reported on the
            // key's own line.
            const size_t keyAt = pos_;
            auto key = quoted();
            if (!key) return fail(result);
            if (key->empty()) return failAt(result, keyAt, "empty key");
            if (!expect('=')) return fail(result);
            auto value = quoted();
            if (!value) return fail(result);
            if (!expect(';')) return fail(result);
            // Checked after the ';', so a syntax fault in a repeated entry is reported before the
            // repetition. The set gets a copy because the key is moved into entries next.
            if (!seen.insert(*key).second) return failAt(result, keyAt, "duplicate key \"" + *key + "\"");
            result.entries.emplace_back(std::move(*key), std::move(*value));
        }
    }

private:
    StrictStrings& fail(StrictStrings& r) { return failAt(r, errorAt_, error_); }
    StrictStrings& failAt(StrictStrings& r, size_t at, const std::string& what) {
        size_t line = 1;
        for (size_t i = 0; i < at && i < s_.size(); ++i) line += s_[i] == '\n';
        r.error = "line " + std::to_string(line) + ": " + what;
        return r;
    }
    // Returns false so that a bool step can record the fault and fail in one statement.
    bool error(size_t at, std::string what) {
        errorAt_ = at;
        error_ = std::move(what);
        return false;
    }

    bool skipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                const size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return error(pos_, "unterminated comment");
                pos_ = end + 2;
            } else if (s_.substr(pos_, 2) == "//") {
                const size_t end = s_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    // Space and comments may precede the character. The fault is placed at what was found instead,
    // so a missing ';' is reported on the next token's line.
    bool expect(char c) {
        if (!skipSpace()) return false;
        if (pos_ >= s_.size() || s_[pos_] != c) return error(pos_, std::string("expected '") + c + "'");
        ++pos_;
        return true;
    }

    // Leaves the cursor alone; the caller moves it once the digits are accepted.
    std::optional<uint32_t> hex4(size_t at) {
        if (at + 4 > s_.size()) return std::nullopt;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = s_[at + k];
            const int d = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return v;
    }

    std::optional<std::string> quoted() {
        if (!skipSpace()) return std::nullopt;
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            error(pos_, "expected a quoted string");
            return std::nullopt;
        }
        const size_t start = pos_++;
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) {
                error(start, "unterminated string");
                return std::nullopt;
            }
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Also refuses a raw tab. The cast keeps UTF-8 bytes from comparing as negative where
            // char is signed.
            if (static_cast<unsigned char>(c) < 0x20) {
                error(pos_, c == '\n' ? "line break inside a string" : "control character inside a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            const size_t at = pos_;
            // A backslash that ends the text gives '\0' here and falls to the default case, whose
            // message then names no character.
            const char e = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
            pos_ += 2;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'U': {
                    auto cp = hex4(pos_);
                    if (!cp) {
                        error(at, "\\U needs four hex digits");
                        return std::nullopt;
                    }
                    pos_ += 4;
                    if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
                        error(at, "\\U low surrogate without a high one");
                        return std::nullopt;
                    }
                    if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                        // The second escape must follow at once, with nothing between the two.
                        auto low = s_.substr(pos_, 2) == "\\U" ? hex4(pos_ + 2) : std::nullopt;
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                            error(at, "\\U high surrogate without a low one");
                            return std::nullopt;
                        }
                        // Skips "\U" and its four digits. D83D with DE00 gives 0x10000 + 0xF400 +
                        // 0x200 = 0x1F600.
                        pos_ += 6;
                        *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    // Raw zero bytes are already refused as control characters, so no key or value
                    // can hold one.
                    if (*cp == 0) {
                        error(at, "\\U0000 in a string");
                        return std::nullopt;
                    }
                    appendUtf8(out, *cp);
                    break;
                }
                default:
                    error(at, std::string("unknown escape \\") + (e ? std::string(1, e) : std::string()));
                    return std::nullopt;
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    // Meaningful only after a step has failed; fail() reads it together with error_.
    size_t errorAt_ = 0;
    std::string error_;
};

}  // namespace

// The reader only views the text, but the result owns its strings and may outlive it.
StrictStrings StrictStrings::parse(std::string_view text) { return Reader(text).run(); }

}  // namespace restest
