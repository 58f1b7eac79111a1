// The components' resources as the build lays them out: every image the code names is in the
// right bundle and decodes at double density, and every key is in both languages' tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "tests/resources/ImageProbe.h"
#include "tests/resources/ResourceCatalog.h"
#include "tests/resources/StrictStrings.h"

namespace fs = std::filesystem;
using namespace restest;

namespace {

constexpr unsigned kComponents[] = {kEdit, kCloud};
// The string tables: the components' and the SDK's own.
constexpr unsigned kTables[] = {kEdit, kCloud, kSdk};
constexpr const char* kLanguages[] = {"en", "zh-Hans"};

// CTest passes both folders; run by hand, the binary sits in <build>/tests/.
fs::path buildDir() {
    if (const char* dir = std::getenv("HOVREX_BUILD_DIR")) return dir;
    return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

fs::path sourceDir() {
    if (const char* dir = std::getenv("HOVREX_SOURCE_DIR")) return dir;
    std::ifstream cache(buildDir() / "CMakeCache.txt");
    const std::string prefix = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return fs::current_path();
}

fs::path mainBundle() { return buildDir() / "resources"; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Table {
    bool found = false;
    StrictStrings parsed;
    std::map<std::string, std::string> values;
};

Table loadTable(const std::string& language, unsigned use) {
    Table t;
    const fs::path path = mainBundle() / (language + ".lproj") / (std::string(tableFor(use)) + ".strings");
    t.found = fs::is_regular_file(path);
    if (!t.found) return t;
    t.parsed = StrictStrings::parse(readFile(path));
    for (const auto& [k, v] : t.parsed.entries) t.values[k] = v;
    return t;
}

// printf-style placeholders of a text, in order, "%%" left out.
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::strchr("0123456789$-+ #.hlqz", text[j])) ++j;
        found.push_back(text.substr(i, j + 1 - i));  // includes the conversion character
        i = j;
    }
    return found;
}

bool isKeyLiteral(std::string_view s) {
    static constexpr std::string_view kPrefixes[] = {"BUTTON_", "BUTOTN_", "TEXT_", "TEXTVIEW_"};
    bool prefixed = false;
    for (auto p : kPrefixes) prefixed |= s.substr(0, p.size()) == p;
    return prefixed && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string_view::npos;
}

bool isImageLiteral(std::string_view s) {
    const bool named = s.ends_with("@2x.png") || s.ends_with("@2x.jpg");
    const auto stem = s.substr(0, s.size() - 4);
    return named && stem.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_/@") == std::string_view::npos;
}

// Every "..." in a source text that could be a key or an image name. Each quote is tried as an
// opening one, so a stray quote elsewhere cannot hide a literal.
std::vector<std::string> nameLiterals(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i + 1)) {
        const size_t end = text.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_/@.", i + 1);
        if (end == std::string::npos || text[end] != '"') continue;
        const std::string_view s(text.data() + i + 1, end - i - 1);
        if (isKeyLiteral(s) || isImageLiteral(s)) found.emplace_back(s);
    }
    return found;
}

bool hasHanCharacter(const std::string& utf8) {
    // U+4E00..U+9FFF are three-byte sequences whose first byte is E4..E9.
    for (unsigned char c : utf8)
        if (c >= 0xE4 && c <= 0xE9) return true;
    return false;
}

}  // namespace

TEST(ResourceImages, EveryNamedImageDecodesAtDoubleDensityAndFitsItsPlace) {
    for (const ImageSpec& spec : kImages) {
        for (unsigned use : kComponents) {
            if (!(spec.uses & use)) continue;
            const fs::path path = mainBundle() / bundleFor(use) / spec.name;
            SCOPED_TRACE(path.string());
            const ImageProbe probe = ImageProbe::read(path.string());
            ASSERT_EQ(probe.error, "");
            EXPECT_EQ("." + probe.format, path.extension().string()) << "contents do not match the name";
            EXPECT_GT(probe.width, 0u);
            EXPECT_EQ(probe.width % 2, 0u) << "an @2x image needs whole points";
            EXPECT_EQ(probe.height % 2, 0u) << "an @2x image needs whole points";
            if (spec.fitWidth > 0) {
                EXPECT_LE(probe.width / 2.0, spec.fitWidth);
                EXPECT_LE(probe.height / 2.0, spec.fitHeight);
            }
        }
    }
}

// Images drawn over one another, or swapped for one another, must agree in size.
TEST(ResourceImages, PairedImagesShareTheirSize) {
    const std::pair<const char*, const char*> pairs[] = {
        {"MediaPlayer/PlayIcon@2x.png", "MediaPlayer/PauseIcon@2x.png"},          // one button, two states
        {"Editor/TrimBar@2x.png", "Editor/GreenTrimBar@2x.png"},                  // one frame, two states
        {"Editor/RecordAudioMeteringBG@2x.png", "Editor/RecordAudioMetering@2x.png"},  // full over empty
        {"Editor/VideoCommentIcon@2x.png", "Editor/AudioCommentIcon@2x.png"},    // side by side
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        const ImageProbe pa = ImageProbe::read((mainBundle() / "HovrexEdit.bundle" / a).string());
        const ImageProbe pb = ImageProbe::read((mainBundle() / "HovrexEdit.bundle" / b).string());
        ASSERT_EQ(pa.error + pb.error, "");
        EXPECT_EQ(pa.width, pb.width);
        EXPECT_EQ(pa.height, pb.height);
    }
}

