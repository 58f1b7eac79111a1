#include "sdk/export/ClipExporter.h"

#include "platform/foundation/Log.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MediaFile.h"
#include "sdk/export/ClipCut.h"
#include "sdk/export/ExportGraph.h"
#include "sdk/export/MediaInput.h"
#include "sdk/export/SoundFileInput.h"
#include "sdk/media/AvPointers.h"
#include "sdk/media/Failure.h"
#include "sdk/media/Mp4Writer.h"
#include "sdk/media/X264Setup.h"
#include "sdk/store/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sdk {

namespace {

constexpr int kVoice = 2, kFace = 1;
// Times closer than this are one instant (frame times go through doubles).
constexpr double kSlack = 1e-4;
constexpr const char* kKeyPrefix = "hovrex-edit:";

// The writer's reasons, said as the export's.
bool written(bool ok, std::string* error) {
    if (!ok && error) *error = "export: " + *error;
    return ok;
}

std::string fileFacts(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld:%lld.%09ld", static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return buf;
}

std::int64_t ticks(double seconds, AVRational tb) { return std::llround(seconds / av_q2d(tb)); }

// The encoder of a picture encoded again: a face over the game has its own set-up.
X264Setup pictureSetup(const ClipExporter::Request& r) {
    if (r.pictureSetup) return *r.pictureSetup;
    return r.commentType == kFace ? X264Setup::exportedWithFace() : X264Setup::exported();
}

ExportGraph::Picture pictureOf(const MediaInput& in, const AVFrame& first) {
    ExportGraph::Picture p;
    p.width = first.width;
    p.height = first.height;
    p.format = first.format;
    p.timeBase = in.videoStream()->time_base;
    p.aspect = first.sample_aspect_ratio;
    p.rotation = in.rotation();
    return p;
}

ExportGraph::Sound soundOf(const MediaInput& in, float gain) {
    ExportGraph::Sound s;
    const AVCodecContext* c = in.audioCodec();
    s.rate = c->sample_rate;
    s.format = c->sample_fmt;
    s.layout = c->ch_layout;  // only read while the input lives
    s.timeBase = in.audioStream()->time_base;
    s.gain = gain;
    return s;
}

// One run of the export: the inputs, the graph, the writer, and the pumping between them.
class Run {
public:
    // `mayCut`: a trim with no commentary or a voice may be cut without encoding its picture again.
    Run(const ClipExporter::Request& r, const std::atomic<bool>* stop, bool mayCut)
        : req_(r), stop_(stop), mayCut_(mayCut) {}
    ~Run() { stopSound(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool prepare(std::string* error);
    bool pump(const std::string& path, const std::string& key, std::string* error);
    // Whether the cut itself failed (not the commentary, the writer or a stop): the clip
    // looked cuttable and was not.
    bool cutFailed() const { return cutFailed_; }
    bool stopped() const { return stop_ && stop_->load(); }
    // Seconds the export is to last: the trim within the clip.
    double length() const { return length_; }

private:
    enum Source { Clip, Face, Voice, Copy, kSources };
    bool step(Source s, std::string* error);
    bool stepClip(std::string* error);
    bool stepFace(std::string* error);
    bool stepVoice(std::string* error);
    bool stepCopy(std::string* error);
    bool close(ExportGraph::Input input, bool& open);
    bool drain(bool final, std::string* error);
    // Under a voice with the picture cut, the sound (the clip's, the voice, the graph and its
    // encoding) is made on a thread of its own beside the cut, from before the cut is planned
    // (planning encodes the first edge), and its packets are written between the cut's.
    bool pumpBeside(std::string* error);
    void makeSound();
    void stopSound();
    bool encodeSound(AVFrame* frame, std::string* error);
    bool writeSound(double upTo, bool final, std::string* error);

    const ClipExporter::Request& req_;
    const std::atomic<bool>* stop_;
    bool mayCut_;
    std::unique_ptr<ClipCut> cut_;
    bool cutFailed_ = false;
    std::unique_ptr<MediaInput> clip_, face_;
    std::unique_ptr<SoundFileInput> voice_;
    ExportGraph graph_;
    Mp4Writer writer_;
    double start_ = 0, length_ = 0;
    // Where each source has got to (seconds of the export) and whether it is finished.
    double at_[kSources] = {0, 0, 0, 0};
    bool done_[kSources] = {false, true, true, true};
    // Pictures starting from here on are past the trim: its length counted from the picture
    // shown at its start, so that a trim of n frames' length keeps n.
    double pictureEnd_ = 0;
    bool clipPictureOpen_ = true, gameOpen_ = false, facePictureOpen_ = false, commentOpen_ = false;
    FramePtr held_ = newFrame(), out_ = newFrame();
    bool holding_ = false, anyPicture_ = false;
    std::int64_t voiceSamples_ = 0;
    std::vector<float> block_;
    // The sound made beside the cut: its encoder (its packets in the encoder's time base), the
    // packets made and not yet written, and how far it has got.
    CodecContextPtr soundEncoder_;
    CodecParametersPtr soundParameters_;
    std::mutex soundMutex_;
    std::condition_variable soundMade_;
    std::thread soundThread_;
    std::deque<PacketPtr> soundPackets_;
    bool soundEnded_ = false, soundStop_ = false;
    double soundAt_ = 0;
    std::string soundError_;
};

bool Run::prepare(std::string* error) {
    if (!held_ || !out_) return fail(error, "out of memory");
    std::string why;
    clip_ = MediaInput::open(req_.clip, true, &why);
    if (!clip_) return fail(error, "the clip " + why);
    const double duration = clip_->duration();
    if (!(duration > 0)) return fail(error, "the clip " + req_.clip + " has no length");
    start_ = req_.hasTrim ? std::clamp(req_.trimStart, 0.0, duration) : 0.0;
    const double end = req_.hasTrim ? std::min(req_.trimEnd, duration) : duration;
    length_ = end - start_;
    if (!(length_ > kSlack)) return fail(error, "the trim of " + req_.clip + " is empty");

    pictureEnd_ = start_ + length_ - kSlack;
    const bool voice = req_.commentType == kVoice, face = req_.commentType == kFace;
    // Under a voice the game's sound is mixed again and only the picture is cut: the cut is
    // planned once the sound is under way.
    const bool beside = mayCut_ && voice;
    if (mayCut_ && !face && !voice) {
        cut_ = ClipCut::plan(req_.clip, start_, length_, true, &why);
        if (!cut_) fnd::Log::write("export: " + req_.clip + " is encoded again whole: " + why);
    }
    if (!clip_->seek(start_, &why)) return fail(error, "the clip " + req_.clip + ": " + why);
    ExportGraph::Layout layout;
    if (cut_ || beside) {
        // The picture goes straight to the writer; the clip is read here for its sound only.
        clip_->drop(MediaInput::Kind::Video);
        layout.withPicture = false;
        const AVStream* vs = clip_->videoStream();
        layout.clip.width = vs->codecpar->width;  // a source that stays closed
        layout.clip.height = vs->codecpar->height;
        layout.clip.format = AV_PIX_FMT_YUV420P;
        layout.clip.timeBase = vs->time_base;
        done_[Copy] = false;
    } else {
        const AVFrame* first = clip_->firstPicture(&why);
        if (!first) return fail(error, "the clip " + req_.clip + ": " + why);
        layout.clip = pictureOf(*clip_, *first);
    }
    layout.length = length_;
    if (cut_ && cut_->soundParameters()) {
        done_[Clip] = true;  // the sound is copied too: the decoded clip has nothing to give
    } else if (clip_->audioStream()) {
        layout.game = soundOf(*clip_, voice ? ClipExporter::kGameUnderVoice : 1.0f);
        gameOpen_ = true;
    }
    if (voice) {
        voice_ = SoundFileInput::open(req_.commentPath, &why);
        if (!voice_) return fail(error, why);
        ExportGraph::Sound s;
        s.rate = voice_->rate();
        s.format = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&s.layout, voice_->channels());
        s.timeBase = AVRational{1, voice_->rate()};
        layout.comment = s;
        done_[Voice] = false;
        commentOpen_ = true;
    } else if (face) {
        face_ = MediaInput::open(req_.commentPath, true, &why);
        if (!face_) return fail(error, "the face commentary " + why);
        const AVFrame* face = face_->firstPicture(&why);
        if (!face) return fail(error, "the face commentary " + req_.commentPath + ": " + why);
        layout.face = pictureOf(*face_, *face);
        int w = 0, h = 0;
        av::FrameConverter::uprightSize(layout.clip.width, layout.clip.height, layout.clip.rotation, &w, &h);
        // Scaled from the editor's 320 pt high screen to the clip's height; even for 4:2:0.
        layout.faceSide = std::max(2, std::min({w, h, static_cast<int>(std::lround(h * ClipExporter::kFaceSideShare / 2)) * 2}));
        layout.faceMargin = static_cast<int>(std::lround(h * ClipExporter::kFaceMarginShare));
        layout.faceEnd = face_->duration() > 0 ? face_->duration() : length_;
        facePictureOpen_ = true;
        if (face_->audioStream()) {
            layout.comment = soundOf(*face_, 1.0f);
            commentOpen_ = true;
        }
        done_[Face] = false;
    }
    if (!graph_.build(layout, error)) return false;
    if (beside && graph_.hasSound()) {
        soundEncoder_ = Mp4Writer::openSoundEncoder(ExportGraph::kRate, 2, ClipExporter::kAudioBitRate, error);
        soundParameters_.reset(avcodec_parameters_alloc());
        if (!soundEncoder_ || !soundParameters_ ||
            avcodec_parameters_from_context(soundParameters_.get(), soundEncoder_.get()) < 0)
            return fail(error, error && !error->empty() ? *error : "out of memory");
    }
    if ((cut_ || beside) && !close(ExportGraph::Input::Clip, clipPictureOpen_))
        return fail(error, "export: the filter graph failed");
    if (!beside) return true;
    if (soundEncoder_) soundThread_ = std::thread([this] { makeSound(); });
    cut_ = ClipCut::plan(req_.clip, start_, length_, false, &why);
    if (cut_) return true;
    // The sound made so far is let go: run() makes the export again, encoded whole.
    cutFailed_ = true;
    stopSound();
    return fail(error, why);
}

bool Run::close(ExportGraph::Input input, bool& open) {
    if (!open) return true;
    open = false;
    return graph_.push(input, nullptr);
}

bool Run::stepClip(std::string* error) {
    const AVRational vtb = clip_->videoStream()->time_base;
    bool graphOk = true;
    auto sink = [&](MediaInput::Kind kind, AVFrame* f, double t) {
        if (std::isnan(t)) return true;
        if (kind == MediaInput::Kind::Video) {
            if (t >= pictureEnd_) {
                clip_->drop(kind);
                if (holding_) {
                    graphOk = graph_.push(ExportGraph::Input::Clip, held_.get());
                    holding_ = false;
                }
                graphOk = graphOk && close(ExportGraph::Input::Clip, clipPictureOpen_);
                return true;
            }
            // The picture shown at the trim start is the last one that begins at or before it,
            // whatever keyframe decoding started from.
            if (t <= start_ + kSlack) {
                av_frame_unref(held_.get());
                av_frame_ref(held_.get(), f);
                held_->pts = 0;
                holding_ = true;
                pictureEnd_ = t + length_ - kSlack;
                return true;
            }
            if (holding_) {
                graphOk = graph_.push(ExportGraph::Input::Clip, held_.get());
                av_frame_unref(held_.get());
                holding_ = false;
            }
            f->pts = ticks(t - start_, vtb);
            anyPicture_ = true;
            at_[Clip] = std::max(at_[Clip], t - start_);
            graphOk = graphOk && graph_.push(ExportGraph::Input::Clip, f);
            return graphOk;
        }
        const AVRational atb = clip_->audioStream()->time_base;
        if (t >= start_ + length_) {
            clip_->drop(kind);
            graphOk = close(ExportGraph::Input::Game, gameOpen_);
            return graphOk;
        }
        if (t + f->nb_samples / double(f->sample_rate) < start_) return true;
        f->pts = ticks(t - start_, atb);
        at_[Clip] = std::max(at_[Clip], t - start_);
        graphOk = graph_.push(ExportGraph::Input::Game, f);
        return graphOk;
    };
    std::string why;
    const bool more = clip_->step(sink, &why);
    if (!graphOk) return fail(error, "export: the filter graph refused the clip's frames");
    if (!why.empty()) return fail(error, "the clip " + req_.clip + ": " + why);
    if (!more || (!clipPictureOpen_ && !gameOpen_)) {
        if (holding_) {
            if (!graph_.push(ExportGraph::Input::Clip, held_.get())) return fail(error, "export: the filter graph failed");
            holding_ = false;
            anyPicture_ = true;
        }
        if (!close(ExportGraph::Input::Clip, clipPictureOpen_) || !close(ExportGraph::Input::Game, gameOpen_))
            return fail(error, "export: the filter graph failed");
        done_[Clip] = true;
    }
    return true;
}

bool Run::stepFace(std::string* error) {
    bool graphOk = true;
    auto sink = [&](MediaInput::Kind kind, AVFrame* f, double t) {
        if (std::isnan(t) || t < -kSlack) return true;
        const bool video = kind == MediaInput::Kind::Video;
        const auto input = video ? ExportGraph::Input::Face : ExportGraph::Input::Comment;
        bool& open = video ? facePictureOpen_ : commentOpen_;
        // The commentary starts with the trim; past the trim's end it is cut.
        if (t >= length_) {
            face_->drop(kind);
            graphOk = close(input, open);
            return graphOk;
        }
        f->pts = ticks(t, video ? face_->videoStream()->time_base : face_->audioStream()->time_base);
        at_[Face] = std::max(at_[Face], t);
        graphOk = graph_.push(input, f);
        return graphOk;
    };
    std::string why;
    const bool more = face_->step(sink, &why);
    if (!graphOk) return fail(error, "export: the filter graph refused the face commentary");
    if (!why.empty()) return fail(error, "the face commentary " + req_.commentPath + ": " + why);
    if (!more || (!facePictureOpen_ && !commentOpen_)) {
        if (!close(ExportGraph::Input::Face, facePictureOpen_) || !close(ExportGraph::Input::Comment, commentOpen_))
            return fail(error, "export: the filter graph failed");
        done_[Face] = true;
    }
    return true;
}

bool Run::stepVoice(std::string* error) {
    const long n = voice_->read(block_);
    if (n < 0) return fail(error, "the commentary " + req_.commentPath + " cannot be read to its end");
    if (n == 0 || voiceSamples_ >= std::llround(length_ * voice_->rate())) {
        done_[Voice] = true;
        return close(ExportGraph::Input::Comment, commentOpen_) || fail(error, "export: the filter graph failed");
    }
    FramePtr f = newFrame();
    if (!f) return fail(error, "out of memory");
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = voice_->rate();
    f->nb_samples = static_cast<int>(n);
    av_channel_layout_default(&f->ch_layout, voice_->channels());
    if (av_frame_get_buffer(f.get(), 0) < 0) return fail(error, "out of memory");
    std::memcpy(f->data[0], block_.data(), block_.size() * sizeof(float));
    f->pts = voiceSamples_;
    voiceSamples_ += n;
    at_[Voice] = static_cast<double>(voiceSamples_) / voice_->rate();
    if (!graph_.push(ExportGraph::Input::Comment, f.get())) return fail(error, "export: the filter graph refused the voice");
    return true;
}

bool Run::stepCopy(std::string* error) {
    std::string why;
    if (!cut_->step(writer_, &why)) {
        if (!why.empty()) {
            cutFailed_ = true;
            return fail(error, "export: cutting the clip: " + why);
        }
        done_[Copy] = true;
        anyPicture_ = cut_->copiedCount() + cut_->encodedCount() > 0;
    }
    at_[Copy] = cut_->at();
    return true;
}

bool Run::step(Source s, std::string* error) {
    switch (s) {
        case Clip: return stepClip(error);
        case Face: return stepFace(error);
        case Voice: return stepVoice(error);
        case Copy: return stepCopy(error);
        default: return false;
    }
}

bool Run::drain(bool final, std::string* error) {
    bool pictureEnded = false, soundEnded = !graph_.hasSound();
    for (int idle = 0;; ) {
        const int p = pictureEnded ? -1 : graph_.pullPicture(out_.get());
        if (p == 1) {
            if (!writer_.writePicture(out_.get(), error)) return written(false, error);
            av_frame_unref(out_.get());
        }
        const int a = soundEnded ? -1 : graph_.pullSound(out_.get());
        if (a == 1) {
            if (!writer_.writeSound(out_.get(), error)) return written(false, error);
            av_frame_unref(out_.get());
        }
        if (p == -2 || a == -2) return fail(error, "export: the filter graph failed");
        pictureEnded = p == -1;
        soundEnded = a == -1;
        if (pictureEnded && soundEnded) return true;
        if (p == 1 || a == 1) continue;
        // Mid-run, "nothing yet" means the graph wants more input. At the end every input has
        // closed, so nothing can still be owed; more than a few empty rounds would be a stall.
        if (!final) return true;
        if (++idle > 64) return fail(error, "export: the filter graph stalled");
    }
}

bool Run::pump(const std::string& path, const std::string& key, std::string* error) {
    Mp4Writer::Options o;
    if (cut_) {
        o.copiedVideo = cut_->parameters();
        o.timeBase = cut_->timeBase();
        o.frameRate = cut_->frameRate();
        o.copiedSound = cut_->soundParameters();
        o.soundTimeBase = cut_->soundTimeBase();
    } else {
        o.width = graph_.width();
        o.height = graph_.height();
        o.timeBase = graph_.pictureTimeBase();
        o.frameRate = clip_->videoStream()->avg_frame_rate;
    }
    o.sound = graph_.hasSound() && !soundEncoder_;
    if (soundEncoder_) {
        o.copiedSound = soundParameters_.get();
        o.soundTimeBase = soundEncoder_->time_base;
    }
    o.soundRate = ExportGraph::kRate;
    o.soundChannels = 2;
    o.video = pictureSetup(req_);
    o.audioBitRate = ClipExporter::kAudioBitRate;
    o.faststart = !req_.writing;
    o.fragmented = static_cast<bool>(req_.writing);
    o.comment = key;
    if (!written(writer_.open(path, o, error), error)) return false;
    if (soundEncoder_) return pumpBeside(error) && written(writer_.finish(error), error);
    for (;;) {
        if (stopped()) return fail(error, "export: stopped");
        // The source furthest behind goes next, so the graph holds only a few frames of each.
        int next = -1;
        for (int s = 0; s < kSources; ++s)
            if (!done_[s] && (next < 0 || at_[s] < at_[next])) next = s;
        if (next < 0) break;
        if (!step(static_cast<Source>(next), error)) return false;
        if (!drain(false, error)) return false;
    }
    if (!anyPicture_) return fail(error, "the clip " + req_.clip + " has no picture in the trim");
    return drain(true, error) && written(writer_.finish(error), error);
}

bool Run::encodeSound(AVFrame* frame, std::string* error) {
    if (avcodec_send_frame(soundEncoder_.get(), frame) < 0) return fail(error, "export: encoding the sound failed");
    for (;;) {
        PacketPtr p = newPacket();
        if (!p) return fail(error, "out of memory");
        const int rc = avcodec_receive_packet(soundEncoder_.get(), p.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return fail(error, "export: encoding the sound failed");
        const double at = p->dts * av_q2d(soundEncoder_->time_base);
        std::lock_guard<std::mutex> lock(soundMutex_);
        soundPackets_.push_back(std::move(p));
        soundAt_ = at;
        soundMade_.notify_all();
    }
}

void Run::makeSound() {
    std::string why;
    bool ok = true;
    auto stop = [&] {
        std::lock_guard<std::mutex> lock(soundMutex_);
        return soundStop_ || stopped();
    };
    const FramePtr frame = newFrame();
    if (!frame) ok = fail(&why, "out of memory");
    // The sources furthest behind first, the graph's sound drained after each step.
    while (ok && !stop()) {
        int next = -1;
        for (const Source s : {Clip, Voice})
            if (!done_[s] && (next < 0 || at_[s] < at_[next])) next = s;
        if (next < 0) break;
        ok = step(static_cast<Source>(next), &why);
        for (int a = 1; ok && a == 1;) {
            a = graph_.pullSound(frame.get());
            if (a == -2) ok = fail(&why, "export: the filter graph failed");
            if (a == 1) {
                ok = encodeSound(frame.get(), &why);
                av_frame_unref(frame.get());
            }
        }
    }
    // Every input has closed: what the graph still holds, then the encoder's.
    for (int idle = 0, a = 0; ok && !stop() && a != -1;) {
        a = graph_.pullSound(frame.get());
        if (a == -2 || (a == 0 && ++idle > 64)) ok = fail(&why, "export: the filter graph failed");
        if (a == 1) {
            ok = encodeSound(frame.get(), &why);
            av_frame_unref(frame.get());
        }
    }
    if (ok && !stop()) ok = encodeSound(nullptr, &why);
    std::lock_guard<std::mutex> lock(soundMutex_);
    if (!ok) soundError_ = why.empty() ? "export: the sound failed" : why;
    soundEnded_ = true;
    soundMade_.notify_all();
}

bool Run::writeSound(double upTo, bool final, std::string* error) {
    std::unique_lock<std::mutex> lock(soundMutex_);
    for (;;) {
        while (!soundPackets_.empty() &&
               (final || soundPackets_.front()->dts * av_q2d(soundEncoder_->time_base) <= upTo)) {
            PacketPtr p = std::move(soundPackets_.front());
            soundPackets_.pop_front();
            if (!writer_.writeSoundPacket(p.get(), error)) return written(false, error);
        }
        if (!soundError_.empty()) return fail(error, soundError_);
        // At the end, everything; before it, the picture may run a second ahead of the sound
        // (the file stays interleaved so).
        if (final ? soundEnded_ && soundPackets_.empty() : soundEnded_ || soundAt_ >= upTo - 1.0) return true;
        soundMade_.wait(lock);
    }
}

void Run::stopSound() {
    if (!soundThread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(soundMutex_);
        soundStop_ = true;
    }
    soundThread_.join();
}

bool Run::pumpBeside(std::string* error) {
    bool ok = true;
    while (ok && !done_[Copy]) {
        if (stopped()) ok = fail(error, "export: stopped");
        else ok = stepCopy(error) && writeSound(at_[Copy], false, error);
    }
    if (ok) ok = writeSound(0, true, error);
    stopSound();
    if (ok && !anyPicture_) return fail(error, "the clip " + req_.clip + " has no picture in the trim");
    return ok;
}

}  // namespace

std::string ClipExporter::stateKey(const Request& r) {
    const std::string clip = fileFacts(r.clip);
    if (clip.empty()) return "";
    std::string text = r.clip + "\n" + clip + "\n";
    if (r.hasTrim) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g..%.17g\n", r.trimStart, r.trimEnd);
        text += buf;
    }
    if (r.commentType == kVoice || r.commentType == kFace)
        text += std::to_string(r.commentType) + "\n" + r.commentPath + "\n" + fileFacts(r.commentPath) + "\n";
    // Face exports made before the picture lasted to the commentary's end are made again.
    if (r.commentType == kFace) text += "face-to-end\n";
    text += pictureSetup(r).describe() + ";" + std::to_string(kAudioBitRate);
    // A voice's picture has been cut, not encoded again whole, since the cut took voices.
    if (r.commentType == kVoice) text += ";voice-cut";
    if (!r.keepPictures) text += ";whole";
    // Paths need not be text a file's metadata can hold: the key is a hash of it (FNV-1a).
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return kKeyPrefix + std::string(hex);
}

bool ClipExporter::isExportFor(const std::string& path, const std::string& key) {
    if (key.empty()) return false;
    auto file = av::MediaFile::open(path, nullptr);
    if (!file || file->videoStream() < 0) return false;
    const AVDictionaryEntry* e = av_dict_get(file->format()->metadata, "comment", nullptr, 0);
    return e && key == e->value;
}

namespace {

// A frame's worth of slack at the slowest rate a clip may have, and the sound's priming.
constexpr double kLengthSlack = 1.0;

bool lastsAsAsked(const std::string& path, double asked, std::string* error) {
    std::string why;
    auto made = av::MediaFile::open(path, &why);
    if (!made || made->videoStream() < 0) return fail(error, "export: the result cannot be read back" + (why.empty() ? "" : ": " + why));
    const double length = made->duration().seconds();
    if (!(length > 0)) return fail(error, "export: the result is empty");
    if (length > asked + kLengthSlack) {
        char text[160];
        std::snprintf(text, sizeof text, "export: the result lasts %.2f s, longer than the %.2f s asked (a damaged clip?)",
                      length, asked);
        return fail(error, text);
    }
    return true;
}

// Tells a reader of the growing file that it starts from its first byte.
bool begun(const ClipExporter::Request& request, const std::string& path) {
    if (request.writing) request.writing(path);
    return true;
}

}  // namespace

bool ClipExporter::run(const Request& request, std::string* error, const std::atomic<bool>* stop) {
    const std::string key = stateKey(request);
    if (key.empty()) return fail(error, "the clip " + request.clip + " is missing");
    std::string why;
    const std::string tmp = AtomicFile::createTemporary(request.output, &why);
    if (tmp.empty()) return fail(error, "export: " + why);
    for (const bool mayCut : {request.keepPictures, false}) {
        Run job(request, stop, mayCut);
        // What was written is checked against what was asked: a damaged clip whose times jump
        // could otherwise give a file far longer than its trim, or one with nothing in it.
        const bool ok = job.prepare(&why) && begun(request, tmp) && job.pump(tmp, key, &why) && lastsAsAsked(tmp, job.length(), &why);
        if (ok) break;
        if (job.cutFailed() && !job.stopped()) {
            // A clip that looked cuttable but did not cut still exports, encoded again.
            fnd::Log::write("export: " + request.clip + " is encoded again whole: " + why);
            continue;
        }
        ::unlink(tmp.c_str());
        return fail(error, why);
    }
    if (!AtomicFile::commit(tmp, request.output, &why)) return fail(error, "export: " + why);
    return true;
}

}  // namespace sdk
