#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace sdk {

// The one queue between a recorder's capturing side and its encoder (the game's and the
// camera's): a serial queue on its own thread, whose pictures in flight are bounded by count
// and by bytes. A picture that finds it full is dropped and counted, so the capturing thread
// never waits for the encoder; under a scripted clock (waitWhenFull) it waits instead, so that
// every picture is kept. Sound and control blocks are never dropped and run in order with the
// pictures. Any thread submits.
class EncodeQueue {
public:
    struct Limits {
        int pictures = 6;
        // A picture larger than this alone is still taken when nothing else is in flight.
        std::size_t bytes = std::size_t{256} << 20;
        bool waitWhenFull = false;
    };
    struct Counts {
        std::int64_t offered = 0, dropped = 0;
    };

    EncodeQueue(std::string label, Limits limits);
    // The blocks already submitted run first (the thread is joined).
    ~EncodeQueue();
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    // Queues one picture's encoding, holding `bytes` until it has run; false, counted as
    // dropped, when the queue is full or closed.
    bool submitPicture(std::size_t bytes, std::function<void()> work);
    // The same in two steps, for a picture that is made only once there is room for it: a slot
    // (false, counted as dropped, when full), then its work, or its release if making it failed.
    bool reserve(std::size_t bytes);
    void submitReserved(std::size_t bytes, std::function<void()> work);
    void release(std::size_t bytes);
    // Sound and control: always queued.
    void submit(std::function<void()> work);
    // Pictures are refused from now on and a waiting submitter is let go (the encoder failed).
    void close();
    Counts counts() const;
    int picturesInFlight() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
};

}  // namespace sdk
