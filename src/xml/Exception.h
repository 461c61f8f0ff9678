// The reader's exception classes. XmlElement's and StringUtil's hold one
// message, returned by what(); the cursor's quotes the rest of the document
// and so composes its message only when it is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace Vell {

template <class Owner>
class ReaderException : public std::exception {
public:
    explicit ReaderException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// A fault found by the cursor: its message is "<fault>: [<rest>]", where the
// rest is the text from the cursor to the end. The rest can be as long as the
// document, so raising the fault copies nothing: the exception refers to the
// text, and the message is composed the first time it is read. Read it while
// the text lives, or after its owner has handed the text over (KeepText).
class ParserException : public std::exception {
public:
    // `fault` is a string literal; the rest is the `restLength` bytes at `rest`.
    ParserException(const char* fault, const char* rest, std::size_t restLength) noexcept
        : fault_(fault), rest_(rest), restLength_(restLength) {}
    // A copy refers to the same text and composes its own message.
    ParserException(const ParserException& other) noexcept
        : std::exception(other), fault_(other.fault_), rest_(other.rest_), restLength_(other.restLength_),
          text_(other.text_) {}
    ParserException& operator=(const ParserException&) = delete;
    ~ParserException() override { delete message_.load(std::memory_order_acquire); }

    // The whole message, byte for byte (the rest may hold NUL bytes). Throws
    // std::bad_alloc when it cannot be composed.
    const std::string& Message() const;
    // Message() as a C string; only the fault's own words when memory ran out.
    const char* what() const noexcept override;

    // Keeps `text`, the document the rest lies in, alive for as long as this
    // exception: for an owner that releases its text while the fault travels on.
    void KeepText(std::shared_ptr<const char[]> text) noexcept { text_ = std::move(text); }

private:
    const char* fault_;
    const char* rest_;
    std::size_t restLength_;
    std::shared_ptr<const char[]> text_;
    // Set once by the first reader; a racing second reader drops its copy.
    mutable std::atomic<std::string*> message_{nullptr};
};

} // namespace Vell
