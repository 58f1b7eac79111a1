#include "programs/server/BodyHasher.h"
#include "programs/server/UploadServer.h"
#include "tests/server/FaultDisk.h"
#include "tests/server/RawHttp.h"
#include "tests/support/TestPaths.h"
#include "sdk/upload/TusChecksum.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <filesystem>
#include <set>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sdktest::RawHttp;

constexpr const char* kTus = "Tus-Resumable: 1.0.0\r\n";

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testhost::TestPaths::scratchDir() + "/server-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        disk = std::make_shared<sdktest::FaultDisk>(dir);
        startServer();
    }
    void startServer() {
        server::UploadServer::Options o;
        o.directory = dir;
        o.limits.maxUploadLength = 1 << 20;
        o.limits.maxTotalBytes = 2 << 20;
        o.idleTimeoutSeconds = 1;
        o.disk = disk;
        if (tune) tune(o);
        std::string error;
        server = server::UploadServer::start(o, &error);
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
        EXPECT_EQ(st, 201) << head;
        const std::string loc = RawHttp::header(head, "Location"), page = RawHttp::header(head, "Hovrex-Page-URL");
        EXPECT_TRUE(loc.starts_with(server->uploadsURL())) << loc;
        const std::string path = loc.substr(server->baseURL().size());
        shares[path] = page.substr(page.find_last_of('/') + 1);
        made.push_back(path);
        return path;
    }
    // The public name of an upload made here (its page's and its files').
    std::string share(const std::string& up) { return shares[up]; }
    static std::string patch(const std::string& path, const std::string& headers, const std::string& body) {
        return "PATCH " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string stored(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string patchHeaders(std::int64_t offset) {
        return std::string(kTus) + "Content-Type: application/offset+octet-stream\r\nUpload-Offset: " + std::to_string(offset) + "\r\n";
    }
    // One request on its own connection, answered whole (head and body).
    std::string fetch(const std::string& request) {
        RawHttp c(server->port());
        c.send(request);
        return c.readAll();
    }
    std::string head(const std::string& path) {
        std::string h;
        RawHttp::ask(server->port(), "HEAD " + path + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &h);
        return h;
    }
    // A finished upload of `bytes`; its path.
    std::string finished(const std::string& bytes, const std::string& extra = "") {
        const std::string up = create(static_cast<int>(bytes.size()), extra);
        EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0), bytes)), 204);
        return up;
    }
    std::int64_t committed(const std::string& path) {
        std::ifstream in(dir + "/" + share(path) + ".json");
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        const std::size_t at = text.find("\"offset\":");
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + 9));
    }
    std::string dir;
    std::shared_ptr<sdktest::FaultDisk> disk;
    std::function<void(server::UploadServer::Options&)> tune;
    std::unique_ptr<server::UploadServer> server;
    std::map<std::string, std::string> shares;  // upload path -> share id
    std::vector<std::string> made;              // what create() made, in order
};

TEST_F(Server, AnswersEachBadRequestWithItsStatus) {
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
        {"the page of an unfinished clip", "GET /v/" + share(up) + " HTTP/1.1\r\nHost: x\r\n\r\n", 404},
    };
    for (const auto& c : cases) {
        RawHttp k(server->port());
        k.send(c.request);
        const bool toHead = c.request.starts_with("HEAD");
        const std::string got = k.readAnswer(toHead);
        EXPECT_EQ(RawHttp::status(got), c.status) << c.what;
        // Every refusal says why, in one line.
        const std::string body = got.substr(std::min(got.size(), got.find("\r\n\r\n") + 4));
        if (c.status >= 400 && !toHead && std::string(c.what) != "a broken header line") {
            EXPECT_TRUE(body.size() > 1 && body.find('\n') == body.size() - 1) << c.what << ": " << got;
        }
    }

    // None of that moved the upload; a proper patch still fits.
    std::string head;
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + ct + "Upload-Offset: 0\r\n", "0123"), &head), 204);
    EXPECT_EQ(RawHttp::header(head, "Upload-Offset"), "4");
    EXPECT_EQ(RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head), 200);
    EXPECT_EQ(RawHttp::header(head, "Upload-Offset"), "4");
    EXPECT_EQ(RawHttp::header(head, "Upload-Length"), "10");
}

TEST_F(Server, CapsTheTotalItHoldsMetadataIncluded) {
    create(1 << 20);
    create((1 << 20) - 64 * 1024);
    // Empty uploads take room through their metadata: the cap is reached long before 300 of them.
    const std::string title = "Upload-Metadata: title " + std::string(8000, 'Q') + "\r\n";
    int made = 0, status = 0;
    std::string answer;
    while (made < 300 && (status = RawHttp::ask(server->port(), "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) +
                                                                    "Upload-Length: 0\r\n" + title + "\r\n", &answer)) == 201)
        ++made;
    EXPECT_EQ(status, 413) << answer;
    EXPECT_LT(made, 20);
    // The count holds after a restart too.
    server.reset();
    startServer();
    EXPECT_EQ(RawHttp::ask(server->port(), "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) +
                                               "Upload-Length: 0\r\n" + title + "\r\n"),
              413);
}

