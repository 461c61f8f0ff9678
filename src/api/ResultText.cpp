// Result texts: CR LF separated lines grown by doubling, and whole-or-empty
// writes into caller buffers.
#include "api/ResultText.h"

#include <cstring>
#include <new>

namespace Orvane {

std::int32_t FormatIntoBufferArgs(char* buffer, std::int32_t size, const char* format,
                                  std::initializer_list<const char*> arguments) noexcept {
    if (buffer == nullptr || size < 1) return -1;

    // Measure first, so that an output that does not fit leaves no partial
    // text behind, whatever the platform's C runtime would do.
    std::int64_t needed = 0;
    const char* const* argument = arguments.begin();
    auto nextArgument = [&]() -> const char* {
        if (argument == arguments.end()) return "";
        const char* text = *argument++;
        return text != nullptr ? text : "";
    };
    for (const char* f = format; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            needed += static_cast<std::int64_t>(std::strlen(nextArgument()));
            ++f;
        } else if (f[0] == '%' && f[1] == '%') {
            ++needed;
            ++f;
        } else {
            ++needed;
        }
    }
    if (needed > static_cast<std::int64_t>(size) - 1) {
        buffer[0] = '\0';
        return -1;
    }

    argument = arguments.begin();
    char* out = buffer;
    for (const char* f = format; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            const char* text = nextArgument();
            const std::size_t n = std::strlen(text);
            std::memcpy(out, text, n);
            out += n;
            ++f;
        } else {
            *out++ = *f;
            if (f[0] == '%' && f[1] == '%') ++f;
        }
    }
    *out = '\0';
    return static_cast<std::int32_t>(needed);
}

ResultText::ResultText() : text(new char[kInitialCapacity]()), capacity(kInitialCapacity), length(0) {}

ResultText::~ResultText() { delete[] text; }

char* ResultText::Release() noexcept {
    char* block = text;
    text = nullptr;
    capacity = 0;
    length = 0;
    return block;
}

void FreeResultText(char* block) noexcept { delete[] block; }

void ResultText::Reserve(std::int64_t room) {
    std::int64_t newCapacity = capacity;
    while (newCapacity - length < room) {
        if (newCapacity * 2 > kMaxCapacity) throw std::bad_alloc();
        newCapacity *= 2;
    }
    if (newCapacity == capacity) return;
    char* block = new char[static_cast<std::size_t>(newCapacity)]();
    std::memcpy(block, text, static_cast<std::size_t>(length));
    delete[] text;
    text = block;
    capacity = static_cast<std::int32_t>(newCapacity);
}

// Writes only the appended part at the end of the text: the same bytes as
// rewriting the whole text with the current text as the first argument,
// without the quadratic cost.
void ResultText::Append(const char* key, const char* value) {
    const auto keyLength = static_cast<std::int64_t>(std::strlen(key));
    const auto valueLength = value != nullptr ? static_cast<std::int64_t>(std::strlen(value)) : 0;
    Reserve(value != nullptr ? keyLength + valueLength + 4 : keyLength + 5);

    const char* format;
    if (length == 0) {
        format = value != nullptr ? "%s=%s" : "%s";
    } else {
        format = value != nullptr ? "\r\n%s=%s" : "\r\n\r\n%s";
    }
    const std::int32_t written = FormatIntoBuffer(text + length, capacity - length, format, key, value);
    length += written;
}

} // namespace Orvane
