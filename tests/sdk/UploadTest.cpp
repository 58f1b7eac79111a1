#include "host/HXSUploadNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "programs/server/ClipPoster.h"
#include "programs/server/UploadServer.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "sdk/share/UplinkChoice.h"
#include "sdk/upload/GrowingFile.h"
#include "tests/sdk/FaultServer.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sdktest::FaultServer;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Notice {
    std::string name;
    UploadState state;
    std::int64_t loadBytes;
    bool hasVideoId;
};

class Uploads : public sdktest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        storeDir = scratch("uploads");
        config.backoffSeconds = 0.01;
        config.backoffMaxSeconds = 0.05;
        config.chunkBytes = 16 * 1024;
        config.stallSeconds = 1;
    }
    void TearDown() override {
        rec.reset();
        HostTest::TearDown();
    }
    // The recording of the small clip as a fresh run of the host would open it.
    std::shared_ptr<sdk::Recording> open(const std::string& endpoint) {
        config.endpoint = endpoint;
        auto store = sdk::RecordingStore::initWithDirectory(storeDir);
        auto r = store->recordingForClip(clip());
        if (r) sdk::ShareSession::attach(r, config);
        auto watch = [this](const fnd::Notification& n) {
            auto info = n.objectAs<HXEUploadInfo>();
            seen.push_back({n.name, info->state(), info->loadBytes(), info->videoId().has_value()});
        };
        auto& centre = fnd::NotificationCenter::defaultCenter();
        centre.addObserver(marker, HXSPrepareUploadFileNotif, watch);
        centre.addObserver(marker, HXSUpdateUploadFileStateNotif, watch);
        return r;
    }
    bool finish() {
        return runUntil([this] {
            const auto st = rec->uploadInfo()->state();
            return !sdktest::shareOf(rec).isUploading() && (st == UploadState::Uploaded || st == UploadState::Failed || st == UploadState::NotUploaded);
        }, 60);
    }
    sdk::EditState sidecar() {
        std::string bytes;
        EXPECT_TRUE(sdk::AtomicFile::read(rec->sidecarPath(), bytes));
        auto s = sdk::EditState::fromJson(bytes);
        EXPECT_TRUE(s) << bytes;
        return s.value_or(sdk::EditState{});
    }

    std::string storeDir;
    sdk::UploadConfig config;
    std::shared_ptr<sdk::Recording> rec;
    std::shared_ptr<int> marker = std::make_shared<int>(0);
    std::vector<Notice> seen;
};

TEST_F(Uploads, SendsTheClipToTheEmbeddedServerWithNoticesAfterTheAnswer) {
    server::UploadServer::Options o;
    o.directory = scratch("server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    rec = open(server->uploadsURL());

    ASSERT_TRUE(rec->uploadWithTitle("Best run", nullptr, nullptr));
    EXPECT_TRUE(seen.empty());  // the screen listens only once this has said yes
    EXPECT_FALSE(rec->uploadWithTitle("Again", nullptr, nullptr));
    ASSERT_TRUE(finish());

    ASSERT_GE(seen.size(), 3u);
    // At once a state notice (the bar appears), then the prepare notice with the id known.
    EXPECT_EQ(seen[0].name, HXSUpdateUploadFileStateNotif);
    EXPECT_EQ(seen[0].state, UploadState::Uploading);
    auto prepare = std::find_if(seen.begin(), seen.end(), [](const Notice& n) { return n.name == HXSPrepareUploadFileNotif; });
    ASSERT_NE(prepare, seen.end());
    EXPECT_TRUE(prepare->hasVideoId);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].loadBytes, seen[i - 1].loadBytes);
    const auto info = rec->uploadInfo();
    EXPECT_EQ(seen.back().state, UploadState::Uploaded);
    EXPECT_EQ(info->loadBytes(), info->totalBytes());
    EXPECT_FALSE(rec->editable());

    ASSERT_TRUE(info->videoId());
    EXPECT_EQ(slurp(o.directory + "/" + *info->videoId() + ".bin"), slurp(clip()));
    EXPECT_EQ(info->videoPageURL(), server->baseURL() + "/v/" + *info->videoId());
    const auto kept = sidecar();
    EXPECT_EQ(kept.upload.state, 2);
    // The upload's own address is a secret of ours: not the public id the page shows.
    ASSERT_TRUE(kept.upload.uploadURL);
    EXPECT_TRUE(kept.upload.uploadURL->starts_with(server->uploadsURL()));
    EXPECT_EQ(kept.upload.uploadURL->find(*info->videoId()), std::string::npos);
}

