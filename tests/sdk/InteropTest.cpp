// Our tus client against the reference server from the npm registry, and our server driven by
// curl: each side checked by an implementation that is not ours.
#include "platform/foundation/ProcessInfo.h"
#include "programs/server/UploadServer.h"
#include "sdk/upload/TusResponse.h"
#include "sdk/upload/Upload.h"
#include "tests/sdk/fixture/ChildProcess.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sdktest::ChildProcess;

// Reads in binary, so comparisons with uploaded bytes are exact. A file that cannot be opened
// gives an empty string and no error, so an upload missing from a store shows up as a mismatch
// with the clip.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment variable is read at run time and wins over the macro of the same name, which is
// fixed when the test is built. Only an unset variable falls back to the macro: one set to nothing
// gives an empty folder, and paths built from it start at the root.
std::string sourceDir() {
    // Absolute either way: the peers' scripts resolve it from their own folder.
    const char* d = std::getenv("HOVREX_SOURCE_DIR");
    return d ? d : HOVREX_SOURCE_DIR;
}

// Found out by running it: a program counts as there only if it ends --version with status 0. The
// status starts at -1, so one that is never filled in reads as missing.
bool onPath(const std::string& program) {
    int status = -1;
    ChildProcess::run({program, "--version"}, &status);
    return status == 0;
}

// Debian names it chromium, others chromium-browser; users' browsers may live anywhere on PATH.
std::string chromiumPath() { return fnd::ProcessInfo::executableOnPath({"chromium", "chromium-browser"}); }

// The tests share one way to upload: start ties an upload's events to a Run, and the test waits
// with runUntil for what it needs to see there. The events write through a reference, so the Run
// has to stay alive for as long as they can still arrive.
class Interop : public sdktest::HostTest {
protected:
    // What the events have told so far. A false ok means a failure only once ended is true; before
    // that it is just the starting value. The url and page stay empty until prepared has come.
    struct Run {
        std::optional<std::string> url, page;
        std::int64_t acknowledged = 0;
        bool ended = false, ok = false;
        std::string why;
    };
    // The 8 s clip uploaded to an embedded server of its own in `folder`, which stays up for the
    // page; `run` tells how the upload ended.
    std::unique_ptr<server::UploadServer> uploadedToOwnServer(const std::string& folder, Run& run) {
        server::UploadServer::Options o;
        o.directory = folder;
        auto server = server::UploadServer::start(o);
        // No server means no upload either, and run keeps its starting values. Callers therefore
        // check the pointer before they look at run.
        if (!server) return nullptr;
        sdk::UploadConfig config;
        config.endpoint = server->uploadsURL();
        auto up = start(config, run, std::nullopt, clip(8));
        // The wait's result is dropped: after 60 s without an end the server is returned all the
        // same, with run.ended still false. That is why callers assert ended before ok. The upload
        // itself is let go on return, while run belongs to the caller.
        runUntil([&] { return run.ended; }, 60);
        return server;
    }
    // Without a resume URL this begins a new upload; given the url of an earlier Run it goes on
    // with that one. To name another file a caller has to pass the resume argument too, as
    // uploadedToOwnServer does with nullopt.
    std::shared_ptr<sdk::Upload> start(const sdk::UploadConfig& config, Run& run, std::optional<std::string> resume = {},
                                       const std::string& file = clip()) {
        sdk::Upload::Events e;
        e.prepared = [&run](const std::string& url, const std::optional<std::string>& page) {
            run.url = url;
            run.page = page;
        };
        e.acknowledged = [&run](std::int64_t n) { run.acknowledged = n; };
        // The event comes for a failure as well as a success, so a wait on ended stops at either
        // and ok tells them apart. The second flag is left unnamed because the tests here have no
        // use for it.
        e.ended = [&run](bool ok, bool, const std::string& why) {
            run.ended = true;
            run.ok = ok;
            run.why = why;
        };
        // The layout test looks for this title in the page's og:title, so the two have to change
        // together.
        return sdk::Upload::start(config, file, {{"title", "Interop"}, {"filename", "clip.mp4"}}, std::move(resume), e);
    }
};

