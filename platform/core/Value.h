#pragma once
// A dynamically typed value: what property lists, user defaults, notification user info
// and the engine's host-callback arguments are made of.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

class Object;
using ObjectRef = std::shared_ptr<Object>;
using Data = std::vector<uint8_t>;

// A point in time, in seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double seconds = 0;
    bool operator==(const Date&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(unsigned i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned long i) : v_(int64_t(i)) {}
    Value(unsigned long long i) : v_(int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a);
    Value(Dictionary d);
    Value(ObjectRef o);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<Object>(std::move(o))) {}

    Value(const Value& o);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& o);
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Typed accessors. Numbers convert between bool, integer and real (property lists
    // written by other programs mix them freely); a numeric string converts too.
    // Anything else gives the fallback.
    bool boolValue(bool fallback = false) const;
    int64_t integerValue(int64_t fallback = 0) const;
    int intValue(int fallback = 0) const { return int(integerValue(fallback)); }
    double realValue(double fallback = 0) const;
    float floatValue(float fallback = 0) const { return float(realValue(fallback)); }

    // Empty (or null) when the value is of another kind.
    const std::string& stringValue() const;
    const Data& dataValue() const;
    Date dateValue() const;
    const Array& arrayValue() const;
    const Dictionary& dictionaryValue() const;
    ObjectRef objectValue() const;
    template <class T> std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(objectValue()); }

    // Mutable access; turns a null value into an empty array or dictionary first.
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Element access; a missing element is null.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](size_t index) const;
    const Value& operator[](int index) const { return (*this)[size_t(index < 0 ? SIZE_MAX : size_t(index))]; }
    bool contains(std::string_view key) const;
    size_t count() const;  // elements of an array or dictionary, bytes of data, else 0

    // Values are copied deeply (arrays and dictionaries are owned); objects are shared.
    Value deepCopy() const { return *this; }

    // Deep equality; integers and reals compare by number; objects by identity.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // A short readable description, for logs and test failures.
    std::string describe() const;

    static const Value& null();

private:
    using ArrayBox = std::unique_ptr<Array>;
    using DictBox = std::unique_ptr<Dictionary>;
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, ArrayBox, DictBox, ObjectRef> v_;
};

const char* typeName(Value::Type t);

}  // namespace core
