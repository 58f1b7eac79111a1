#pragma once
#include "platform/foundation/Notification.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fnd {

// Main-thread notification centre. Observers are held weakly and identified by address; a sender
// filter matches by identity. Registering twice means being called twice. An empty name observes
// every name. Handlers may add and remove observers (themselves included) while a post runs:
// a removed registration is not called again, one added during a post waits for the next post.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `observer` identifies the registration and gates delivery: once it has gone, it is not
    // called. `sender` null means any sender.
    void addObserver(std::weak_ptr<void> observer, std::string name, Handler handler,
                     const void* sender = nullptr);

    template <class T, class Method>
    void addObserver(const std::shared_ptr<T>& observer, Method method, std::string name,
                     const void* sender = nullptr) {
        std::weak_ptr<T> weak = observer;
        addObserver(std::weak_ptr<void>(observer), std::move(name),
                    [weak, method](const Notification& n) {
                        if (auto self = weak.lock()) ((*self).*method)(n);
                    },
                    sender);
    }

    // Removes every registration of the observer (callable from its destructor).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const Notification& n);
    void post(std::string name, std::shared_ptr<void> object = nullptr, UserInfo userInfo = {});

    // Drops every registration (test isolation).
    void reset();

private:
    struct Entry {
        const void* key;
        std::weak_ptr<void> observer;
        std::string name;
        const void* sender;
        Handler handler;
        bool removed = false;
    };
    void prune();
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace fnd