TEST_F(Server, ServesAFinishedClipAsAStaticFileServerDoes) {
    const std::string up = finished("0123456789");
    const std::string get = "GET " + up + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const std::string full = fetch(get + "\r\n");
    ASSERT_EQ(RawHttp::status(full), 200) << full;
    EXPECT_EQ(RawHttp::header(full, "Accept-Ranges"), "bytes");
    EXPECT_EQ(RawHttp::header(full, "Content-Type"), "video/mp4");
    const std::string tag = RawHttp::header(full, "ETag"), modified = RawHttp::header(full, "Last-Modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(modified.empty());
    EXPECT_TRUE(full.ends_with("\r\n\r\n0123456789"));
    struct Case {
        const char* what;
        std::string headers;
        int status;
        std::string range, body;  // Content-Range; the body
    } cases[] = {
        {"a closed range", "Range: bytes=2-5\r\n", 206, "bytes 2-5/10", "2345"},
        {"an open range", "Range: bytes=7-\r\n", 206, "bytes 7-9/10", "789"},
        {"a suffix", "Range: bytes=-3\r\n", 206, "bytes 7-9/10", "789"},
        {"a range past the end is cut", "Range: bytes=8-100\r\n", 206, "bytes 8-9/10", "89"},
        {"a range that starts past the end", "Range: bytes=10-\r\n", 416, "bytes */10", "the range lies past the end of the file\n"},
        {"several ranges: the whole file", "Range: bytes=0-1,4-5\r\n", 200, "", "0123456789"},
        {"another unit: the whole file", "Range: lines=1-2\r\n", 200, "", "0123456789"},
        {"a matching If-Range", "Range: bytes=0-0\r\nIf-Range: " + tag + "\r\n", 206, "bytes 0-0/10", "0"},
        {"a stale If-Range: the whole file", "Range: bytes=0-0\r\nIf-Range: \"old\"\r\n", 200, "", "0123456789"},
        {"a matching If-None-Match", "If-None-Match: " + tag + "\r\n", 304, "", ""},
        {"a weak If-None-Match in a list", "If-None-Match: \"x\", W/" + tag + "\r\n", 304, "", ""},
        {"If-Modified-Since its time", "If-Modified-Since: " + modified + "\r\n", 304, "", ""},
        {"If-Modified-Since long ago", "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n", 200, "", "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = fetch(get + c.headers + "\r\n");
        EXPECT_EQ(RawHttp::status(got), c.status) << got;
        EXPECT_EQ(RawHttp::header(got, "Content-Range"), c.range);
        EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), c.body);
    }
    // HEAD as a browser or a cache sends it (no Tus-Resumable): the file's length and type.
    const std::string h = fetch("HEAD " + up + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(RawHttp::status(h), 200) << h;
    EXPECT_EQ(RawHttp::header(h, "Content-Length"), "10");
    EXPECT_EQ(RawHttp::header(h, "Content-Type"), "video/mp4");
    EXPECT_EQ(RawHttp::header(h, "Accept-Ranges"), "bytes");
    EXPECT_TRUE(h.ends_with("\r\n\r\n"));
    // An unfinished upload is no file yet; a tus HEAD still says where it stands.
    const std::string open = create(4);
    EXPECT_EQ(RawHttp::status(fetch("HEAD " + open + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 404);
    EXPECT_EQ(RawHttp::header(head(open), "Upload-Offset"), "0");
}

// A client cut off mid-PATCH without a word (its network went) leaves a request that looks
// alive; the client's next PATCH takes the upload over instead of waiting out the idle time-out,
// from the committed offset (what a HEAD reports: the stalled bytes are sent again) or from
// after the stalled bytes (kept). A HEAD meanwhile answers and ends nothing.
TEST_F(Server, ANewPatchTakesTheLockFromAStalledOne) {
    tune = [](server::UploadServer::Options& o) { o.idleTimeoutSeconds = 30; };
    server.reset();
    startServer();
    struct Case {
        const char* what;
        int offset;
        std::string body;
    } cases[] = {{"resumed from the committed offset", 0, "HOVREX!!"}, {"continued after the stalled bytes", 5, "X!!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string up = create(8);
        RawHttp stalled(server->port(), 10);
        ASSERT_TRUE(stalled.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + patchHeaders(0) + "Content-Length: 8\r\n\r\nHOVRE"));
        const std::string bin = dir + "/" + share(up) + ".bin";
        for (int i = 0; i < 500 && fs::file_size(bin) < 5; ++i) ::usleep(10 * 1000);
        ASSERT_EQ(fs::file_size(bin), 5u);
        const std::string h = head(up);
        EXPECT_EQ(RawHttp::status(h), 200) << h;
        EXPECT_EQ(RawHttp::header(h, "Upload-Offset"), "0");  // committed so far
        EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(c.offset), c.body)), 204);
        EXPECT_EQ(stalled.readAll(), "");  // the stalled request was ended, unanswered
        EXPECT_EQ(stored(bin), "HOVREX!!");
    }
}

// A HEAD storm while a PATCH is in flight (a progress page, a second client): the PATCH goes
// on and completes, and every HEAD sees a committed offset that never goes back.
TEST_F(Server, HeadsNeverEndAPatchInFlight) {
    tune = [](server::UploadServer::Options& o) { o.commitBytes = 64 * 1024; };
    server.reset();
    startServer();
    const int length = 1 << 20;
    const std::string up = create(length);
    RawHttp writing(server->port());
    ASSERT_TRUE(writing.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + patchHeaders(0) + "Content-Length: " +
                             std::to_string(length) + "\r\n\r\n"));
    const std::string piece(16 * 1024, 'p');
    long last = 0;
    for (int sent = 0; sent < length; sent += static_cast<int>(piece.size())) {
        ASSERT_TRUE(writing.send(piece));
        const std::string h = head(up);
        ASSERT_EQ(RawHttp::status(h), 200) << h;
        const long now = std::stol(RawHttp::header(h, "Upload-Offset"));
        EXPECT_GE(now, last);
        last = now;
    }
    const std::string answer = writing.readHead();
    EXPECT_EQ(RawHttp::status(answer), 204) << answer;
    EXPECT_EQ(RawHttp::header(answer, "Upload-Offset"), std::to_string(length));
    EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), std::to_string(length));
}