// Each test gets a node process, a store folder and an upload config of its own. GoogleTest builds
// the fixture anew per test, so a test may change config without touching the next.
class NpmPeer : public Interop {
protected:
    void SetUp() override {
        Interop::SetUp();
        // The packages are looked for before anything is started. A skip here leaves out the
        // test's body, but TearDown still runs.
        const std::string peer = sourceDir() + "/build/tus-peer";
        if (!fs::exists(peer + "/node_modules/@tus/server") || !fs::exists(peer + "/node_modules/@tus/file-store"))
            GTEST_SKIP() << "the tus reference server from npm is not in " << peer
                         << " (./hovrex test installs it; the npm registry could not be reached)";
        store = scratch("tus-peer");
        server = std::make_unique<ChildProcess>(std::vector<std::string>{"node", sourceDir() + "/tests/sdk/tus-peer.js", peer, store});
        const std::string line = server->readLine();
        ASSERT_TRUE(line.starts_with("port ")) << "the npm server did not start: " << line;
        config.endpoint = "http://127.0.0.1:" + line.substr(5) + "/files";
        // A hundredth of a second between tries keeps a retry from slowing the test. Pieces of 8
        // KiB spread a larger clip over several requests: 20,000 bytes would take three.
        config.backoffSeconds = 0.01;
        config.chunkBytes = 8 * 1024;
    }
    void TearDown() override {
        // The peer goes before the base fixture is taken down. After a skipped SetUp the pointer
        // is null and reset does nothing.
        server.reset();
        Interop::TearDown();
    }
    // The peer's store is read directly, not through its HTTP answers: the last segment of the
    // upload's URL is the file's name, so a URL ending in /files/abc is read from abc in the
    // store.
    std::string stored(const std::string& url) { return slurp(store + "/" + url.substr(url.find_last_of('/') + 1)); }

    std::string store;
    std::unique_ptr<ChildProcess> server;
    sdk::UploadConfig config;
};

TEST_F(NpmPeer, StoresExactlyTheClip) {
    Run run;
    auto up = start(config, run);
    ASSERT_TRUE(runUntil([&] { return run.ended; }, 60));
    ASSERT_TRUE(run.ok) << run.why;
    ASSERT_TRUE(run.url);
    EXPECT_EQ(stored(*run.url), slurp(clip()));
}

TEST_F(NpmPeer, AnInterruptedUploadResumesWhereTheServerStands) {
    Run first;
    // The cap stretches the upload over about three seconds, long enough to be caught midway:
    // 90,000 bytes go at 30,000 a second. The floor of 8192, one piece a second, keeps a very
    // small clip from crawling.
    config.maxBytesPerSecond = std::max<std::int64_t>(8192, fs::file_size(clip()) / 3);
    auto up = start(config, first);
    // Waiting for ended as well makes an early failure stop the wait at once, and the next line
    // then shows its reason. At least one acknowledged byte is needed, or there would be nothing
    // to resume.
    ASSERT_TRUE(runUntil([&] { return first.acknowledged > 0 || first.ended; }, 60));
    ASSERT_FALSE(first.ended) << first.why;
    up.reset();  // the process goes away mid-upload
    ASSERT_TRUE(first.url);

    Run second;
    // The slow pace was only there to catch the first upload midway; the rest need not wait for
    // it.
    config.maxBytesPerSecond = 0;
    up = start(config, second, first.url);
    ASSERT_TRUE(runUntil([&] { return second.ended; }, 60));
    ASSERT_TRUE(second.ok) << second.why;
    EXPECT_EQ(second.url, first.url);  // the same upload, resumed, not a new one
    EXPECT_EQ(stored(*first.url), slurp(clip()));
}

