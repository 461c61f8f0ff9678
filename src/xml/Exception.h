// The shape shared by the reader's exception classes: one held message,
// returned by what(). Each reader class names its own instantiation.
#pragma once

#include <exception>
#include <string>

namespace Vell {

template <class Owner>
class ReaderException : public std::exception {
public:
    explicit ReaderException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

} // namespace Vell
