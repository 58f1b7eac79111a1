/*
 * Checks resource lookup in a folder tree built anew for each test: paths of files, string tables
 * that fall back from language to language, and the search for the main bundle. The language list,
 * the main bundle and the environment belong to the whole process, so tests that change them put
 * them back, or later tests would read another folder or language. The last test derives the
 * language list from locale variables, a step the bundle tests avoid by setting the list directly.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace fnd;

namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the language, so that the locale of the machine cannot choose the table.
        setPreferredLanguages({"en"});
        root = dir.path() + "/App";
        dir.write("App/logo.png", "png");
        dir.write("App/HovrexEdit.bundle/icons/play@2x.png", "png");
        dir.write("App/notes", "no extension");
        dir.write("App/zh-Hans.lproj/flag.png", "localized");
        dir.write("outside.png", "must stay unreachable");
        // ONLY_EN is left out of the Chinese table below, which lets a test tell a fallback per
        // key from a fallback per table.
        dir.write("App/en.lproj/HovrexEdit.strings",
                  "\"BUTTON_OK\" = \"OK\";\n\"ONLY_EN\" = \"English only\";\n");
        dir.write("App/zh-Hans.lproj/HovrexEdit.strings", "\"BUTTON_OK\" = \"确定\";\n");
        dir.write("App/en.lproj/Localizable.strings", "\"HELLO\" = \"Hello\";\n");
        bundle = Bundle::initWithPath(root);
        // A fatal failure in SetUp keeps the test body from running with a null bundle.
        ASSERT_TRUE(bundle);
    }
    // An empty list hands the choice back to the environment.
    void TearDown() override { setPreferredLanguages({}); }

    // Declared before bundle and so destroyed after it: the folder outlives the object that reads
    // from it.
    TempDir dir;
    std::string root;
    std::shared_ptr<Bundle> bundle;
};

TEST_F(BundleTest, PathForResourceFindsFilesAndSubfolders) {
    struct Case {
        const char* name;
        const char* type;
        std::optional<std::string> relative;
    };
    // Needs a name of its own: the table keeps only the c_str() pointer, which would dangle if
    // taken from a temporary.
    const std::string absoluteOutside = dir.path() + "/outside";
    // The extension may stand in the type, with or without its dot, or in the name. What counts is
    // where the whole path ends: "HovrexEdit.bundle/../logo" comes back to logo.png inside App,
    // while "a/../../outside" climbs one level above it. The type is judged too, since "outside"
    // with "/../../outside.png" would end at the file beside App.
    const std::vector<Case> cases = {
        {"logo", "png", "logo.png"},
        {"logo.png", "", "logo.png"},
        {"logo", ".png", "logo.png"},
        {"notes", "", "notes"},
        {"HovrexEdit", "bundle", "HovrexEdit.bundle"},
        {"HovrexEdit.bundle/icons/play@2x", "png", "HovrexEdit.bundle/icons/play@2x.png"},
        {"HovrexEdit.bundle//icons/./play@2x", "png", "HovrexEdit.bundle/icons/play@2x.png"},
        {"HovrexEdit.bundle/../logo", "png", "logo.png"},  // stays inside: allowed
        {"logo", "jpg", std::nullopt},
        {"missing", "png", std::nullopt},
        {"", "png", std::nullopt},
        // Names that would leave the bundle give none, even where the file exists.
        {"../outside", "png", std::nullopt},
        {"../outside.png", "", std::nullopt},
        {"HovrexEdit.bundle/../../outside", "png", std::nullopt},
        {"a/../../outside", "png", std::nullopt},
        {"/etc/hostname", "", std::nullopt},
        {absoluteOutside.c_str(), "png", std::nullopt},
        {"outside", "/../../outside.png", std::nullopt},
        {"logo", "..", std::nullopt},
        {"..", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.type);
        auto found = bundle->pathForResource(c.name, c.type);
        if (c.relative) {
            ASSERT_TRUE(found);
            // Compares text, so the path must come back with "//", "/./" and ".." already folded.
            EXPECT_EQ(*found, root + "/" + *c.relative);
        } else {
            EXPECT_FALSE(found) << *found;
        }
    }
}

TEST_F(BundleTest, PathForResourceLooksInThePreferredLanguageFolder) {
    // The file exists under zh-Hans.lproj, but the folder of a language that is not preferred is
    // not searched.
    EXPECT_FALSE(bundle->pathForResource("flag", "png"));
    setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(bundle->pathForResource("flag", "png"), root + "/zh-Hans.lproj/flag.png");
}

TEST_F(BundleTest, OpeningABundleNeedsAnExistingFolder) {
    EXPECT_FALSE(Bundle::initWithPath(root + "/missing"));
    // An existing file is refused just as a missing folder is; both give null.
    EXPECT_FALSE(Bundle::initWithPath(root + "/logo.png"));
    EXPECT_EQ(bundle->bundlePath(), root);
}

TEST_F(BundleTest, LocalizedStringsFallBackPerKeyThenToValueOrKey) {
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    };
    // A key is looked up in the preferred languages in order, then in English, then replaced by
    // the value, and by the key itself if the value is empty. So MISSING gives "Fallback" with
    // that value and "MISSING" without one. In the last row the table name, seen from en.lproj,
    // leads back to the real table where BUTTON_OK is "OK"; getting "x" shows that names with a
    // path are not followed.
    const std::vector<Case> cases = {
        {{"en"}, "BUTTON_OK", "", "HovrexEdit", "OK"},
        {{"zh-Hans"}, "BUTTON_OK", "", "HovrexEdit", "确定"},
        {{"zh-Hans"}, "ONLY_EN", "", "HovrexEdit", "English only"},  // English fills the gap
        {{"fr", "zh-Hans"}, "BUTTON_OK", "", "HovrexEdit", "确定"},   // no French table
        {{"en"}, "MISSING", "Fallback", "HovrexEdit", "Fallback"},
        {{"en"}, "MISSING", "", "HovrexEdit", "MISSING"},
        {{"en"}, "BUTTON_OK", "", "NoSuchTable", "BUTTON_OK"},
        {{"en"}, "HELLO", "", "", "Hello"},  // empty table name: Localizable
        {{"en"}, "BUTTON_OK", "x", "../en.lproj/HovrexEdit", "x"},
    };
    for (const auto& c : cases) {
        // front() needs at least one language in every row.
        SCOPED_TRACE(std::string(c.key) + " in " + c.table + " for " + c.languages.front());
        setPreferredLanguages(c.languages);
        EXPECT_EQ(bundle->localizedStringForKey(c.key, c.value, c.table), c.expected);
    }
}

TEST_F(BundleTest, MalformedTableServesItsGoodEntriesAndLogsTheBadOne) {
    // In the file, the value of B is a backslash and a q, an escape the parser refuses. It stands
    // on the second line, the one the log must name, and C after it shows that parsing goes on.
    dir.write("App/en.lproj/Broken.strings", "\"A\" = \"1\";\n\"B\" = \"\\q\";\n\"C\" = \"3\";\n");
    LogCapture log;
    EXPECT_EQ(bundle->localizedStringForKey("A", "", "Broken"), "1");
    // The bad entry is dropped, so its key is treated as missing and comes back as the text.
    EXPECT_EQ(bundle->localizedStringForKey("B", "", "Broken"), "B");
    EXPECT_EQ(bundle->localizedStringForKey("C", "", "Broken"), "3");
    ASSERT_EQ(log.lines().size(), 1u);  // parsed once, reported once
    EXPECT_NE(log.lines()[0].find("Broken.strings: line 2: bad escape"), std::string::npos);
}

TEST_F(BundleTest, AChangedTableIsReadAgain) {
    EXPECT_EQ(bundle->localizedStringForKey("HELLO", "", ""), "Hello");
    // The first lookup has already loaded the table; one cached by name alone would still answer
    // "Hello" below.
    dir.write("App/en.lproj/Localizable.strings", "\"HELLO\" = \"Hello again\";\n");
    EXPECT_EQ(bundle->localizedStringForKey("HELLO", "", ""), "Hello again");
}

TEST_F(BundleTest, MainBundleIsSettable) {
    // Held as a string of its own, because the main bundle it is read from is about to change.
    const std::string before = Bundle::mainBundle().bundlePath();
    EXPECT_FALSE(before.empty());
    Bundle::setMainBundlePath(root);
    EXPECT_EQ(Bundle::mainBundle().bundlePath(), root);
    EXPECT_EQ(Bundle::mainBundle().localizedStringForKey("BUTTON_OK", "", "HovrexEdit"), "OK");
    Bundle::setMainBundlePath(before);
    EXPECT_EQ(Bundle::mainBundle().bundlePath(), before);
}

// A game passes the folder it was built against; with nothing beside the test program, that
// folder is the main bundle, found after the places beside the executable.
TEST_F(BundleTest, LocatedMainBundleSaysWhereItLooked) {
    const std::string before = Bundle::mainBundle().bundlePath();
    const char* env = std::getenv("HOVREX_RESOURCES");
    // Copied at once, since the pointer from getenv need not survive a change of the environment.
    // An empty optional keeps "not set" apart from "set to nothing".
    const std::optional<std::string> savedEnv = env ? std::optional<std::string>(env) : std::nullopt;
    ::unsetenv("HOVREX_RESOURCES");

    EXPECT_EQ(Bundle::locateMainBundle(root), root);
    EXPECT_EQ(Bundle::mainBundle().localizedStringForKey("BUTTON_OK", "", "HovrexEdit"), "OK");
    const auto tried = Bundle::mainBundleFoldersTried();
    // Two places beside the program and root itself make three; further folders may lie between
    // them.
    ASSERT_GE(tried.size(), 3u);
    EXPECT_EQ(tried.back(), root);
    EXPECT_NE(tried[0].find("/share/hovrex/resources"), std::string::npos) << tried[0];

    ::setenv("HOVREX_RESOURCES", root.c_str(), 1);
    // The variable wins and is the only place tried, so the folder passed in, which does not
    // exist, is never listed.
    EXPECT_EQ(Bundle::locateMainBundle(dir.path() + "/elsewhere"), root);
    EXPECT_EQ(Bundle::mainBundleFoldersTried(), std::vector<std::string>{root});

    // A path set by hand replaces the list of folders tried with that one path.
    Bundle::setMainBundlePath(dir.path());
    EXPECT_EQ(Bundle::mainBundleFoldersTried(), std::vector<std::string>{dir.path()});

    if (savedEnv) ::setenv("HOVREX_RESOURCES", savedEnv->c_str(), 1); else ::unsetenv("HOVREX_RESOURCES");
    Bundle::setMainBundlePath(before);
}

// Sets environment variables for one scope and puts the old values back.
class Env {
public:
    // All four variables are cleared first, so a case sees only what it sets. Pass no other names:
    // they would be set but not put back.
    explicit Env(std::vector<std::pair<const char*, const char*>> vars) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        for (auto& [name, value] : vars) ::setenv(name, value, 1);
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
        }
    }

private:
    // An empty optional marks a variable that was not set, so that it is removed again and not
    // left as an empty string.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(PreferredLanguagesTest, ComeFromTheEnvironmentWithEnglishLast) {
    setPreferredLanguages({});
    using Vars = std::vector<std::pair<const char*, const char*>>;
    using List = std::vector<std::string>;
    // The encoding and the part after "@" are dropped. "pt_BR" gives the regional form, then the
    // plain language, while Chinese maps to its script: "zh_CN" gives zh-Hans. English closes the
    // list once, so "en_GB" gives en-GB and en. LC_ALL and LC_MESSAGES hide LANG, but LANGUAGE
    // goes in front of it: "fr:zh_CN" with "de_DE" gives fr, zh-Hans, de-DE, de, en. Values with a
    // slash add nothing.
    const std::vector<std::pair<Vars, List>> cases = {
        {{}, {"en"}},
        {{{"LANG", "C"}}, {"en"}},
        {{{"LANG", "C.UTF-8"}}, {"en"}},
        {{{"LANG", "zh_CN.UTF-8"}}, {"zh-Hans", "en"}},
        {{{"LANG", "zh_TW.UTF-8"}}, {"zh-Hant", "en"}},
        {{{"LANG", "pt_BR.UTF-8"}}, {"pt-BR", "pt", "en"}},
        {{{"LANG", "de_DE@euro"}}, {"de-DE", "de", "en"}},
        {{{"LANGUAGE", "fr:zh_CN"}, {"LANG", "de_DE.UTF-8"}}, {"fr", "zh-Hans", "de-DE", "de", "en"}},
        {{{"LC_ALL", "zh_CN"}, {"LANG", "fr_FR"}}, {"zh-Hans", "en"}},
        {{{"LC_MESSAGES", "en_GB"}, {"LANG", "fr_FR"}}, {"en-GB", "en"}},
        {{{"LANG", "en_US.UTF-8"}}, {"en-US", "en"}},
        {{{"LANG", "../../etc"}}, {"en"}},
        {{{"LANG", "a/b_c"}}, {"en"}},
    };
    for (const auto& [vars, expected] : cases) {
        // Lives for one pass of the loop, so the old values are back before the next row starts.
        Env env(vars);
        // back() on an empty vector is undefined, hence the test for the first row.
        SCOPED_TRACE(vars.empty() ? "nothing set" : std::string(vars.back().second));
        EXPECT_EQ(preferredLanguages(), expected);
    }
    setPreferredLanguages({"zh-Hans"});
    // A list set by hand gets English at its end as well. The parentheses keep the comma inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(preferredLanguages(), (List{"zh-Hans", "en"}));
    setPreferredLanguages({});
}

}  // namespace