TEST_F(Interop, CurlDrivesOurServerThroughTheProtocol) {
    if (!onPath("curl")) GTEST_SKIP() << "no curl program";
    server::UploadServer::Options o;
    o.directory = scratch("curl-server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    const std::string bytes = slurp(clip());
    const std::string dir = scratch("curl-parts");
    // An odd size puts the extra byte in the second part: 101 bytes split into 50 and 51. The same
    // number serves later as the offset the server must report.
    const std::size_t half = bytes.size() / 2;
    // Each stream is a temporary that closes at the end of its statement, so the parts are fully
    // written before curl opens them.
    std::ofstream(dir + "/a", std::ios::binary) << bytes.substr(0, half);
    std::ofstream(dir + "/b", std::ios::binary) << bytes.substr(half);
    const std::vector<std::string> tus{"-H", "Tus-Resumable: 1.0.0"};
    // Puts the program and its common options in front and the protocol's version header behind,
    // for the page and download requests too. With -s no progress text mixes into the output,
    // which the checks compare whole, and --max-time keeps a silent server from holding up the
    // test.
    auto curl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"curl", "-s", "--max-time", "20"});
        args.insert(args.end(), tus.begin(), tus.end());
        return ChildProcess::run(args);
    };
    // With -i the answer's headers come in the output, which is where the upload's address and the
    // page's are read from.
    const std::string created = curl({"-i", "-X", "POST", "-H", "Upload-Length: " + std::to_string(bytes.size()),
                                      "-H", "Upload-Metadata: filename Y2xpcC5tcDQ=", server->uploadsURL()});
    ASSERT_NE(created.find("201"), std::string::npos) << created;
    const std::size_t at = created.find("Location: ");
    ASSERT_NE(at, std::string::npos) << created;
    // The 10 is the length of "Location: ", and the value runs up to the carriage return that ends
    // an HTTP header line. The page's address below is cut out the same way, with 17 for its
    // longer name.
    const std::string url = created.substr(at + 10, created.find('\r', at) - at - 10);
    const std::size_t pageAt = created.find("Hovrex-Page-URL: ");
    ASSERT_NE(pageAt, std::string::npos) << created;
    const std::string pageURL = created.substr(pageAt + 17, created.find('\r', pageAt) - pageAt - 17);

    // The body is thrown away and -w prints the status, so a call's whole output is a code such as
    // 204.
    const std::vector<std::string> patch{"-o", "/dev/null", "-w", "%{http_code}", "-X", "PATCH", "-H",
                                         "Content-Type: application/offset+octet-stream"};
    auto send = [&](const std::string& offset, const std::string& part) {
        std::vector<std::string> a = patch;
        // It must be --data-binary: plain --data drops line breaks from a file, and a video's
        // bytes would no longer add up to the length promised at creation.
        a.insert(a.end(), {"-H", "Upload-Offset: " + offset, "--data-binary", "@" + dir + "/" + part, url});
        return curl(a);
    };
    EXPECT_EQ(send("0", "a"), "204");
    EXPECT_EQ(send("0", "b"), "409");  // the server is at the half now
    // A HEAD request after the refused part: the offset must still be the half, which shows that
    // the 409 stored nothing. Only then does the second part fit at that offset.
    const std::string head = curl({"-I", url});
    EXPECT_NE(head.find("Upload-Offset: " + std::to_string(half)), std::string::npos) << head;
    EXPECT_EQ(send(std::to_string(half), "b"), "204");
    EXPECT_EQ(curl({url}), bytes);
    const std::string page = curl({pageURL});
    EXPECT_NE(page.find("<video"), std::string::npos);
    // The share link's id reads the clip and writes nothing.
    const std::string share = server->uploadsURL() + pageURL.substr(pageURL.find_last_of('/') + 1);
    // The id was appended to uploadsURL with nothing between them, so this counts on that address
    // ending in a slash.
    EXPECT_EQ(curl({share}), bytes);
    EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "DELETE", share}), "404");
}

