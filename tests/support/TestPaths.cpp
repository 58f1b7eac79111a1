#include "tests/support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace testhost {

namespace fs = std::filesystem;

std::string TestPaths::buildDir() {
    if (const char* env = std::getenv("HOVREX_BUILD_DIR"); env && *env) return env;
    // <build>/tests/<binary>
    std::error_code ec;
    // With an error code passed, a failed read does not throw, and "." is returned.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().parent_path().string();
}

std::string TestPaths::sourceDir() {
    if (const char* env = std::getenv("HOVREX_SOURCE_DIR"); env && *env) return env;
    // The build tree lives at <source>/build/<name>.
    return fs::path(buildDir()).parent_path().parent_path().string();
}

namespace {
pid_t scratchOwner = 0;
}

std::string TestPaths::scratchDir() {
    // mkdtemp: an unpredictable name, private (0700), never one that was there before. Removed
    // when the process that made it exits (not when a forked child does). A child that starts
    // afresh (a death test runs the binary again, and leaves with _Exit) makes its folder inside
    // its parent's, named in the environment, so the parent's exit takes it too. Never
    // destroyed: the exit handler runs after the statics are gone.
    static const std::string* dir = [] {
        const char* parent = std::getenv("HOVREX_TEST_SCRATCH");
        std::error_code ec;
        const bool inside = parent && *parent && fs::is_directory(parent, ec);
        auto* made = new std::string(inside ? std::string(parent) + "/child-XXXXXX"
                                            : (fs::temp_directory_path() / "hovrex-test-XXXXXX").string());
        if (!::mkdtemp(made->data())) std::abort();
        scratchOwner = ::getpid();
        if (!inside) ::setenv("HOVREX_TEST_SCRATCH", made->c_str(), 1);
        std::atexit([] {
            if (::getpid() != scratchOwner) return;
            std::error_code ignored;
            fs::remove_all(*dir, ignored);
        });
        return made;
    }();
    return *dir;
}

void TestPaths::placeholder(const std::string& path) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char bytes[] = "recorded";
    const bool written = ::write(fd, bytes, sizeof bytes - 1) == ssize_t(sizeof bytes - 1);
    ::close(fd);
    if (!written) ::unlink(path.c_str());
}

}  // namespace testhost