// An upload tapped while the edited clip is still being made sends the edited clip once it is
// there; when it cannot be made, the upload fails instead of sending the unedited clip.
TEST_F(Uploads, AnUploadWaitsForTheEditedClipAndFailsWithoutIt) {
    server::UploadServer::Options o;
    o.directory = scratch("server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    struct Case {
        const char* name;
        bool commentaryExists;
        UploadState ends;
    };
    for (const Case c : {Case{"edited", true, UploadState::Uploaded}, Case{"not made", false, UploadState::Failed}}) {
        SCOPED_TRACE(c.name);
        storeDir = scratch(std::string("uploads-") + (c.commentaryExists ? "edited" : "failed"));
        rec = open(server->uploadsURL());
        seen.clear();
        rec->trimFromTime(0.5, 1.5);
        if (!c.commentaryExists) rec->setComment(HXECommentTypeAudio, storeDir + "/no-such-voice.caf");
        std::atomic<bool> answered = false;
        rec->confirmModify([&](std::string, std::string) { answered = true; });
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        EXPECT_TRUE(sdktest::shareOf(rec).isUploading());
        ASSERT_TRUE(finish());
        EXPECT_TRUE(answered);
        EXPECT_EQ(rec->uploadInfo()->state(), c.ends);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().state, UploadState::Uploading);
        EXPECT_EQ(seen.back().state, c.ends);
        if (c.ends == UploadState::Uploaded) {
            ASSERT_TRUE(rec->uploadInfo()->videoId());
            const std::string sent = slurp(o.directory + "/" + *rec->uploadInfo()->videoId() + ".bin");
            EXPECT_EQ(sent, slurp(sdktest::shareOf(rec).editedClipPath()));
            EXPECT_NE(sent, slurp(clip()));
        } else {
            EXPECT_FALSE(rec->uploadInfo()->videoId());
            EXPECT_NE(sdktest::shareOf(rec).uploadError().find("could not be made"), std::string::npos) << sdktest::shareOf(rec).uploadError();
        }
        rec.reset();
    }
}

TEST_F(Uploads, ProgressIsThrottledAndNeverFallsBack) {
    server::UploadServer::Options o;
    o.directory = scratch("server");
    auto server = server::UploadServer::start(o);
    config.chunkBytes = 1024;  // many small acknowledgements
    rec = open(server->uploadsURL());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int progress = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].name == HXSUpdateUploadFileStateNotif && seen[i].state == UploadState::Uploading) ++progress;
        if (i) {
            EXPECT_GE(seen[i].loadBytes, seen[i - 1].loadBytes);
        }
    }
    // The start notice, then at most ten a second (and one forced at the end).
    EXPECT_LE(progress, 3 + static_cast<int>(seconds * 10)) << seconds << " s";
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded);
}

