// Vell::ByteString: an immutable byte string held in a document's arena, as
// one pointer to its length (32 bits) followed by its bytes. Any byte value
// may occur, NUL included. It reads as a std::string_view.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Vell {

class ByteString {
public:
    ByteString() = default;

    // `stored` points at a 32-bit length followed by that many bytes.
    explicit ByteString(const char* stored) : stored_(stored) {}

    std::size_t size() const {
        std::uint32_t length;
        std::memcpy(&length, stored_, sizeof length);
        return length;
    }
    bool empty() const { return size() == 0; }
    const char* data() const { return stored_ + sizeof(std::uint32_t); }
    std::string_view view() const { return std::string_view(data(), size()); }
    operator std::string_view() const { return view(); }

    friend bool operator==(const ByteString& a, const ByteString& b) { return a.view() == b.view(); }
    friend bool operator==(const ByteString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const ByteString& b) { return a == b.view(); }
    friend bool operator!=(const ByteString& a, const ByteString& b) { return !(a == b); }
    friend bool operator!=(const ByteString& a, std::string_view b) { return !(a == b); }
    friend bool operator!=(std::string_view a, const ByteString& b) { return !(a == b); }

private:
    static constexpr char kEmpty[sizeof(std::uint32_t)] = {};
    const char* stored_ = kEmpty;
};

} // namespace Vell