// What a server crash would find: the record follows a long PATCH every `commitBytes`.
TEST_F(Server, ALongPatchCommitsAsItGoes) {
    tune = [](server::UploadServer::Options& o) { o.commitBytes = 4; };
    server.reset();
    startServer();
    const std::string up = create(10);
    RawHttp writing(server->port());
    ASSERT_TRUE(writing.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + patchHeaders(0) + "Content-Length: 10\r\n\r\n0123456"));
    for (int i = 0; i < 200 && committed(up) != 7; ++i) ::usleep(10 * 1000);
    EXPECT_EQ(committed(up), 7);  // while the request is still open
}

TEST_F(Server, StoredStateSurvivesFaultsAndRestarts) {
    auto restart = [&] {
        server.reset();
        startServer();
    };
    auto files = [&](const std::string& up, const std::string& suffix = "") {
        std::string names;
        for (const char* ext : {".json", ".bin"}) names += fs::exists(dir + "/" + share(up) + ext + suffix) ? ext : "";
        return names;
    };
    const std::string post = "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus);
    struct Case {
        const char* what;
        // Makes the fault and answers the request it is about: its status.
        std::function<int(std::string& up)> act;
        int status;
        // After a restart (on a sound disk unless the row says otherwise).
        std::function<void(const std::string& up)> after;
    } cases[] = {
        {"metadata over the cap is refused at creation",
         [&](std::string&) { return RawHttp::ask(server->port(), post + "Upload-Length: 1\r\nUpload-Metadata: title " + std::string(12000, 'Q') + "\r\n\r\n"); },
         413, [&](const std::string&) {
             for (const auto& f : fs::directory_iterator(dir)) EXPECT_NE(f.path().extension(), ".json") << f.path();
         }},
        {"a long title within the cap is read back",
         [&](std::string& up) {
             up = finished("abc", "Upload-Metadata: title " + std::string(10000, 'Q') + "\r\n");
             return RawHttp::ask(server->port(), "GET /v/" + share(up) + " HTTP/1.1\r\nHost: x\r\n\r\n");
         },
         200, [&](const std::string& up) {
             EXPECT_EQ(RawHttp::ask(server->port(), "GET /v/" + share(up) + " HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
         }},
        {"a removal whose unlink fails says so and keeps the upload",
         [&](std::string& up) {
             up = finished("abc");
             disk->refuseUnlink = true;
             return RawHttp::ask(server->port(), "DELETE " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n");
         },
         500, [&](const std::string& up) {
             EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "3");
             EXPECT_EQ(files(up), ".json.bin");
         }},
        {"a read-only folder serves what it holds and refuses writes",
         [&](std::string& up) {
             up = finished("abc");
             disk->readOnly = true;
             restart();
             const std::string got = fetch("GET " + up + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
             EXPECT_TRUE(got.ends_with("\r\n\r\nabc")) << got;
             EXPECT_EQ(RawHttp::ask(server->port(), "DELETE " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 503);
             return RawHttp::ask(server->port(), post + "Upload-Length: 1\r\n\r\n");
         },
         503, [&](const std::string& up) {
             EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "3");
             EXPECT_EQ(files(up), ".json.bin");
         }},
        {"a data file shorter than its record is set aside, not padded",
         [&](std::string& up) {
             up = finished("0123456789");
             server.reset();
             fs::resize_file(dir + "/" + share(up) + ".bin", 4);
             startServer();
             return RawHttp::ask(server->port(), "GET " + up + " HTTP/1.1\r\nHost: x\r\n\r\n");
         },
         404, [&](const std::string& up) {
             EXPECT_EQ(RawHttp::status(head(up)), 404);
             EXPECT_EQ(files(up), "");
             EXPECT_EQ(files(up, ".corrupt"), ".json.bin");
             EXPECT_EQ(fs::file_size(dir + "/" + share(up) + ".bin.corrupt"), 4u);
         }},
        {"a PATCH that fills the disk gives the room back at once",
         [&](std::string& up) {
             up = create(100000);
             disk->quota = disk->used() + 600;  // some of the body, and room for one more record
             const int status = RawHttp::ask(server->port(), patch(up, patchHeaders(0), std::string(100000, 'z')));
             EXPECT_EQ(fs::file_size(dir + "/" + share(up) + ".bin"), static_cast<std::uintmax_t>(committed(up)));
             // The disk has no room for another upload beside what this one still has to write.
             EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Length: 1\r\n\r\n"), 507);
             return status;
         },
         500, [&](const std::string& up) {
             EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), std::to_string(committed(up)));
             EXPECT_EQ(fs::file_size(dir + "/" + share(up) + ".bin"), static_cast<std::uintmax_t>(committed(up)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        disk = std::make_shared<sdktest::FaultDisk>(dir);
        startServer();
        std::string up;
        EXPECT_EQ(c.act(up), c.status);
        disk->readOnly = disk->refuseUnlink = false;
        disk->quota = -1;
        restart();
        c.after(up);
    }
}

// Slow clients from one address take at most its share of connections, and a head that takes
// too long is dropped, so an upload from elsewhere goes through.
TEST_F(Server, SlowConnectionsCannotCrowdOutAnUpload) {
    tune = [](server::UploadServer::Options& o) {
        o.idleTimeoutSeconds = 30;
        o.headerSeconds = 0.5;
    };
    server.reset();
    startServer();
    std::vector<std::unique_ptr<RawHttp>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawHttp>(server->port(), 5, "127.0.0.2"));
        slow.back()->send("POST /files/ HTTP/1.1\r\nHost: x\r\n");
    }
    const std::string up = finished(std::string(300000, 'u'));
    EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "300000");
    // The ones let in are dropped once their head is overdue.
    for (auto& c : slow) EXPECT_EQ(c->readAll(), "");
}

// Clients that go away before their request's body arrives do not keep their connections open
// until the idle time-out: their address would reach its cap and be refused meanwhile.
TEST_F(Server, ClientsGoneMidBodyFreeTheirConnections) {
    tune = [](server::UploadServer::Options& o) { o.idleTimeoutSeconds = 30; };
    server.reset();
    startServer();
    for (int i = 0; i < 40; ++i) {
        RawHttp gone(server->port());
        // Past the cap a connection may be refused before this is sent; that is the fault's sign.
        gone.send(std::string("POST /files/ HTTP/1.1\r\nHost: x\r\n") + kTus +
                  "Upload-Length: 5\r\nContent-Length: 10\r\n\r\nab");
    }  // each closes here, its body unsent
    // The same address is served again at once (the server catches up with the closes), not
    // only once the idle time-out has ended the forty: a generous bound far below its 30 s.
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        RawHttp probe(server->port(), 1);
        served = probe.send("OPTIONS /files/ HTTP/1.1\r\nHost: x\r\n\r\n") && RawHttp::status(probe.readHead()) == 204;
        if (!served) ::usleep(100 * 1000);
    }
    EXPECT_TRUE(served);
    create(3);
}

// Two servers over one folder (two demos at once): the second repairs nothing, so the first's
// bytes in flight are not cut from under it.
TEST_F(Server, ASecondServerOnTheFolderLeavesTheFirstsBytesAlone) {
    const std::string up = create(10);
    RawHttp writing(server->port());
    ASSERT_TRUE(writing.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + patchHeaders(0) + "Content-Length: 10\r\n\r\n01234"));
    const std::string bin = dir + "/" + share(up) + ".bin";
    for (int i = 0; i < 200 && fs::file_size(bin) < 5; ++i) ::usleep(10 * 1000);
    ASSERT_EQ(fs::file_size(bin), 5u);
    auto first = std::move(server);
    startServer();  // the same folder, while the first still writes
    EXPECT_EQ(fs::file_size(bin), 5u);
    ASSERT_TRUE(writing.send("56789"));
    EXPECT_EQ(RawHttp::status(writing.readHead()), 204);
    EXPECT_EQ(stored(bin), "0123456789");
}

