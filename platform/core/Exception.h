#pragma once
// The platform's exception: a name ("MethodNotImplemented", "Illegal argument", ...) and an
// optional reason. Raised for programming errors, as the platform raises its exceptions.
#include <optional>
#include <stdexcept>
#include <string>

namespace core {

class Exception : public std::runtime_error {
public:
    explicit Exception(std::string name, std::optional<std::string> reason = std::nullopt)
        : std::runtime_error(reason ? name + ": " + *reason : name), name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const { return name_; }
    const std::optional<std::string>& reason() const { return reason_; }

private:
    std::string name_;
    std::optional<std::string> reason_;
};

}  // namespace core