// The share page in a real browser: the video's metadata loads, the browser knows it can seek
// (the server answers ranges), a seek to 2 s lands there and a picture is drawn.
TEST_F(Interop, ABrowserSeeksTheSharePagesVideo) {
    const std::string peer = sourceDir() + "/build/browser-peer";
    if (!fs::exists(peer + "/node_modules/puppeteer-core"))
        GTEST_SKIP() << "puppeteer-core is not in " << peer << " (./hovrex test installs it; the npm registry could not be reached)";
    const std::string chromium = chromiumPath();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (Debian's chromium package) to open the page in";
    if (!onPath("node")) GTEST_SKIP() << "no node program";

    Run run;
    // The server is held to the end of the test, since the browser loads the page and the video
    // from it.
    auto server = uploadedToOwnServer(scratch("browser-server"), run);
    ASSERT_TRUE(server);
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(run.ok) << run.why;
    ASSERT_TRUE(run.page);
    const std::string page = *run.page;

    int status = -1;
    const std::string out = ChildProcess::run({"node", sourceDir() + "/tests/sdk/browser-page.js", peer, chromium, page,
                                               scratch("browser-profile")}, &status);
    // Only the script's first line is read as JSON; without a line break, find gives npos and the
    // whole output is taken. Parsing with exceptions off turns bad text into a discarded value,
    // which is no object, so the next check fails and shows the raw output.
    const auto seen = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
    ASSERT_TRUE(seen.is_object()) << out;
    ASSERT_FALSE(seen.contains("error")) << seen.dump();
    // A missing number reads as 0 and so fails the check below.
    const double duration = seen.value("duration", 0.0);
    EXPECT_NEAR(duration, 8.0, 0.2) << seen.dump();
    // The size is asserted first because the next line reads the second entry, the end of the
    // seekable range, which has to reach the clip's end.
    ASSERT_EQ(seen["seekable"].size(), 2u) << seen.dump();
    EXPECT_NEAR(seen["seekable"][1].get<double>(), duration, 0.01);
    EXPECT_NEAR(seen.value("time", 0.0), 2.0, 0.05) << seen.dump();
    EXPECT_GT(seen.value("width", 0), 0);
    // More than a twentieth of the pixels must be lit: of 320 by 180, or 57,600, that is over
    // 2,880. If both counts are missing, 0 is not greater than 0 and the check still fails.
    EXPECT_GT(seen.value("lit", 0), seen.value("pixels", 0) / 20) << "the picture at 2 s is dark: " << seen.dump();
}

}  // namespace

