/*
 * Reads the steady clock, so changing the system time cannot move it.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace fnd {

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace fnd
