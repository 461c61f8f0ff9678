// The one exception barrier every export runs its body behind.
#pragma once

namespace Orvane {

// Runs `body` and returns its result, or `failure` when anything at all is
// thrown. The message is dropped: the library reports nothing.
template <class Result, class Body>
Result RunBehindBarrier(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For exports without a result.
template <class Body>
void RunBehindBarrier(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace Orvane
