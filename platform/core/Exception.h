#pragma once
// The platform's named exception: raised for programming errors only (an abstract method
// called, an argument of the wrong class), never for bad input or a failed operation.
// name() is the exception's name ("MethodNotImplemented", "Illegal argument"); reason() may
// be empty.

#include <stdexcept>
#include <string>

namespace core {

class Exception : public std::logic_error {
public:
    explicit Exception(std::string name, std::string reason = {})
        : std::logic_error(reason.empty() ? name : name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace core