TEST_F(Uploads, FaultsEndInResumeOrFailureNeverInFalseSuccess) {
    struct Case {
        const char* what;
        FaultServer::Fault fault;
        UploadState end;
    } cases[] = {
        {"dropped mid-PATCH", FaultServer::Fault::DropMidPatch, UploadState::Uploaded},
        {"500 then 204", FaultServer::Fault::Error500Once, UploadState::Uploaded},
        {"a stall", FaultServer::Fault::StallOnce, UploadState::Uploaded},
        {"a wrong offset", FaultServer::Fault::WrongOffset, UploadState::Failed},
        {"gone after the creation", FaultServer::Fault::GoneAfterCreate, UploadState::Failed},
        {"403 on sending", FaultServer::Fault::Forbidden, UploadState::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        storeDir = scratch("faults");
        FaultServer server(c.fault);
        rec = open(server.endpoint());
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        ASSERT_TRUE(finish());
        EXPECT_EQ(rec->uploadInfo()->state(), c.end) << sdktest::shareOf(rec).uploadError();
        const auto kept = sidecar();  // never lost, whatever happened
        EXPECT_EQ(kept.upload.state, static_cast<int>(c.end));
        EXPECT_TRUE(kept.upload.uploadURL);
        if (c.end == UploadState::Uploaded) {
            EXPECT_EQ(server.received(), slurp(clip()));
            // This server names no page: the clip is known there, and the upload's own address,
            // which can write and delete it, is never handed out as its link.
            EXPECT_TRUE(rec->uploadInfo()->videoId());
            EXPECT_FALSE(rec->uploadInfo()->videoPageURL());
        } else {
            EXPECT_TRUE(rec->editable());
            EXPECT_LT(kept.upload.uploadOffset, rec->uploadInfo()->totalBytes());
            EXPECT_EQ(seen.back().state, UploadState::Failed);
        }
        if (c.fault == FaultServer::Fault::Forbidden) {
            EXPECT_EQ(server.patches(), 1);  // no retry
        }
        if (c.fault == FaultServer::Fault::GoneAfterCreate) {
            EXPECT_NE(sdktest::shareOf(rec).uploadError().find("5 tries"), std::string::npos) << sdktest::shareOf(rec).uploadError();
        }
        rec.reset();
    }
}

// The configured headers go with every request, the retried and the resumed ones too; one that
// could forge or override a header fails the upload before anything is sent.
TEST_F(Uploads, ConfiguredHeadersGoWithEveryRequestAndUnsafeOnesAreRefused) {
    config.headers = {{"X-Api-Key", "k-123"}, {"X-Client", "hovrex test"}};
    {
        FaultServer server(FaultServer::Fault::Error500Once);
        rec = open(server.endpoint());
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        ASSERT_TRUE(finish());
        EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
        const auto heads = server.heads();
        EXPECT_GE(heads.size(), 3u);  // the creation, the refused PATCH, its retry
        for (const auto& head : heads) {
            EXPECT_NE(head.find("\r\nX-Api-Key: k-123\r\n"), std::string::npos) << head;
            EXPECT_NE(head.find("\r\nX-Client: hovrex test\r\n"), std::string::npos) << head;
        }
        rec.reset();
    }
    struct Case {
        const char* what;
        std::pair<std::string, std::string> header;
        const char* reason;
    } cases[] = {
        {"a line break in the value", {"X-Note", "a\r\nX-Forged: 1"}, "control character"},
        {"a space in the name", {"X Note", "a"}, "not an HTTP token"},
        {"a colon in the name", {"X-Note:", "a"}, "not an HTTP token"},
        {"no name", {"", "a"}, "no name"},
        {"the protocol's own", {"upload-offset", "0"}, "set by the upload itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeDir = scratch("headers");
        config.headers = {c.header};
        EXPECT_NE(sdk::Upload::headerProblem(config).find(c.reason), std::string::npos) << sdk::Upload::headerProblem(config);
        FaultServer server(FaultServer::Fault::None);
        rec = open(server.endpoint());
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        ASSERT_TRUE(finish());
        EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
        EXPECT_NE(sdktest::shareOf(rec).uploadError().find(c.reason), std::string::npos) << sdktest::shareOf(rec).uploadError();
        EXPECT_TRUE(server.heads().empty());
        rec.reset();
    }
}

// Against a server that trickles, sends the upload elsewhere or holds a lock: the client's own
// limits decide, within its deadlines.
TEST_F(Uploads, TheClientsLimitsHoldAgainstAMisleadingServer) {
    struct Case {
        const char* what;
        FaultServer::Fault fault;
        UploadState end;
        const char* why;  // in the reason a failure gives
    } cases[] = {
        {"an answer at 20 bytes a second", FaultServer::Fault::Trickle, UploadState::Failed, "timed out"},
        {"an upload put on another port", FaultServer::Fault::Elsewhere, UploadState::Failed, "not followed"},
        {"a lock held past the tries", FaultServer::Fault::LockedAWhile, UploadState::Uploaded, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        storeDir = scratch("limits");
        config.requestSeconds = 0.3;
        config.maxTries = 2;
        config.backoffSeconds = 0.01;
        config.backoffMaxSeconds = 0.02;
        config.lockWaitSeconds = 10;
        FaultServer server(c.fault);
        rec = open(server.endpoint());
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(finish());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_EQ(rec->uploadInfo()->state(), c.end) << sdktest::shareOf(rec).uploadError();
        EXPECT_NE(sdktest::shareOf(rec).uploadError().find(c.why), std::string::npos) << sdktest::shareOf(rec).uploadError();
        if (c.fault == FaultServer::Fault::Elsewhere) {
            EXPECT_EQ(server.patches(), 0);
        }
        if (c.end == UploadState::Uploaded) {
            EXPECT_EQ(server.received(), slurp(clip()));
            EXPECT_GT(server.patches(), config.maxTries);
        }
        rec.reset();
    }
}

TEST_F(Uploads, ANewRunResumesFromTheServersOffset) {
    FaultServer server(FaultServer::Fault::DropMidPatch);
    config.maxTries = 1;  // the first run gives up at the drop
    rec = open(server.endpoint());
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    ASSERT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
    const std::size_t kept = server.received().size();
    ASSERT_GT(kept, 0u);

    rec.reset();  // the process ends; the next one opens the same sidecar
    config.maxTries = 5;
    rec = open(server.endpoint());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded);
    EXPECT_EQ(server.creations(), 1);
    ASSERT_GE(server.patchOffsets().size(), 2u);
    EXPECT_EQ(server.patchOffsets()[1], static_cast<long>(kept));
    EXPECT_EQ(server.received(), slurp(clip()));
}

TEST_F(Uploads, AnUploadCutShortByTheEndOfARunLoadsAsFailedAndKeepsItsAddress) {
    FaultServer server(FaultServer::Fault::StallOnce);
    config.stallSeconds = 60;
    rec = open(server.endpoint());
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return server.patches() > 0; }));
    rec.reset();  // mid-upload
    rec = open(server.endpoint());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
    EXPECT_TRUE(rec->editable());
    EXPECT_TRUE(sidecar().upload.uploadURL);
}

