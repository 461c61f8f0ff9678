// ResultText: the growable, NUL-terminated heap text that long answers are
// built in; and FormatIntoBuffer, which writes short answers into a caller's
// buffer whole or not at all.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace Orvane {

// Writes `format` into `buffer` (`size` bytes), each "%s" replaced by the
// next argument, a text that ends at its first NUL (missing arguments count
// as empty), and "%%" by "%". Returns the output's length when it fits with
// its NUL; a null buffer or a size below 1 writes nothing and returns -1; an
// output that does not fit sets only buffer[0] to NUL and returns -1.
std::int32_t FormatIntoBufferArgs(char* buffer, std::int32_t size, const char* format,
                                  std::initializer_list<std::string_view> arguments) noexcept;

template <class... Texts>
std::int32_t FormatIntoBuffer(char* buffer, std::int32_t size, const char* format, const Texts&... arguments) noexcept {
    return FormatIntoBufferArgs(buffer, size, format, {std::string_view(arguments)...});
}

class ResultText {
public:
    static constexpr std::int32_t kInitialCapacity = 2048;
    static constexpr std::int64_t kMaxCapacity = std::int64_t{1} << 30;

    // A block of kInitialCapacity bytes holding the empty text.
    ResultText();
    ~ResultText();
    ResultText(const ResultText&) = delete;
    ResultText& operator=(const ResultText&) = delete;

    // Appends an entry line "key=value", with a line break before it unless
    // the text is empty. Both texts end at their first NUL. Throws
    // std::bad_alloc when memory runs out or the block would grow past
    // kMaxCapacity; the text is then unchanged.
    void Append(std::string_view key, std::string_view value);
    // Appends a heading "key" after a blank line, or alone while the text is
    // empty. Fails as the entry form does.
    void Append(std::string_view key);

    // Hands the block to the caller, who frees it with FreeBuffer. It holds
    // the whole text, and every byte of the block after the text is zero.
    // The text is then empty, with no block until something is appended.
    char* Release() noexcept;

    // Makes sure `room` more bytes fit, doubling the block as often as
    // needed: a caller that knows a text's size grows the block once.
    // Throws std::bad_alloc as Append does.
    void Reserve(std::int64_t room);

    // The whole text so far, NUL-terminated, in the current block; the
    // bytes behind its NUL are not yet zero. Appending may go on after.
    const char* Text() noexcept;
    std::int32_t Length() const noexcept { return length_; }
    std::int32_t Capacity() const noexcept { return capacity_; }

private:
    // When the block doubles, the text written so far stays where it is,
    // and each block holds only the part written while it was current, at
    // the offsets it has in the whole text. Gathering copies those parts
    // into the current block once, instead of copying the whole text at
    // every doubling: the copies then total the text before the last
    // doubling rather than about the whole text. Until then the earlier
    // blocks stay allocated; together they are smaller than the current one.
    // The parts lie end to end from the text's start, so each begins where
    // the one before it ends.
    struct Part {
        char* block;
        std::int32_t end;
    };
    // The doublings from kInitialCapacity to kMaxCapacity.
    static constexpr int kMaxParts = 19;
    static_assert((std::int64_t{kInitialCapacity} << kMaxParts) == kMaxCapacity);

    // Copies `part` to the end of the text; the room is already there.
    void Put(std::string_view part) noexcept;
    // Moves the parts left in earlier blocks into the current one and frees
    // those blocks.
    void Gather() noexcept;

    // Where the current block's own part begins: where the last kept part
    // ends. Before it, the current block holds the text only after a Gather.
    std::int32_t OwnBegin() const noexcept { return partCount_ == 0 ? 0 : parts_[partCount_ - 1].end; }

    char* block_;
    std::int32_t capacity_;
    std::int32_t length_;
    int partCount_ = 0;
    Part parts_[kMaxParts];
};

// Releases a block that ResultText::Release handed out.
void FreeResultText(char* block) noexcept;

} // namespace Orvane
