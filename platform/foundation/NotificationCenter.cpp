/*
 * Delivers a posted notification to the handlers whose name, sender and observer match, in order
 * of registration. Registrations are shared entries in one vector; post() walks a copy of it, and
 * removal marks an entry as well as taking it out, so a walk in progress skips it. Nothing here
 * locks, so the calls belong on one thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace fnd {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers' destructors may still remove themselves during exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(std::weak_ptr<void> observer, std::string name,
                                     Handler handler, const void* sender) {
    auto alive = observer.lock();
    if (!alive || !handler) return;
    auto entry = std::make_shared<Entry>();
    // The plain address is kept because a weak pointer can no longer be locked once the observer's
    // destructor runs, which is when removal may be called.
    entry->key = alive.get();
    entry->observer = std::move(observer);
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    entries_.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* observer) {
    if (!observer) return;
    // Handlers are destroyed after the list is consistent: they may own observers whose
    // destructors remove themselves in turn.
    std::vector<std::shared_ptr<Entry>> gone;
    // The partition is stable because the order of entries is the order of calls: removing A from
    // A1 B1 A2 C1 leaves B1 C1.
    auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                      [&](const auto& e) { return e->key != observer; });
    for (auto it = keep; it != entries_.end(); ++it) {
        (*it)->removed = true;
        gone.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    if (!observer) return;
    std::vector<std::shared_ptr<Entry>> gone;
    auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const auto& e) {
        // The name is compared literally, so an empty one removes the registrations made for every
        // name, not all those of the observer.
        return !(e->key == observer && e->name == name);
    });
    for (auto it = keep; it != entries_.end(); ++it) {
        (*it)->removed = true;
        gone.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
}

void NotificationCenter::prune() {
    std::vector<std::shared_ptr<Entry>> gone;
    auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                      [](const auto& e) { return !e->observer.expired(); });
    for (auto it = keep; it != entries_.end(); ++it) {
        (*it)->removed = true;
        gone.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
}

void NotificationCenter::post(const Notification& n) {
    // A snapshot, so that handlers may change the registrations while we walk them.
    const std::vector<std::shared_ptr<Entry>> snapshot = entries_;
    bool sawGone = false;
    for (const auto& entry : snapshot) {
        if (entry->removed) continue;
        if (!entry->name.empty() && entry->name != n.name) continue;
        if (entry->sender && entry->sender != n.object.get()) continue;
        // Holding the observer here keeps it alive until its handler returns, even if the handler
        // drops the last other reference.
        auto alive = entry->observer.lock();
        if (!alive) {
            sawGone = true;
            continue;
        }
        entry->handler(n);
    }
    // Expired entries are swept only after a post that would have reached one, and not until the
    // walk is over.
    if (sawGone) prune();
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::reset() {
    std::vector<std::shared_ptr<Entry>> gone;
    gone.swap(entries_);
    // Marking them also stops the rest of a post in progress when a handler calls reset().
    for (auto& e : gone) e->removed = true;
}

}  // namespace fnd