TEST_F(Uploads, CancelAsksTheServerToForgetTheUpload) {
    FaultServer server(FaultServer::Fault::StallOnce);
    config.stallSeconds = 60;
    rec = open(server.endpoint());
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return server.patches() > 0; }));
    sdktest::shareOf(rec).cancelUpload();
    ASSERT_TRUE(finish());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::NotUploaded);
    EXPECT_EQ(server.deletions(), 1);
    EXPECT_FALSE(sidecar().upload.uploadURL);
}

TEST_F(Uploads, AKeptAddressForAnotherLengthStartsANewUpload) {
    server::UploadServer::Options o;
    o.directory = scratch("server");
    auto server = server::UploadServer::start(o);
    // An upload of five bytes the server already holds, as a sidecar of an older clip names it.
    sdk::UploadConfig c = config;
    c.endpoint = server->uploadsURL();
    std::optional<std::string> url, page;
    bool ended = false, ok = false;
    sdk::Upload::Events e;
    e.prepared = [&](const std::string& u, const std::optional<std::string>& p) {
        url = u;
        page = p;
    };
    auto stored = [&](const std::optional<std::string>& at) {
        return slurp(o.directory + "/" + at->substr(at->find_last_of('/') + 1) + ".bin");
    };
    e.ended = [&](bool succeeded, bool, const std::string&) { ended = true; ok = succeeded; };
    const std::string tiny = scratch("tiny") + "/five.bin";
    std::ofstream(tiny) << "12345";
    auto first = sdk::Upload::start(c, tiny, {}, std::nullopt, e);
    ASSERT_TRUE(runUntil([&] { return ended; }));
    ASSERT_TRUE(ok && url);
    const std::string old = *url;
    const auto oldPage = page;
    ended = false;
    auto second = sdk::Upload::start(c, clip(), {}, old, e);
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(url && page);
    EXPECT_NE(*url, old);
    EXPECT_EQ(stored(page), slurp(clip()));
    EXPECT_EQ(stored(oldPage), "12345");  // finished: it may be shared, so it stays
}

