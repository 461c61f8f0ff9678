// The cursor's fault reporting. The moving operations are inline in the
// header; every fault is raised with the cursor where it was found.
#include "xml/Parser.h"

#include <cstring>
#include <string>

namespace Vell {

void Parser::RaiseAt(const char* message, const char* cursor, const char* end) {
    throw Exception(message, cursor, static_cast<std::size_t>(end - cursor));
}

const std::string& ParserException::Message() const {
    if (const std::string* made = message_.load(std::memory_order_acquire)) return *made;
    const std::size_t faultLength = std::strlen(fault_);
    auto text = std::make_unique<std::string>();
    text->reserve(faultLength + restLength_ + 3);
    text->append(fault_, faultLength).append(": [").append(rest_, restLength_).append("]");
    std::string* expected = nullptr;
    if (message_.compare_exchange_strong(expected, text.get(), std::memory_order_acq_rel)) return *text.release();
    return *expected;
}

const char* ParserException::what() const noexcept {
    try {
        return Message().c_str();
    } catch (...) {
        return fault_;
    }
}

} // namespace Vell
