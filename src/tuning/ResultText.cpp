// Result texts: CR LF separated lines grown by doubling, and whole-or-empty
// writes into caller buffers.
#include "tuning/ResultText.h"

#include "xml/ByteScan.h"

#include <cstring>
#include <new>

namespace Orvane {

namespace {

// `text` up to its first NUL, which ends a value.
std::string_view UpToNul(std::string_view text) {
    const char* end = text.data() + text.size();
    return text.substr(0, static_cast<std::size_t>(Vell::FindByte(text.data(), end, '\0') - text.data()));
}

} // namespace

std::int32_t FormatIntoBufferArgs(char* buffer, std::int32_t size, const char* format,
                                  std::initializer_list<std::string_view> arguments) noexcept {
    if (buffer == nullptr || size < 1) return -1;

    // Measure first, so that an output that does not fit leaves no partial
    // text behind, whatever the platform's C runtime would do.
    std::int64_t needed = 0;
    const std::string_view* argument = arguments.begin();
    auto nextArgument = [&]() -> std::string_view {
        if (argument == arguments.end()) return std::string_view();
        return UpToNul(*argument++);
    };
    for (const char* f = format; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            needed += static_cast<std::int64_t>(nextArgument().size());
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
            const std::string_view text = nextArgument();
            if (!text.empty()) std::memcpy(out, text.data(), text.size());
            out += text.size();
            ++f;
        } else {
            *out++ = *f;
            if (f[0] == '%' && f[1] == '%') ++f;
        }
    }
    *out = '\0';
    return static_cast<std::int32_t>(needed);
}

ResultText::ResultText() : block_(new char[kInitialCapacity]), capacity_(kInitialCapacity), length_(0) { block_[0] = '\0'; }

ResultText::~ResultText() {
    for (int i = 0; i < partCount_; ++i) delete[] parts_[i].block;
    delete[] block_;
}

void ResultText::Gather() noexcept {
    std::int32_t begin = 0;
    for (int i = 0; i < partCount_; ++i) {
        const Part& part = parts_[i];
        std::memcpy(block_ + begin, part.block + begin, static_cast<std::size_t>(part.end - begin));
        delete[] part.block;
        begin = part.end;
    }
    partCount_ = 0;
}

const char* ResultText::Text() noexcept {
    Gather();
    return block_;
}

// The caller gets the block zero-filled behind the text. The zeros are
// written here, once, rather than when each block is allocated: most of a
// grown block's room is overwritten by the lines that follow, and a large
// text is then written once instead of twice.
char* ResultText::Release() noexcept {
    char* block = block_;
    if (block != nullptr) {
        Gather();
        std::memset(block + length_, 0, static_cast<std::size_t>(capacity_ - length_));
    }
    block_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    return block;
}

void FreeResultText(char* block) noexcept { delete[] block; }

void ResultText::Reserve(std::int64_t room) {
    // A released text has no block: it starts again from a first one.
    std::int64_t newCapacity = capacity_ != 0 ? capacity_ : kInitialCapacity;
    while (newCapacity - length_ < room) {
        if (newCapacity * 2 > kMaxCapacity) throw std::bad_alloc();
        newCapacity *= 2;
    }
    if (newCapacity == capacity_) return;
    char* block = new char[static_cast<std::size_t>(newCapacity)];
    // The old block keeps its own part until the text is gathered; one that
    // holds none is freed now.
    if (length_ > OwnBegin()) {
        parts_[partCount_++] = Part{block_, length_};
    } else {
        delete[] block_;
    }
    block[length_] = '\0';
    block_ = block;
    capacity_ = static_cast<std::int32_t>(newCapacity);
}

// Writes only the appended part at the end of the text, and its NUL: the
// same bytes as rewriting the whole text with the current text as the first
// argument, without the quadratic cost. The room reserved counts the NUL.
void ResultText::Append(std::string_view key, std::string_view value) {
    key = UpToNul(key);
    value = UpToNul(value);
    Reserve(static_cast<std::int64_t>(key.size()) + static_cast<std::int64_t>(value.size()) + 4);
    if (length_ != 0) Put("\r\n");
    Put(key);
    Put("=");
    Put(value);
    block_[length_] = '\0';
}

void ResultText::Append(std::string_view key) {
    key = UpToNul(key);
    Reserve(static_cast<std::int64_t>(key.size()) + 5);
    if (length_ != 0) Put("\r\n\r\n");
    Put(key);
    block_[length_] = '\0';
}

void ResultText::Put(std::string_view part) noexcept {
    if (part.empty()) return;
    std::memcpy(block_ + length_, part.data(), part.size());
    length_ += static_cast<std::int32_t>(part.size());
}

} // namespace Orvane