// An upload cut off by the end of a run, then its clip written again at the same length (a new
// edit, say): the next run must not resume the old upload with the new file's tail, which the
// server would store as a clip of both.
TEST_F(Uploads, AClipWrittenAgainSinceItsUploadBeganStartsANewUpload) {
    server::UploadServer::Options o;
    o.directory = scratch("rewritten-server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    const std::string copy = scratch("rewritten") + "/clip.mp4";
    fs::copy_file(clip(), copy);
    auto openCopy = [&](std::int64_t cap) {
        config.endpoint = server->uploadsURL();
        config.maxBytesPerSecond = cap;
        auto store = sdk::RecordingStore::initWithDirectory(storeDir);
        auto r = store->recordingForClip(copy);
        if (r) sdk::ShareSession::attach(r, config);
        return r;
    };
    rec = openCopy(32 * 1024);
    ASSERT_TRUE(rec);
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return sidecar().upload.uploadOffset > 0; }, 30));
    const auto oldId = rec->uploadInfo()->videoId();
    ASSERT_TRUE(oldId);
    rec.reset();  // the run ends mid-upload

    // The same length, other bytes at its end, written as a new file.
    std::string bytes = slurp(copy);
    ASSERT_GT(bytes.size(), 64u);
    for (std::size_t i = bytes.size() - 64; i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(copy + ".new", std::ios::binary) << bytes;
    fs::rename(copy + ".new", copy);

    rec = openCopy(0);
    ASSERT_TRUE(rec);
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    const auto newId = rec->uploadInfo()->videoId();
    ASSERT_TRUE(newId);
    EXPECT_NE(*newId, *oldId);
    EXPECT_TRUE(slurp(o.directory + "/" + *newId + ".bin") == bytes) << "the server holds other bytes than the clip's";
    // The abandoned upload was ended: it holds no room on the server.
    EXPECT_FALSE(fs::exists(o.directory + "/" + *oldId + ".json"));
    EXPECT_FALSE(fs::exists(o.directory + "/" + *oldId + ".bin"));
}

// A server that wants a token and a checksum on every write: the host's headers hook gives the
// token per request, the client checksums each PATCH; without the token nothing is made.
TEST_F(Uploads, TheHostsHeadersAndTheChecksumsReachTheServer) {
    server::UploadServer::Options o;
    o.directory = scratch("server");
    o.token = "t0ken";
    o.requireChecksums = true;
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    std::vector<std::string> asked;
    std::mutex mutex;  // the hook runs on the upload's thread
    config.headersForRequest = [&](const std::string& method, const std::string& url) {
        std::lock_guard lock(mutex);
        asked.push_back(method + " " + url.substr(0, url.find("/files/") + 7));
        return std::vector<std::string>{"Authorization: Bearer t0ken", "X-Broken: a\r\nInjected: b"};
    };
    rec = open(server->uploadsURL());
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    EXPECT_EQ(slurp(o.directory + "/" + *rec->uploadInfo()->videoId() + ".bin"), slurp(clip()));
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked.front(), "POST " + server->uploadsURL());
        EXPECT_EQ(asked.back(), "PATCH " + server->uploadsURL());
    }
    // Without the token: refused (401 is no reason to retry), and nothing is stored.
    rec.reset();
    fs::remove_all(storeDir);
    config.headersForRequest = {};
    rec = open(server->uploadsURL());
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
    EXPECT_NE(sdktest::shareOf(rec).uploadError().find("401"), std::string::npos) << sdktest::shareOf(rec).uploadError();
    int records = 0;
    for (const auto& f : fs::directory_iterator(o.directory)) records += f.path().extension() == ".json";
    EXPECT_EQ(records, 1);
}