TEST_F(Server, DropsASlowClientAndKeepsServingOthers) {
    RawHttp slow(server->port(), 5);
    ASSERT_TRUE(slow.send("POST /files/ HTTP/1.1\r\nHost: x\r\n"));  // and then nothing
    const std::string got = slow.readAll();                          // the server hangs up
    EXPECT_TRUE(got.empty() || RawHttp::status(got) == 408 || RawHttp::status(got) >= 400) << got;
    create(3);
}

TEST_F(Server, KeepsTheBytesOfACutPatchAndResumesThere) {
    const std::string up = create(8);
    {
        RawHttp c(server->port());
        // Eight bytes announced, five sent, then the connection goes.
        ASSERT_TRUE(c.send("PATCH " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus +
                           "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\nContent-Length: 8\r\n\r\nHOVRE"));
        ::usleep(100 * 1000);
    }
    std::string head;
    for (int i = 0; i < 100; ++i) {  // the server notices the hang-up on its own thread
        RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head);
        if (RawHttp::header(head, "Upload-Offset") == "5") break;
        ::usleep(20 * 1000);
    }
    ASSERT_EQ(RawHttp::header(head, "Upload-Offset"), "5");
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 5\r\n", "X!!")), 204);

    // A restart reads what was committed back.
    server.reset();
    startServer();
    const std::string id = share(up);
    EXPECT_EQ(stored(dir + "/" + id + ".bin"), "HOVREX!!");
    std::string page;
    EXPECT_EQ(RawHttp::ask(server->port(), "GET /v/" + id + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 200);
    RawHttp c(server->port());
    c.send("GET /v/" + id + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    page = c.readAll();
    EXPECT_NE(page.find("<video"), std::string::npos) << page;
    EXPECT_NE(page.find("/media/" + id + ".mp4"), std::string::npos);
}

TEST_F(Server, EscapesTheTitleOnTheVideoPageAndServesTheAvatar) {
    // "<b>&" in base64.
    const std::string up = create(1, "Upload-Metadata: title PGI+Jg==\r\n");
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, std::string(kTus) + "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\n", "z")), 204);
    RawHttp c(server->port());
    c.send("GET /v/" + share(up) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string page = c.readAll();
    EXPECT_NE(page.find("&lt;b&gt;&amp;"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos);

    RawHttp a(server->port());
    a.send("GET /avatar@2x.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string png = a.readAll();
    EXPECT_EQ(RawHttp::status(png), 200);
    EXPECT_NE(png.find("\x89PNG"), std::string::npos);
}

TEST_F(Server, ForgetsATerminatedUpload) {
    const std::string up = create(4);
    EXPECT_EQ(RawHttp::ask(server->port(), "DELETE " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 204);
    EXPECT_EQ(RawHttp::ask(server->port(), "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 404);
    EXPECT_FALSE(fs::exists(dir + "/" + share(up) + ".bin"));
}

}  // namespace

namespace {

// The answer's body (after the head), for answers read whole.
std::string bodyOf(const std::string& answer) {
    const std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

std::string lower(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string sha1Header(const std::string& bytes) {
    auto sum = sdk::TusChecksum::make("sha1");
    sum->add(bytes.data(), bytes.size());
    return "Upload-Checksum: " + sum->header() + "\r\n";
}

// The attacks a stranger on the same machine tried, one row each: a share link that writes,
// bytes slipped into someone's upload, a server filled by empty reservations.
TEST_F(Server, StrangersCannotWriteThroughTheShareLinkNorSlipBytesIn) {
    tune = [](server::UploadServer::Options& o) { o.requireChecksums = true; };
    server.reset();
    startServer();
    const std::string bytes = "0123456789";
    const std::string up = create(10);
    const std::string shared = "/files/" + share(up);
    const std::string ct = "Content-Type: application/offset+octet-stream\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"DELETE by the share id", "DELETE " + shared + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", 404},
        {"PATCH by the share id", patch(shared, patchHeaders(0) + sha1Header("AAAA"), "AAAA"), 404},
        {"tus HEAD by the share id", "HEAD " + shared + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", 404},
        {"PATCH by the page's address", patch("/v/" + share(up), patchHeaders(0) + sha1Header("AAAA"), "AAAA"), 405},
        {"a slipped PATCH without a checksum", patch(up, patchHeaders(0), "AAAA"), 460},
        {"a slipped PATCH whose checksum does not match", patch(up, patchHeaders(0) + sha1Header("0123"), "AAAA"), 460},
        {"a checksum of an unknown algorithm", patch(up, patchHeaders(0) + "Upload-Checksum: crc32 AAAAAA==\r\n", "AAAA"), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = fetch(c.request);
        EXPECT_EQ(RawHttp::status(got), c.status) << got;
        EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "0");  // nothing was kept
    }
    EXPECT_EQ(fs::file_size(dir + "/" + share(up) + ".bin"), 0u);
    // The uploader's own bytes, with their checksum, go in; the share id then reads them.
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0) + sha1Header(bytes), bytes)), 204);
    EXPECT_TRUE(fetch("GET " + shared + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").ends_with("\r\n\r\n" + bytes));
    EXPECT_EQ(RawHttp::ask(server->port(), "DELETE " + shared + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 404);
    EXPECT_EQ(RawHttp::status(fetch("GET /media/" + share(up) + ".mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 200);
}

// Bodies past the hasher's budget of copies are read back from the file for the rest: the
// digest is still of every byte in order, two bodies at once keep apart, and a body that runs
// past the budget and fails its check keeps nothing.
TEST_F(Server, ABodyPastTheHashersCopiesIsCheckedWholeAndInOrder) {
    std::mt19937 random(7);
    auto bytesOf = [&](std::size_t n) {
        std::string b(n, '\0');
        for (auto& ch : b) ch = static_cast<char>(random());
        return b;
    };
    const std::size_t big = server::BodyHasher::kMaxBlocks * server::BodyHasher::kBlockBytes * 3 / 2 + 1001;
    const std::string a = bytesOf(big), b = bytesOf(big / 3);
    for (const auto& [name, bytes] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
        std::ofstream(dir + "/" + name, std::ios::binary) << *bytes;
    }
    std::mutex mutex;
    std::condition_variable woke;
    server::BodyHasher hasher([&] {
        std::lock_guard lock(mutex);
        woke.notify_all();
    });
    auto ja = hasher.begin(sdk::TusChecksum::make("sha1"), dir + "/a", 0);
    auto jb = hasher.begin(sdk::TusChecksum::make("sha1"), dir + "/b", 0);
    ASSERT_TRUE(ja && jb);
    // In one go (more than the copies can hold), then in uneven pieces, the two bodies interleaved.
    hasher.wrote(*ja, a.data(), a.size() - 5000);
    for (std::size_t at = 0; at < b.size();) {
        const std::size_t n = std::min<std::size_t>(b.size() - at, 70000 + at % 3);
        hasher.wrote(*jb, b.data() + at, n);
        at += n;
    }
    hasher.wrote(*ja, a.data() + a.size() - 5000, 5000);
    auto digestOf = [&](server::BodyHasher::Job& job) {
        std::unique_lock lock(mutex);
        std::optional<std::string> d;
        // Bounded only so that a digest that never comes fails instead of hanging.
        woke.wait_for(lock, std::chrono::seconds(60), [&] { return (d = hasher.digest(job)).has_value(); });
        return d.value_or("never");
    };
    auto sha1 = [](const std::string& bytes) {
        auto sum = sdk::TusChecksum::make("sha1");
        sum->add(bytes.data(), bytes.size());
        return sum->digest();
    };
    EXPECT_EQ(digestOf(*ja), sha1(a));
    EXPECT_EQ(digestOf(*jb), sha1(b));

    // Through the server: the body with its last byte changed is refused and nothing is kept.
    tune = [](server::UploadServer::Options& o) {
        o.requireChecksums = true;
        o.limits.maxUploadLength = 64 << 20;
        o.limits.maxTotalBytes = 64 << 20;
    };
    server.reset();
    startServer();
    const std::string up = create(static_cast<int>(a.size()));
    std::string changed = a;
    changed.back() ^= 1;
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0) + sha1Header(a), changed)), 460);
    EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "0");
    EXPECT_EQ(committed(up), 0);
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0) + sha1Header(a), a)), 204);
    EXPECT_TRUE(stored(dir + "/" + share(up) + ".bin") == a);
}