// The trim frame is stretched with a left cap of 18 and a top cap of 15 points; the point after
// each cap stretches. Its right and bottom ends must be as wide as the left and top ones, so that
// both 17-point handles keep their shape at any width, and it must not be taller than twice the
// top cap plus the stretched row, or the 30-point strip would squeeze its ends.
TEST(ResourceImages, StretchedImagesSuitTheirCaps) {
    for (const char* name : {"Editor/TrimBar@2x.png", "Editor/GreenTrimBar@2x.png"}) {
        SCOPED_TRACE(name);
        const ImageProbe p = ImageProbe::read((mainBundle() / "HovrexEdit.bundle" / name).string());
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.width / 2.0 - 18 - 1, 18.0) << "right cap differs from the left cap";
        EXPECT_EQ(p.height / 2.0 - 15 - 1, 15.0) << "bottom cap differs from the top cap";
    }
    const ImageProbe bar = ImageProbe::read((mainBundle() / "HovrexCloud.bundle/Common/NavigationBarBG@2x.png").string());
    ASSERT_EQ(bar.error, "");
    EXPECT_EQ(bar.height / 2.0, 44.0) << "the bar background is drawn for a 44-point bar";
    EXPECT_GE(bar.width / 2.0, 320.0);
}

TEST(ResourceTables, EveryTableIsStrictlyWellFormed) {
    for (unsigned use : kTables) {
        for (const char* language : kLanguages) {
            SCOPED_TRACE(std::string(language) + ".lproj/" + tableFor(use) + ".strings");
            const Table t = loadTable(language, use);
            ASSERT_TRUE(t.found);
            EXPECT_EQ(t.parsed.error, "");
            EXPECT_FALSE(t.parsed.entries.empty());
        }
    }
}

TEST(ResourceTables, EveryKeyHasARealTextInBothLanguages) {
    for (unsigned use : kTables) {
        const Table en = loadTable("en", use), zh = loadTable("zh-Hans", use);
        std::set<std::string> wanted;
        for (const KeySpec& k : kKeys)
            if (k.uses & use) wanted.insert(k.key);
        for (const std::string& key : wanted) {
            SCOPED_TRACE(std::string(tableFor(use)) + ": " + key);
            EXPECT_TRUE(en.values.count(key)) << "missing in en";
            EXPECT_TRUE(zh.values.count(key)) << "missing in zh-Hans";
            if (!en.values.count(key) || !zh.values.count(key)) continue;
            const std::string& e = en.values.at(key);
            const std::string& z = zh.values.at(key);
            EXPECT_FALSE(e.empty());
            EXPECT_NE(e, key) << "the key stands in for its text";
            EXPECT_FALSE(hasHanCharacter(e)) << "Chinese text in the English table: " << e;
            EXPECT_TRUE(hasHanCharacter(z)) << "untranslated text in the Chinese table: " << z;
            EXPECT_EQ(placeholders(e), placeholders(z)) << "format arguments differ";
        }
        // A key in one language only, or one nothing looks up, is a stale or misspelt entry.
        for (const Table* t : {&en, &zh})
            for (const auto& [key, value] : t->values)
                EXPECT_TRUE(wanted.count(key)) << tableFor(use) << ": unknown key " << key;
    }
}

// The code may only look up what the resources hold: scan the components' and the SDK's social
// sources for key and image literals and find each in the catalog entry of its own user (the
// social screens' images come from the host context, which serves the editor's bundle).
TEST(ResourceTables, EveryLiteralTheComponentsLookUpIsProvided) {
    std::map<std::string, unsigned> keys, images;
    for (const KeySpec& k : kKeys) keys[k.key] = k.uses;
    for (const ImageSpec& i : kImages) images[i.name] = i.uses;

    struct Folder {
        const char* path;
        unsigned keys, images;
    };
    const Folder folders[] = {{"editor", kEdit, kEdit}, {"cloud", kCloud, kCloud}, {"sdk/social", kSdk, kEdit}};
    for (const auto& [folder, keyUse, imageUse] : folders) {
        const fs::path root = sourceDir() / folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            for (const std::string& name : nameLiterals(readFile(entry.path()))) {
                const bool image = isImageLiteral(name);
                const auto& known = image ? images : keys;
                const auto found = known.find(name);
                EXPECT_TRUE(found != known.end() && (found->second & (image ? imageUse : keyUse)))
                    << entry.path().string() << " looks up \"" << name << "\", which the " << folder
                    << " resources lack";
            }
        }
    }
}