// A file sent as it is written (the export begun at OK): the server stores exactly the file as
// it ended; a file that fails leaves no upload on the server; one begun again from its first
// byte starts a new upload and the old one is ended.
TEST_F(Uploads, AFileSentAsItIsWrittenIsStoredAsItEnded) {
    enum class End { Finish, Fail, Rewrite };
    struct Case {
        const char* name;
        End end;
    };
    auto bytesOf = [](std::size_t n, unsigned seed) {
        std::string b(n, '\0');
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 2654435761u + seed) >> 7);
        return b;
    };
    auto records = [](const std::string& dir) {
        int n = 0;
        for (const auto& f : fs::directory_iterator(dir)) n += f.path().extension() == ".json";
        return n;
    };
    for (const Case c : {Case{"finished", End::Finish}, Case{"failed", End::Fail}, Case{"begun again", End::Rewrite}}) {
        SCOPED_TRACE(c.name);
        server::UploadServer::Options o;
        o.directory = scratch(std::string("growing-server-") + c.name);
        auto server = server::UploadServer::start(o);
        ASSERT_TRUE(server);
        config.endpoint = server->uploadsURL();
        const std::string path = scratch(std::string("growing-") + c.name) + "/export.mp4";
        std::ofstream(path, std::ios::binary) << "an earlier start's bytes, never sent as this one's";
        auto file = std::make_shared<sdk::GrowingFile>();
        std::optional<std::string> page;
        std::int64_t acknowledged = 0;
        bool ended = false, ok = false;
        std::string why;
        sdk::Upload::Events e;
        e.prepared = [&](const std::string&, const std::optional<std::string>& p) { page = p; };
        e.acknowledged = [&](std::int64_t at) { acknowledged = at; };
        e.ended = [&](bool succeeded, bool, const std::string& w) {
            ended = true;
            ok = succeeded;
            why = w;
        };
        auto up = sdk::Upload::follow(config, file, {{"filename", "export.mp4"}}, e);
        file->begin(path);
        std::ofstream(path, std::ios::binary | std::ios::app) << bytesOf(300 << 10, 1);
        // Part of the file is on the server before the rest is written.
        ASSERT_TRUE(runUntil([&] { return acknowledged >= (256 << 10); }, 30));
        EXPECT_FALSE(ended);
        std::string expected = bytesOf(300 << 10, 1) + bytesOf(100 << 10, 2);
        std::ofstream(path, std::ios::binary | std::ios::app) << bytesOf(100 << 10, 2);
        if (c.end == End::Fail) {
            file->fail("the disk is full");
            ASSERT_TRUE(runUntil([&] { return ended; }, 30));
            EXPECT_FALSE(ok);
            EXPECT_NE(why.find("the disk is full"), std::string::npos) << why;
            EXPECT_EQ(records(o.directory), 0);  // ended on the server, not left to expire
            continue;
        }
        if (c.end == End::Rewrite) {
            expected = bytesOf(200 << 10, 3);
            file->begin(path);
            std::ofstream(path, std::ios::binary | std::ios::app) << expected;
        }
        file->finish();
        ASSERT_TRUE(runUntil([&] { return ended; }, 30));
        ASSERT_TRUE(ok) << why;
        ASSERT_TRUE(page);
        EXPECT_TRUE(slurp(o.directory + "/" + page->substr(page->find_last_of('/') + 1) + ".bin") == expected);
        EXPECT_EQ(records(o.directory), 1);
    }
}