TEST_F(Server, IdsComeFromTheSystemsRandomSource) {
    std::set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
        const std::string id = server::UploadStorage::randomHex(16);
        ASSERT_TRUE(server::UploadStorage::validShareId(id)) << id;
        ASSERT_TRUE(seen.insert(id).second) << "a repeat after " << i;
    }
    // Each of the 128 bits varies: no bit position is stuck across the ids.
    std::array<int, 128> ones{};
    for (const auto& id : seen)
        for (int b = 0; b < 128; ++b) ones[b] += (std::stoi(id.substr(b / 4, 1), nullptr, 16) >> (3 - b % 4)) & 1;
    for (int b = 0; b < 128; ++b) EXPECT_NEAR(ones[b], 50000, 1000) << "bit " << b;
    // What creation hands out: a 256-bit secret and a 128-bit share id, unrelated.
    const std::string up = create(1);
    EXPECT_TRUE(server::UploadStorage::validUploadId(up.substr(7))) << up;
    EXPECT_TRUE(server::UploadStorage::validShareId(share(up)));
    EXPECT_EQ(up.find(share(up)), std::string::npos);
    // The folder keeps no secret: its record holds only a hash of it.
    std::ifstream in(dir + "/" + share(up) + ".json");
    std::ostringstream record;
    record << in.rdbuf();
    EXPECT_EQ(record.str().find(up.substr(7)), std::string::npos) << record.str();
}

