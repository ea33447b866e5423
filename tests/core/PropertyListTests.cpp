/*
 * Checks property lists in both directions: values written as XML and read back, XML and binary
 * fixtures read from disk, and input or values that must be refused. A parse result tests true
 * when it holds a value; otherwise it carries an error text, and the tests look at both sides.
 * Fixture folders come from macros set at build time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/core/Object.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"

using core::Value;
namespace plist = core::plist;

namespace {

// Picks values that are easy to lose on the way: false, a negative, empty text and data,
// characters XML must escape. 1 << 53 does not fit in 32 bits, and 0.125 is exact in binary, so
// the round trip can be compared for equality.
Value everyKind() {
    core::Dictionary d;
    d["bool"] = Value(true);
    d["false"] = Value(false);
    d["int"] = Value(42);
    d["negative"] = Value(-7);
    d["big"] = Value(int64_t(1) << 53);
    d["real"] = Value(0.125);
    d["string"] = Value("Ébauche ✓ <&>");
    d["empty string"] = Value("");
    d["data"] = Value(core::Data{0, 1, 2, 255});
    d["empty data"] = Value(core::Data{});
    d["date"] = Value(core::Date{1577934245.0});
    d["array"] = Value(core::Array{Value(1), Value("two"), Value(core::Array{})});
    d["dict"] = Value(core::Dictionary{{"nested", Value(core::Dictionary{{"x", Value(1.5)}})}});
    return Value(d);
}

}  // namespace

TEST(PropertyList, XmlRoundTripKeepsEveryKind) {
    Value v = everyKind();
    auto xml = plist::toXml(v);
    ASSERT_TRUE(xml);
    auto back = plist::parse(*xml);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back.value, v) << back.value->describe();
    EXPECT_EQ((*back.value)["negative"].integerValue(), -7);
    // Checks the kind and not just the value: 42 must not come back as a real.
    EXPECT_TRUE((*back.value)["int"].isInteger());
    EXPECT_TRUE((*back.value)["real"].isReal());
}

TEST(PropertyList, ReadsBinaryAndXmlFilesWrittenByPlistutil) {
    // The two files hold the same content in different encodings, so one set of checks covers both
    // readers.
    for (const char* name : {"sample.bplist", "sample.xml"}) {
        SCOPED_TRACE(name);
        auto r = plist::readFile(std::filesystem::path(CORE_FIXTURES) / name);
        ASSERT_TRUE(r) << r.error;
        const Value& v = *r.value;
        EXPECT_EQ(v["name"].stringValue(), "Brush ✓");
        EXPECT_EQ(v["size"].integerValue(), 12);
        EXPECT_DOUBLE_EQ(v["opacity"].realValue(), 0.75);
        EXPECT_TRUE(v["visible"].boolValue());
        EXPECT_EQ(v["bytes"].dataValue(), (core::Data{0, 1, 2, 255}));
        EXPECT_DOUBLE_EQ(v["created"].dateValue().seconds, 1577934245.0);  // 2020-01-02T03:04:05Z
        EXPECT_EQ(v["layers"][0]["LayerOpacity"].integerValue(), 100);
        EXPECT_EQ(v["layers"][1].stringValue(), "second");
    }
}

TEST(PropertyList, MalformedInputIsAnErrorNeverACrash) {
    auto binary = core::readFile(std::filesystem::path(CORE_FIXTURES) / "sample.bplist");
    ASSERT_TRUE(binary);
    std::vector<core::Data> inputs;
    auto text = [](const std::string& s) { return core::Data(s.begin(), s.end()); };
    inputs.push_back({});
    inputs.push_back(text("not a plist at all"));
    inputs.push_back(text("<?xml version=\"1.0\"?><plist><dict><key>a</key>"));
    // The integer is closed by the wrong tag.
    inputs.push_back(text("<plist><integer>12</plist>"));
    inputs.push_back(text("bplist00"));
    inputs.push_back(text("bplist00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"));
    // Cuts the binary fixture short: 9 bytes leave the 8-byte signature and one more. The format
    // keeps its trailer in the last 32 bytes, so losing even one byte at the end shifts it. The
    // fixture has to be at least 40 bytes long for these cuts to stay inside it.
    for (size_t cut : {9u, 20u, 40u, unsigned(binary->size()) - 1, unsigned(binary->size()) - 20})
        inputs.push_back(core::Data(binary->begin(), binary->begin() + long(cut)));
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        auto r = plist::parse(inputs[i]);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.error.empty());
    }
    // Scribbled offsets and object references: whatever comes out, nothing crashes.
    for (size_t at = 8; at < binary->size(); at += 7) {
        // Starts from a fresh copy each round, so one byte is wrong at a time. Offset 8 is just
        // past the signature, which stays intact so that the binary reader is the one tested.
        core::Data scribbled = *binary;
        scribbled[at] ^= 0xa5;
        auto r = plist::parse(scribbled);
        // Some changed bytes still give a readable list, so both outcomes are accepted. The result
        // and its error must agree, though.
        if (r) {
            EXPECT_TRUE(r.error.empty());
        } else {
            EXPECT_FALSE(r.error.empty());
        }
    }
    EXPECT_FALSE(plist::parse(core::Data{}));
    EXPECT_FALSE(plist::parse(std::string("<plist><dict><key>a</key>")));
    // One byte over the input limit.
    EXPECT_FALSE(plist::parse(core::Data(plist::kMaxInputBytes + 1, ' ')));
}

TEST(PropertyList, ValuesThatCannotBeStoredAreRefused) {
    EXPECT_FALSE(plist::toXml(Value(core::Dictionary{{"o", Value(core::make<core::Object>())}})));
    // A null has no form in a property list, not even inside an array.
    EXPECT_FALSE(plist::toXml(Value(core::Array{Value()})));
    Value deep = Value(1);
    // Wraps the number in kMaxDepth + 5 arrays, well past the nesting limit.
    for (int i = 0; i < plist::kMaxDepth + 5; ++i) deep = Value(core::Array{deep});
    EXPECT_FALSE(plist::toXml(deep));
}

TEST(PropertyList, NulCharactersInStringsAndKeysAreRefusedNotAsserted) {
    const std::filesystem::path dir = std::filesystem::path(OSTREL_SOURCE_DIR) / "tests/fixtures/plist";
    for (const char* name : {"nul-in-utf16-string.bplist", "nul-in-utf16-key.bplist", "nul-in-ascii-string.bplist",
                             "nul-in-xml-string.plist"}) {
        SCOPED_TRACE(name);
        auto r = plist::readFile(dir / name);
        EXPECT_FALSE(r);
        // The message must mention NUL, so that a fixture refused for some other reason does not
        // pass.
        EXPECT_NE(r.error.find("NUL"), std::string::npos) << r.error;
    }
    // A string with a NUL cannot be written either (libplist would cut it short).
    EXPECT_FALSE(plist::toXml(Value(core::Array{Value(std::string("a\0b", 3))})));
    // The lengths are given because a string built from the bare literal would stop at the NUL and
    // lose the very character under test.
    EXPECT_FALSE(plist::toXml(Value(core::Dictionary{{std::string("k\0", 2), Value(1)}})));
}

TEST(PropertyList, DatesFarFromTheReferenceDateKeepTheirValue) {
    auto r = plist::readFile(std::filesystem::path(OSTREL_SOURCE_DIR) / "tests/fixtures/plist/far-dates.plist");
    ASSERT_TRUE(r) << r.error;
    // Seconds count from the start of 1970, so the date in 1800 is negative. The odd second at the
    // end of the first value would show any rounding.
    EXPECT_DOUBLE_EQ((*r.value)[0].dateValue().seconds, 7258118401.0);   // 2200-01-01T00:00:01Z
    EXPECT_DOUBLE_EQ((*r.value)[1].dateValue().seconds, -5349067200.0);  // 1800-06-30T12:00:00Z
    auto xml = plist::toXml(*r.value);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("2200-01-01T00:00:01Z"), std::string::npos) << *xml;
    auto back = plist::parse(*xml);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back.value, *r.value);
    // Values no date can spell are refused, not converted.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e300}) {
        SCOPED_TRACE(bad);
        // NaN and the infinities have no calendar date, and 1e300 is far beyond a 64-bit count of
        // seconds, where converting it to an integer would be undefined.
        EXPECT_FALSE(plist::toXml(Value(core::Array{Value(core::Date{bad})})));
    }
}