// The export begun at OK is sent as it is written, when the upload is asked for meanwhile: the
// server stores exactly the export. A run that ends mid-way (the export or its upload cut off)
// leaves nothing the next run mixes in: it resumes the same bytes or ends the old upload.
TEST_F(Uploads, TheExportBegunAtOKIsSentAsItIsWritten) {
    server::UploadServer::Options o;
    o.directory = scratch("streamed-server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    auto records = [&] {
        int n = 0;
        for (const auto& f : fs::directory_iterator(o.directory)) n += f.path().extension() == ".json";
        return n;
    };
    auto stored = [&] { return slurp(o.directory + "/" + *rec->uploadInfo()->videoId() + ".bin"); };

    rec = open(server->uploadsURL());
    rec->trimFromTime(0.5, 1.5);  // the editor's OK
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    ASSERT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    const std::string exported = slurp(rec->exportPath());
    ASSERT_FALSE(exported.empty());
    EXPECT_TRUE(stored() == exported) << "the server holds other bytes than the export's";
    EXPECT_NE(stored(), slurp(clip()));
    EXPECT_EQ(rec->uploadInfo()->loadBytes(), static_cast<std::int64_t>(exported.size()));
    EXPECT_EQ(rec->uploadInfo()->totalBytes(), static_cast<std::int64_t>(exported.size()));
    // The page's poster is made from the fragmented export as from any clip.
    EXPECT_TRUE(server::ClipPoster::make(rec->exportPath(), scratch("streamed-poster") + "/poster.png"));

    // Cut off by the end of the run once the server holds part of it.
    rec.reset();
    fs::remove_all(storeDir);
    const int before = records();
    config.maxBytesPerSecond = 32 * 1024;
    rec = open(server->uploadsURL());
    rec->trimFromTime(0.25, 1.75);
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return sidecar().upload.uploadOffset > 0; }, 30));
    rec.reset();
    config.maxBytesPerSecond = 0;
    rec = open(server->uploadsURL());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Failed);
    rec->confirmModify([](std::string, std::string) {});
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(finish());
    ASSERT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    EXPECT_TRUE(stored() == slurp(rec->exportPath())) << "the server holds other bytes than the export's";
    EXPECT_EQ(records(), before + 1);  // the cut-off upload was resumed or ended, not left

    // OK on edits whose export a run before made: that file is sent as it is, left whole,
    // whether the upload is asked for while that export is taken up or once it has been (the
    // edited clip either way, never the clip itself).
    for (const bool afterwards : {false, true}) {
        SCOPED_TRACE(afterwards ? "asked for once the export is taken up" : "asked for at once");
        rec.reset();
        storeDir = scratch(afterwards ? "streamed-made-then-asked" : "streamed-made");
        rec = open(server->uploadsURL());
        rec->trimFromTime(0.5, 1.5);
        std::atomic<bool> answered = false;  // the answer may come on the export's thread
        rec->confirmModify([&](std::string, std::string) { answered = true; });
        ASSERT_TRUE(runUntil([&] { return answered.load(); }, 30));
        const std::string made = slurp(rec->exportPath());
        ASSERT_FALSE(made.empty());
        rec.reset();
        rec = open(server->uploadsURL());
        rec->trimFromTime(0.5, 1.5);
        if (afterwards) {
            ASSERT_TRUE(runUntil([&] { return sdktest::shareOf(rec).exportBegunAtOKIsMade(); }, 30));
        }
        ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
        ASSERT_TRUE(finish());
        ASSERT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
        EXPECT_TRUE(slurp(rec->exportPath()) == made);
        EXPECT_TRUE(stored() == made) << "the server holds other bytes than the export's";
    }
}

// The clip is encoded again only where the uplink makes the cut's bytes the slower way to a page;
// an uplink not measured, or one fast enough, keeps the cut.
TEST(UplinkChoice, EncodesAgainOnlyWhereTheUplinkMakesItPay) {
    struct Case {
        const char* name;
        std::int64_t clipBytes;  // a 65 s clip
        int width, height;
        double fps, megabitsUp;
        int cores;
        bool encode;
    };
    const Case cases[] = {
        {"1080p60 at 10 Mbit/s", 131'000'000, 1920, 1080, 60, 10, 4, true},
        {"1080p60 at 50 Mbit/s", 131'000'000, 1920, 1080, 60, 50, 4, false},
        {"1080p60 on a gigabit", 131'000'000, 1920, 1080, 60, 1000, 16, false},
        {"2160p30 at 10 Mbit/s", 327'000'000, 3840, 2160, 30, 10, 4, true},
        {"2160p30 at 50 Mbit/s, one core", 327'000'000, 3840, 2160, 30, 50, 1, false},
        {"a clip already smaller than its encoding", 10'000'000, 1920, 1080, 60, 10, 8, false},
        {"uplink not measured", 131'000'000, 1920, 1080, 60, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = sdk::UplinkChoice::choose(c.clipBytes, 65, 20, c.width, c.height, c.fps, c.megabitsUp * 1e6 / 8, c.cores);
        EXPECT_EQ(e.encode, c.encode) << e.encodedSeconds << " s encoded against " << e.cutSeconds << " s cut";
    }
}

TEST_F(Uploads, WithoutAServerTheUploadIsRefused) {
    rec = open("");
    EXPECT_FALSE(rec->uploadWithTitle("Run", nullptr, nullptr));
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::NotUploaded);
}

}  // namespace