namespace {

// Binding to port 0 lets the system pick a free port, and getsockname reads back which one. The
// socket is closed again so that the caller's program can bind the port itself.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// tus-js-client (npm) against our server: its creation-with-upload sends the file once, with
// the POST; a deferred length is declared with the last PATCH.
TEST_F(Interop, TusJsClientUploadsToOurServer) {
    const std::string peer = sourceDir() + "/build/tus-peer";
    if (!fs::exists(peer + "/node_modules/tus-js-client"))
        GTEST_SKIP() << "tus-js-client is not in " << peer << " (./hovrex test installs it; the npm registry could not be reached)";
    if (!onPath("node")) GTEST_SKIP() << "no node program";
    server::UploadServer::Options o;
    o.directory = scratch("tus-js-server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    const std::string bytes = slurp(clip());
    const std::string size = std::to_string(bytes.size());
    // Each row gives the client's options as JSON and the exact requests they must lead to. The
    // piece size is half the file plus one so that two always suffice: 1001 bytes go as 501 and
    // 500, where pieces of 500 would leave one byte for a third request.
    struct Case {
        const char* what;
        std::string options;
        std::vector<std::string> requests;  // "METHOD status offset"
    } cases[] = {
        {"the data during creation", R"({"uploadDataDuringCreation": true})", {"POST 201 " + size}},
        {"the data during creation, in two pieces", R"({"uploadDataDuringCreation": true, "chunkSize": )" +
             std::to_string(bytes.size() / 2 + 1) + "}", {"POST 201 " + std::to_string(bytes.size() / 2 + 1), "PATCH 204 " + size}},
        {"a deferred length", R"({"uploadLengthDeferred": true})", {"POST 201 null", "PATCH 204 " + size}},
        {"a plain upload", "{}", {"POST 201 null", "PATCH 204 " + size}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::string out = ChildProcess::run({"node", sourceDir() + "/tests/sdk/tus-js-peer.js", peer, server->uploadsURL(), clip(),
                                                   c.options}, &status);
        const auto seen = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
        ASSERT_TRUE(seen.is_object()) << out;
        ASSERT_FALSE(seen.contains("error")) << seen.dump();
        // Each request becomes one string, with a JSON null offset written as the word null, so
        // that order, number, status and offset are compared in one go.
        std::vector<std::string> requests;
        for (const auto& r : seen["requests"])
            requests.push_back(r["method"].get<std::string>() + " " + std::to_string(r["status"].get<int>()) + " " +
                               (r["offset"].is_null() ? "null" : r["offset"].get<std::string>()));
        // A creation without bytes answers with no offset worth reading; tus-js-client asks none.
        for (auto& r : requests)
            if (r.starts_with("POST 201 0")) r = "POST 201 null";
        EXPECT_EQ(requests, c.requests) << seen.dump();
        // Reading the finished upload back shows that the pieces were joined in order; the request
        // list alone would not tell.
        const std::string url = seen["url"];
        int got = -1;
        EXPECT_EQ(ChildProcess::run({"curl", "-s", url}, &got), bytes);
    }
}

// tus-js-client in headless Chromium on a page of another origin: the server's CORS answers
// let it through when the origin is on its list, and only then.
TEST_F(Interop, ABrowserPageOnAnotherOriginUploadsThroughCors) {
    const std::string browserPeer = sourceDir() + "/build/browser-peer", tusPeer = sourceDir() + "/build/tus-peer";
    if (!fs::exists(browserPeer + "/node_modules/puppeteer-core") || !fs::exists(tusPeer + "/node_modules/tus-js-client"))
        GTEST_SKIP() << "puppeteer-core or tus-js-client is missing from build/ (./hovrex test installs them)";
    const std::string chromium = chromiumPath();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (Debian's chromium package)";
    if (!onPath("node")) GTEST_SKIP() << "no node program";
    // Chosen before the server starts, since the list of allowed origins has to name the page's
    // port. Both rounds use the same port, so the origin is the same and only the server's list
    // differs.
    const std::uint16_t sitePort = freePort();
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "an allowed origin" : "an origin not on the list");
        server::UploadServer::Options o;
        o.directory = scratch(allowed ? "cors-server" : "cors-closed");
        if (allowed) o.corsOrigins = {"http://localhost:" + std::to_string(sitePort)};
        auto server = server::UploadServer::start(o);
        ASSERT_TRUE(server);
        const int size = 300000;
        int status = -1;
        const std::string out = ChildProcess::run({"node", sourceDir() + "/tests/sdk/browser-tus.js", browserPeer, tusPeer, chromium,
                                                   server->uploadsURL(), scratch(allowed ? "cors-profile" : "cors-profile-closed"),
                                                   std::to_string(size), std::to_string(sitePort)}, &status);
        const auto seen = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
        ASSERT_TRUE(seen.is_object()) << out;
        if (!allowed) {
            // Here the error is the wanted result. There is no finished upload to read back, so
            // the round ends.
            EXPECT_TRUE(seen.contains("error")) << seen.dump();
            continue;
        }
        ASSERT_FALSE(seen.contains("error")) << seen.dump();
        std::string expected(size, '\0');
        // The page's script is told only the size, so this formula has to match the bytes it makes
        // up. They run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives
        // 6.
        for (int i = 0; i < size; ++i) expected[i] = static_cast<char>((i * 7 + 3) & 255);
        int got = -1;
        EXPECT_EQ(ChildProcess::run({"curl", "-s", seen["url"].get<std::string>()}, &got), expected);
    }
}

// The share page at a phone's width and a desktop's, in headless Chromium: it lays out at the
// device's width, the video fills the column, the text is readable, and a link preview has its
// title, video and poster (made from the clip's first picture).
TEST_F(Interop, TheSharePageLooksRightOnAPhoneAndADesktopAndPreviews) {
    const std::string peer = sourceDir() + "/build/browser-peer";
    if (!fs::exists(peer + "/node_modules/puppeteer-core")) GTEST_SKIP() << "puppeteer-core is not in " << peer;
    const std::string chromium = chromiumPath();
    if (chromium.empty()) GTEST_SKIP() << "no chromium (Debian's chromium package)";
    if (!onPath("node")) GTEST_SKIP() << "no node program";
    // Kept in a variable because the test later looks in this folder for the poster.
    const std::string folder = scratch("layout-server");
    Run run;
    auto server = uploadedToOwnServer(folder, run);
    ASSERT_TRUE(server);
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(run.ok && run.page) << run.why;
    // The last segment of the page's address is the share id. The poster's file and the media
    // addresses checked below are named after it.
    const std::string share = run.page->substr(run.page->find_last_of('/') + 1);
    // The poster is made on the server's own thread once the last byte is in.
    ASSERT_TRUE(runUntil([&] { return fs::exists(folder + "/" + share + ".png"); }, 30));
    int status = -1;
    const std::string shots = scratch("layout-shots");
    const std::string out = ChildProcess::run({"node", sourceDir() + "/tests/sdk/browser-layout.js", peer, chromium, *run.page,
                                               scratch("layout-profile"), shots}, &status);
    const auto seen = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
    ASSERT_TRUE(seen.is_object()) << out;
    ASSERT_FALSE(seen.contains("error")) << seen.dump();
    for (const int width : {360, 1280}) {
        SCOPED_TRACE(width);
        const auto& w = seen["widths"][std::to_string(width)];
        EXPECT_EQ(w["layoutWidth"].get<int>(), width);            // no 980-pixel desktop layout on a phone
        EXPECT_LE(w["scrollWidth"].get<int>(), width);            // nothing runs off the side
        EXPECT_GE(w["titleSize"].get<double>(), 20.0);
        const double video = w["videoWidth"].get<double>();
        // The column stops growing at 960 pixels and may lose up to 40 to margins. At 360 the
        // video must be 320 to 360.5 wide, at 1280 it must be 920 to 960.5; the half pixel allows
        // for rounding.
        EXPECT_GE(video, std::min(width, 960) - 40.0);            // the column is the video's
        EXPECT_LE(video, std::min(width, 960) + 0.5);
        EXPECT_TRUE(fs::exists(shots + "/page-" + std::to_string(width) + ".png"));
        // A tag the page lacks reads as an empty string, so it fails as a mismatch that shows what
        // was expected.
        const auto& meta = w["meta"];
        EXPECT_EQ(meta.value("viewport", ""), "width=device-width, initial-scale=1");
        EXPECT_EQ(meta.value("og:title", ""), "Interop");
        EXPECT_EQ(meta.value("og:video", ""), server->baseURL() + "/media/" + share + ".mp4");
        EXPECT_EQ(meta.value("og:video:type", ""), "video/mp4");
        EXPECT_EQ(meta.value("og:video:width", ""), "320");
        EXPECT_EQ(meta.value("og:video:height", ""), "180");
        EXPECT_EQ(meta.value("og:image", ""), server->baseURL() + "/media/" + share + ".png");
        EXPECT_EQ(meta.value("twitter:card", ""), "summary_large_image");
    }
    int got = -1;
    const std::string poster = ChildProcess::run({"curl", "-s", server->baseURL() + "/media/" + share + ".png"}, &got);
    // These four bytes open every PNG file, so an error page served in the poster's place is
    // caught. A failure prints the size, not the binary data.
    EXPECT_TRUE(poster.starts_with("\x89PNG")) << poster.size();
}

}  // namespace
