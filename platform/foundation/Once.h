#pragma once
#include <mutex>

namespace fnd {

// Once-only creation of a process-wide singleton, safe when the first calls race.
class Once {
public:
    template <class F>
    void run(F&& f) { std::call_once(flag_, std::forward<F>(f)); }

private:
    std::once_flag flag_;
};

}  // namespace fnd
