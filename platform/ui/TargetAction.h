#pragma once

#include <functional>
#include <memory>
#include <type_traits>

namespace ui {

// Target-action plumbing shared by controls and gesture recognisers. A registration is keyed by
// its target's address; a target that was given (gated) and has since gone is skipped.
template <class Sender>
struct TargetAction {
    using Action = std::function<void(Sender* sender)>;

    struct Target {
        const void* key;
        std::weak_ptr<void> owner;
        Action action;
        bool gated;
        bool gone() const { return gated && owner.expired(); }
    };

    static Target makeTarget(std::weak_ptr<void> target, Action action) {
        auto locked = target.lock();
        const void* key = locked.get();
        bool gated = locked != nullptr;
        return {key, std::move(target), std::move(action), gated};
    }

    // Binds a member of T taking nothing or a pointer to a Sender type (cast by dynamic_cast),
    // holding the target weakly.
    template <class T, class Method>
    static Action bind(const std::shared_ptr<T>& target, Method method) {
        std::weak_ptr<T> weak = target;
        return [weak, method](Sender* sender) {
            if (auto self = weak.lock()) invoke(*self, method, sender);
        };
    }

private:
    template <class M>
    struct FirstArg;
    template <class C, class R, class A>
    struct FirstArg<R (C::*)(A)> {
        using type = A;
    };

    template <class T, class Method>
    static void invoke(T& self, Method method, Sender* sender) {
        if constexpr (std::is_invocable_v<Method, T&>) {
            (self.*method)();
        } else {
            using Arg = std::remove_cvref_t<typename FirstArg<Method>::type>;
            (self.*method)(dynamic_cast<Arg>(sender));
        }
    }
};

}  // namespace ui
