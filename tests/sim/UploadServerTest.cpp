/*
 * Talks to an in-process sim::UploadServer in hand-written HTTP text and checks the statuses,
 * headers, pages and stored files that result. The fixture starts a server on an emptied folder
 * before each test, and create() then makes an upload and returns its "/files/<id>" path for later
 * PATCH, HEAD or DELETE requests. As "/files/" is seven characters long, substr(7) of that path is
 * the bare id, which names both the page "/v/<id>" and the file "<id>.bin".
 */
#include "sim/server/UploadServer.h"
#include "tests/sim/RawHttp.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using simtest::RawHttp;

// Ends in its own CRLF, so it joins straight into a header block. It is a plain pointer, so next
// to a literal it must be wrapped in std::string first, as two pointers cannot be added.
constexpr const char* kTus = "Tus-Resumable: 1.0.0\r\n";

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testhost::TestPaths::scratchDir() + "/server-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A server takes up the uploads it finds in its folder, so leftovers of an earlier run
        // would still be there if they were not removed before the start.
        fs::remove_all(dir);
        startServer();
    }
    // Leaves the folder as it is, so a test can call it again to restart on the same files.
    void startServer() {
        sim::UploadServer::Options o;
        o.directory = dir;
        // 1 << 20 is 1048576 bytes, so a length of 1048577 is the first one refused; the total
        // below holds exactly two uploads of the largest size.
        o.limits.maxUploadLength = 1 << 20;
        o.limits.maxTotalBytes = 2 << 20;
        // Kept short because the test with a silent client has to wait this long.
        o.idleTimeoutSeconds = 1;
        std::string error;
        server = sim::UploadServer::start(o, &error);
        ASSERT_TRUE(server) << error;
    }
    // Creates an upload of `length` bytes; its path ("/files/<id>").
    std::string create(int length, const std::string& extra = "") {
        std::string head;
        const int st = RawHttp::ask(server->port(),
                                    "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) +
                                        "Upload-Length: " + std::to_string(length) + "\r\n" + extra +
                                        "Content-Length: 0\r\n\r\n",
                                    &head);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_EQ(st, 201) << head;
        const std::string loc = RawHttp::header(head, "Location");
        EXPECT_TRUE(loc.starts_with(server->uploadsURL())) << loc;
        // Location is a full URL; cutting the base URL off its front leaves the path that request
        // lines need.
        return loc.substr(server->baseURL().size());
    }
    // Every line in `headers` must end in CRLF, as the next header follows directly.
    // Content-Length is taken from the body, so a request that is cut short has to be written out
    // by hand.
    static std::string patch(const std::string& path, const std::string& headers, const std::string& body) {
        return "PATCH " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // Gives an empty string when the file cannot be opened.
    static std::string stored(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
    std::unique_ptr<sim::UploadServer> server;
};

TEST_F(Server, AnswersEachBadRequestWithItsStatus) {
    // Ten bytes: the twelve-byte body below overruns it, while "abc" would fit even at offset 3,
    // so those patches are refused for their headers and not for their size.
    const std::string up = create(10);
    const std::string ct = "Content-Type: application/offset+octet-stream\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"creation without Tus-Resumable", "POST /files/ HTTP/1.1\r\nHost: x\r\nUpload-Length: 5\r\n\r\n", 412},
        {"creation with another version", "POST /files/ HTTP/1.1\r\nHost: x\r\nTus-Resumable: 0.2.2\r\nUpload-Length: 5\r\n\r\n", 412},
        {"creation without Upload-Length", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "\r\n", 400},
        {"a length that is no number", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: ten\r\n\r\n", 400},
        {"a negative length", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: -1\r\n\r\n", 400},
        {"an absurd length", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: 99999999999999999999999\r\n\r\n", 400},
        {"a length over the cap", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: 1048577\r\n\r\n", 413},
        {"malformed metadata", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: 5\r\nUpload-Metadata: title !!!\r\n\r\n", 400},
        {"a patch without Tus-Resumable", patch(up, ct + "Upload-Offset: 0\r\n", "abc"), 412},
        {"a patch without Content-Type", patch(up, std::string(kTus) + "Upload-Offset: 0\r\n", "abc"), 415},
        {"a patch of another type", patch(up, std::string(kTus) + "Content-Type: text/plain\r\nUpload-Offset: 0\r\n", "abc"), 415},
        {"a patch without Upload-Offset", patch(up, std::string(kTus) + ct, "abc"), 400},
        {"a patch at the wrong offset", patch(up, std::string(kTus) + ct + "Upload-Offset: 3\r\n", "abc"), 409},
        {"a patch past the length", patch(up, std::string(kTus) + ct + "Upload-Offset: 0\r\n", "0123456789AB"), 413},
        {"a patch of an unknown upload", patch("/files/0123456789abcdef0123456789abcdef", std::string(kTus) + ct + "Upload-Offset: 0\r\n", "a"), 404},
        {"a patch of a path that climbs", patch("/files/../../etc/passwd", std::string(kTus) + ct + "Upload-Offset: 0\r\n", "a"), 404},
        {"a head of an unknown upload", "HEAD /files/nothing HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "\r\n", 404},
        {"an unknown method", "PUT " + up + " HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Content-Length: 0\r\n\r\n", 405},
        {"a broken header line", "GET /avatar@2x.png HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n", 400},
        {"no HTTP at all (dropped)", "HELLO\r\n\r\n", 0},
        {"the page of an unfinished clip", "GET /v/" + up.substr(7) + " HTTP/1.1\r\nHost: x\r\n\r\n", 404},
    };
    // The cases run in order on one server, and `what` tells which of them failed.
    for (const auto& c : cases) EXPECT_EQ(RawHttp::ask(server->port(), c.request), c.status) << c.what;

    // None of that moved the upload; a proper patch still fits.
    std::string head;
    // Works only at offset 0: had a refused patch stored its "abc", the upload would stand at 3
    // and this would get 409.
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + ct + "Upload-Offset: 0\r\n", "0123"), &head), 204);
    EXPECT_EQ(RawHttp::header(head, "Upload-Offset"), "4");
    EXPECT_EQ(RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head), 200);
    EXPECT_EQ(RawHttp::header(head, "Upload-Offset"), "4");
    EXPECT_EQ(RawHttp::header(head, "Upload-Length"), "10");
}

TEST_F(Server, CapsTheTotalItHolds) {
    create(1 << 20);
    create(1 << 20);
    // The two uploads have received no bytes yet, so it is their announced lengths, 2 x 1048576,
    // that fill the total; one byte more is refused.
    EXPECT_EQ(RawHttp::ask(server->port(), "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) +
                                               "Upload-Length: 1\r\n\r\n"),
              413);
}

TEST_F(Server, DropsASlowClientAndKeepsServingOthers) {
    RawHttp slow(server->port(), 5);
    // The blank line that ends the headers is missing, so the server is left waiting for the rest.
    ASSERT_TRUE(slow.send("POST /files/ HTTP/1.1\r\nHost: x\r\n"));  // and then nothing
    const std::string got = slow.readAll();                          // the server hangs up
    EXPECT_TRUE(got.empty() || RawHttp::status(got) == 408 || RawHttp::status(got) >= 400) << got;
    // create() expects a 201 itself, which shows that the server still answers.
    create(3);
}

TEST_F(Server, KeepsTheBytesOfACutPatchAndResumesThere) {
    const std::string up = create(8);
    {
        // The inner block ends the connection when `c` goes out of scope; the pause before that
        // gives the five bytes time to arrive.
        RawHttp c(server->port());
        // Eight bytes announced, five sent, then the connection goes.
        ASSERT_TRUE(c.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus +
                           "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\nContent-Length: 8\r\n\r\nHOVRE"));
        ::usleep(100 * 1000);
    }
    std::string head;
    // Up to 100 tries 20 ms apart, so about two seconds before the check below fails.
    for (int i = 0; i < 100; ++i) {  // the server notices the hang-up on its own thread
        RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head);
        if (RawHttp::header(head, "Upload-Offset") == "5") break;
        ::usleep(20 * 1000);
    }
    ASSERT_EQ(RawHttp::header(head, "Upload-Offset"), "5");
    // Three bytes from offset 5 bring the upload to its full 8.
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 5\r\n", "X!!")), 204);

    // A restart reads what was committed back.
    server.reset();
    // The old server is gone before the new one opens the folder; later requests ask for the port
    // again, as it may differ.
    startServer();
    const std::string id = up.substr(7);
    // "HOVRE" and "X!!" joined with no gap or repeat.
    EXPECT_EQ(stored(dir + "/" + id + ".bin"), "HOVREX!!");
    std::string page;
    // The page is there only because the upload is complete; an unfinished one gives 404.
    EXPECT_EQ(RawHttp::ask(server->port(), "GET /v/" + id + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 200);
    RawHttp c(server->port());
    c.send("GET /v/" + id + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // Connection: close makes the server hang up after the page, which lets readAll() come to an
    // end.
    page = c.readAll();
    EXPECT_NE(page.find("<video"), std::string::npos) << page;
    EXPECT_NE(page.find("/files/" + id), std::string::npos);
}

TEST_F(Server, EscapesTheTitleOnTheVideoPageAndServesTheAvatar) {
    // "<b>&" in base64.
    const std::string up = create(1, "Upload-Metadata: title PGI+Jg==\r\n");
    // One byte completes the upload, without which there would be no page to look at.
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\n", "z")), 204);
    RawHttp c(server->port());
    c.send("GET /v/" + up.substr(7) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string page = c.readAll();
    EXPECT_NE(page.find("&lt;b&gt;&amp;"), std::string::npos) << page;
    // The escaped title alone is not enough: the raw tag must not appear elsewhere on the page
    // either.
    EXPECT_EQ(page.find("<b>"), std::string::npos);

    RawHttp a(server->port());
    a.send("GET /avatar@2x.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string png = a.readAll();
    EXPECT_EQ(RawHttp::status(png), 200);
    // Searched for and not compared at the start, since the text read begins with the response
    // headers.
    EXPECT_NE(png.find("\x89PNG"), std::string::npos);
}

TEST_F(Server, ForgetsATerminatedUpload) {
    const std::string up = create(4);
    EXPECT_EQ(RawHttp::ask(server->port(), "DELETE " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 204);
    EXPECT_EQ(RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 404);
    // The stored file must go as well, not just the server's knowledge of the id.
    EXPECT_FALSE(fs::exists(dir + "/" + up.substr(7) + ".bin"));
}

}  // namespace