TEST_F(Server, ATokenProtectedServerRefusesStrangers) {
    tune = [](server::UploadServer::Options& o) { o.token = "s3cret-token"; };
    server.reset();
    startServer();
    const std::string good = "Authorization: Bearer s3cret-token\r\n";
    std::string answer;
    ASSERT_EQ(RawHttp::ask(server->port(), "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + good +
                                               "Upload-Length: 3\r\n\r\n", &answer), 201) << answer;
    const std::string loc = RawHttp::header(answer, "Location");
    const std::string up = loc.substr(server->baseURL().size());
    for (const std::string& auth : {std::string(), std::string("Authorization: Bearer wrong\r\n"),
                                    std::string("Authorization: Bearer s3cret-token-and-more\r\n")}) {
        SCOPED_TRACE(auth);
        struct Case {
            const char* what;
            std::string request;
        } cases[] = {
            {"creation", "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + auth + "Upload-Length: 3\r\n\r\n"},
            {"HEAD", "HEAD " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + auth + "\r\n"},
            {"PATCH", patch(up, patchHeaders(0) + auth, "abc")},
            {"DELETE", "DELETE " + up + " HTTP/1.1\r\nHost: x\r\n" + kTus + auth + "\r\n"},
        };
        for (const auto& c : cases) {
            std::string h;
            EXPECT_EQ(RawHttp::ask(server->port(), c.request, &h), 401) << c.what;
            EXPECT_EQ(RawHttp::header(h, "WWW-Authenticate"), "Bearer realm=\"uploads\"") << c.what;
        }
    }
    EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0) + good, "abc")), 204);
    // The page and the video stay public.
    const std::string page = RawHttp::header(answer, "Hovrex-Page-URL").substr(server->baseURL().size());
    EXPECT_EQ(RawHttp::ask(server->port(), "GET " + page + " HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
}

}  // namespace

namespace {

// The tus extensions and HTTP answers peers expect, one row each; `after` checks what the
// answer left behind.
TEST_F(Server, SpeaksTusAndHttpAsPeersExpect) {
    tune = [](server::UploadServer::Options& o) { o.corsOrigins = {"http://app.example"}; };
    server.reset();
    startServer();
    const std::string post = "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus);
    const std::string done = finished("0123456789");
    const std::string open = create(5);
    const std::string deferred = [&] {
        std::string h;
        EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Defer-Length: 1\r\n\r\n", &h), 201) << h;
        return RawHttp::header(h, "Location").substr(server->baseURL().size());
    }();
    auto records = [&] {
        int n = 0;
        for (const auto& f : fs::directory_iterator(dir)) n += f.path().extension() == ".json";
        return n;
    };
    const int before = records();
    const std::string get = "GET " + done + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const std::string tag = RawHttp::header(fetch(get + "\r\n"), "ETag");
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;  // expected; "" must be absent
        std::function<void(const std::string& answer)> after;
    } cases[] = {
        {"creation with its first bytes (an upper-case media type)",
         post + "Upload-Length: 5\r\nContent-Type: Application/Offset+Octet-Stream\r\nContent-Length: 3\r\n\r\nabc", 201,
         {{"Upload-Offset", "3"}},
         [&](const std::string& a) {
             const std::string up = RawHttp::header(a, "Location").substr(server->baseURL().size());
             EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "3");
         }},
        {"creation with first bytes that fail their checksum creates nothing",
         post + "Upload-Length: 5\r\nContent-Type: application/offset+octet-stream\r\n" + sha1Header("xyz") +
             "Content-Length: 3\r\n\r\nabc",
         460, {{"Location", ""}}, [&](const std::string&) { EXPECT_EQ(records(), before + 1); }},
        {"a concatenation is refused before anything is made", post + "Upload-Concat: partial\r\nUpload-Length: 5\r\n\r\n", 400,
         {}, [&](const std::string&) { EXPECT_EQ(records(), before + 1); }},
        {"a deferred length is told as such", "HEAD " + deferred + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", 200,
         {{"Upload-Defer-Length", "1"}, {"Upload-Length", ""}, {"Upload-Offset", "0"}}, {}},
        {"and is declared with the bytes", patch(deferred, patchHeaders(0) + "Upload-Length: 3\r\n", "xyz"), 204,
         {{"Upload-Offset", "3"}},
         [&](const std::string&) { EXPECT_EQ(RawHttp::header(head(deferred), "Upload-Length"), "3"); }},
        {"X-HTTP-Method-Override: PATCH",
         "POST " + open + " HTTP/1.1\r\nHost: x\r\nX-HTTP-Method-Override: PATCH\r\n" + patchHeaders(0) + "Content-Length: 2\r\n\r\nhi",
         204, {{"Upload-Offset", "2"}}, {}},
        {"an unfinished upload says when it expires", "HEAD " + open + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", 200,
         {{"Upload-Expires", "?"}}, {}},
        {"a finished file is cached for good", get + "\r\n", 200, {{"Cache-Control", "public, max-age=31536000, immutable"}}, {}},
        {"If-Match another version", get + "If-Match: \"other\"\r\n\r\n", 412, {}, {}},
        {"If-Match this version", get + "If-Match: " + tag + "\r\n\r\n", 200, {}, {}},
        {"If-Unmodified-Since long ago", get + "If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", 412, {}, {}},
        {"a 304 has no Content-Length", get + "If-None-Match: " + tag + "\r\n\r\n", 304, {{"Content-Length", ""}}, {}},
        {"NUL after an id", "GET " + done + "%00x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, {}, {}},
        {"an escaped id", "GET /files/%3" + done.substr(8) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, {}, {}},
        {"NUL after a page's id", "GET /v/" + share(done) + "%00 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, {}, {}},
        {"an oversized head", "GET / HTTP/1.1\r\nHost: x\r\nBig: " + std::string(2 << 20, 'a') + "\r\n\r\n", 431, {}, {}},
        {"a preflight from an allowed origin",
         "OPTIONS /files/ HTTP/1.1\r\nHost: x\r\nOrigin: http://app.example\r\nAccess-Control-Request-Method: POST\r\n"
         "Access-Control-Request-Headers: upload-length, tus-resumable\r\nConnection: close\r\n\r\n",
         204, {{"Access-Control-Allow-Origin", "http://app.example"}, {"Access-Control-Allow-Methods", "?"}, {"Access-Control-Allow-Headers", "?"}}, {}},
        {"a creation from an allowed origin", post + "Origin: http://app.example\r\nUpload-Length: 1\r\n\r\n", 201,
         {{"Access-Control-Allow-Origin", "http://app.example"},
          {"Access-Control-Expose-Headers", "Location, Upload-Offset, Upload-Length, Upload-Defer-Length, Upload-Expires, "
                                            "Upload-Metadata, Tus-Version, Tus-Resumable, Tus-Max-Size, Tus-Extension, "
                                            "Tus-Checksum-Algorithm, Hovrex-Page-URL, Retry-After"}}, {}},
        {"a creation from another origin", post + "Origin: http://evil.example\r\nUpload-Length: 1\r\n\r\n", 201,
         {{"Access-Control-Allow-Origin", ""}}, {}},
        {"the extensions on offer", "OPTIONS /files/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 204,
         {{"Tus-Extension", "creation,creation-with-upload,creation-defer-length,termination,checksum,expiration"},
          {"Tus-Checksum-Algorithm", "sha1,sha256"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttp k(server->port());
        k.send(c.request);
        const std::string got = k.readAnswer(c.request.starts_with("HEAD"));
        EXPECT_EQ(RawHttp::status(got), c.status) << got.substr(0, 600);
        const std::string headPart = got.substr(0, got.find("\r\n\r\n") + 2);
        for (const auto& [name, value] : c.headers) {
            const bool present = lower(headPart).find("\r\n" + lower(name) + ":") != std::string::npos;
            if (value.empty()) {
                EXPECT_FALSE(present) << name;
            } else if (value == "?") {
                EXPECT_TRUE(present) << name;
            } else {
                EXPECT_EQ(RawHttp::header(headPart, name), value);
            }
        }
        if (c.status >= 400) {
            EXPECT_FALSE(bodyOf(got).empty());
        }
        if (c.after) c.after(got);
    }
}

}  // namespace

namespace {

// Strangers cannot fill the server: unfinished uploads expire, creation is capped per address,
// and a length the disk cannot hold is refused with nothing made.
TEST_F(Server, EmptyReservationsExpireAndTheCapsHold) {
    auto records = [&] {
        int n = 0;
        for (const auto& f : fs::directory_iterator(dir)) n += f.path().extension() == ".json";
        return n;
    };
    const std::string post = "POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus);
    struct Case {
        const char* what;
        std::function<void(server::UploadServer::Options&)> tune;
        std::function<void()> act;
    } cases[] = {
        {"the count per address",
         [](server::UploadServer::Options& o) { o.uploadsPerAddress = 3; },
         [&] {
             for (int i = 0; i < 3; ++i) create(1);
             std::string h;
             RawHttp k(server->port());
             k.send(post + "Upload-Length: 1\r\n\r\n");
             h = k.readAnswer();
             EXPECT_EQ(RawHttp::status(h), 429) << h;
             EXPECT_EQ(RawHttp::header(h, "Retry-After"), "60");
             EXPECT_EQ(records(), 3);
             // A finished one no longer counts.
             EXPECT_EQ(RawHttp::ask(server->port(), patch(made.at(0), patchHeaders(0), "z")), 204);
             EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Length: 1\r\n\r\n"), 201);
         }},
        {"the reserved bytes per address",
         [](server::UploadServer::Options& o) { o.reservedBytesPerAddress = 1000; },
         [&] {
             create(600);
             EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Length: 600\r\n\r\n"), 429);
             EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Length: 400\r\n\r\n"), 201);
         }},
        {"an unfinished upload past its time goes, at the next creation and at start",
         [](server::UploadServer::Options& o) { o.limits.unfinishedSeconds = 0; },
         [&] {
             const std::string up = create(5);
             EXPECT_EQ(RawHttp::ask(server->port(), post + "Upload-Length: 1\r\n\r\n"), 201);
             EXPECT_EQ(RawHttp::status(head(up)), 404);
             server.reset();
             startServer();
             EXPECT_EQ(records(), 0);
         }},
        {"a finished upload never expires",
         [](server::UploadServer::Options& o) { o.limits.unfinishedSeconds = 0; },
         [&] {
             const std::string up = create(1);
             EXPECT_EQ(RawHttp::ask(server->port(), patch(up, patchHeaders(0), "z")), 204);
             server.reset();
             startServer();
             EXPECT_EQ(RawHttp::header(head(up), "Upload-Offset"), "1");
         }},
        {"a length the disk cannot hold is refused and nothing is made",
         [&](server::UploadServer::Options& o) {
             o.limits.spareDiskBytes = 0;
             disk->quota = 64 * 1024;
         },
         [&] {
             RawHttp k(server->port());
             k.send(post + "Upload-Length: 100000\r\n\r\n");
             const std::string h = k.readAnswer();
             EXPECT_EQ(RawHttp::status(h), 507) << h;
             EXPECT_EQ(records(), 0);
             create(1000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        disk = std::make_shared<sdktest::FaultDisk>(dir);
        made.clear();
        tune = c.tune;
        startServer();
        c.act();
    }
}

}  // namespace

namespace {

// On loopback every local program is one address: idle connections make room for newcomers
// (the oldest idle one closes), and when none is idle a newcomer gets an answer, never a reset.
TEST_F(Server, IdleConnectionsMakeRoomAndBusyOnesGetAnAnswer) {
    tune = [](server::UploadServer::Options& o) {
        o.idleTimeoutSeconds = 30;
        o.connectionsPerAddress = 16;
        o.maxConnections = 24;
    };
    server.reset();
    startServer();
    {
        std::vector<std::unique_ptr<RawHttp>> idle;
        for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<RawHttp>(server->port(), 5));
        int answered = 0;
        for (int i = 0; i < 20; ++i)
            answered += RawHttp::ask(server->port(), "OPTIONS /files/ HTTP/1.1\r\nHost: x\r\n\r\n") == 204;
        EXPECT_EQ(answered, 20);
    }
    // Sixteen uploads mid-body hold the address's share: the next one hears why, and when.
    std::vector<std::unique_ptr<RawHttp>> busy;
    std::vector<std::string> ups;
    for (int i = 0; i < 16; ++i) ups.push_back(create(10));
    for (int i = 0; i < 16; ++i) {
        busy.push_back(std::make_unique<RawHttp>(server->port(), 5));
        ASSERT_TRUE(busy.back()->send("PATCH " + ups[i] + " HTTP/1.1\r\nHost: x\r\n" + patchHeaders(0) + "Content-Length: 10\r\n\r\nabc"));
    }
    // The writes are under way once the server has their bytes (it reads on its own thread).
    for (int i = 0; i < 16; ++i)
        for (int t = 0; t < 500 && fs::file_size(dir + "/" + share(ups[i]) + ".bin") < 3; ++t) ::usleep(10 * 1000);
    // Connections closed by their clients just now may still make room until the server has seen
    // them go (it asks every few milliseconds): a newcomer is let in on their place meanwhile.
    std::string got;
    for (int i = 0; i < 300 && RawHttp::status(got) != 503; ++i) {
        RawHttp late(server->port(), 5);
        late.send("OPTIONS /files/ HTTP/1.1\r\nHost: x\r\n\r\n");
        got = late.readAnswer();
        ASSERT_NE(RawHttp::status(got), 0) << "a newcomer got no answer";
        if (RawHttp::status(got) != 503) ::usleep(10 * 1000);
    }
    EXPECT_EQ(RawHttp::status(got), 503) << got;
    EXPECT_EQ(RawHttp::header(got, "Retry-After"), "1");
    EXPECT_EQ(RawHttp::header(got, "Connection"), "close");
    // The uploads themselves go on.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(busy[i]->send("defghij"));
        EXPECT_EQ(RawHttp::status(busy[i]->readHead()), 204);
    }
}

// A folder's first port lies outside the ephemeral range (no outgoing connection takes it
// between runs) and stays the folder's; taken, another serves meanwhile and the folder keeps
// its own for the next start.
TEST_F(Server, AFolderKeepsAStablePort) {
    const auto [low, high] = server::UploadServer::stablePortRange();
    unsigned ephemeral = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral;
    EXPECT_LT(high, ephemeral);
    const std::uint16_t first = server->port();
    EXPECT_GE(first, low);
    EXPECT_LE(first, high);
    auto other = std::move(server);
    startServer();
    EXPECT_NE(server->port(), first);
    EXPECT_GE(server->port(), low);
    server.reset();
    other.reset();
    startServer();
    EXPECT_EQ(server->port(), first);
}

// A folder written before uploads had two names: its uploads are served by their old id, which
// is now their share id, and nothing can write to them any more.
TEST_F(Server, UploadsStoredBeforeTheSplitAreServedReadOnly) {
    server.reset();
    const std::string id = "0123456789abcdef0123456789abcdef";
    std::ofstream(dir + "/" + id + ".bin") << "legacy";
    std::ofstream(dir + "/" + id + ".json") << R"({"length":6,"offset":6,"metadata":{"title":"Old"}})";
    const std::string open = "fedcba9876543210fedcba9876543210";
    std::ofstream(dir + "/" + open + ".bin") << "ab";
    std::ofstream(dir + "/" + open + ".json") << R"({"length":6,"offset":2,"metadata":{}})";
    startServer();
    EXPECT_TRUE(fetch("GET /files/" + id + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").ends_with("\r\n\r\nlegacy"));
    EXPECT_EQ(RawHttp::ask(server->port(), "GET /v/" + id + " HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
    EXPECT_EQ(RawHttp::ask(server->port(), "DELETE /files/" + id + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n"), 404);
    // An unfinished one cannot be resumed (its old address no longer writes): the client
    // hears 404 and starts afresh, and the old one expires.
    EXPECT_EQ(RawHttp::status(head("/files/" + open)), 404);
    EXPECT_EQ(RawHttp::ask(server->port(), patch("/files/" + open, patchHeaders(2), "cdef")), 404);
}

}  // namespace
