/*
 * Checks OAuth 1.0 signing from three sides: against published examples with known results,
 * against oauthlib as an independent verifier, and by the shape of nonces, headers and parsed
 * token replies. Where an exact result is expected, the signer's clock and nonce source are
 * replaced first, because both values are part of what is signed. The oauthlib test leaves them
 * alone and hands over the finished header, so the verifier can read the values from it.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/services/HttpClient.h"
#include "platform/services/OAuth1.h"
#include "tests/services/OAuthOracle.h"

using namespace services::oauth;

TEST(OAuth1, PercentEncodingFollowsRfc3986)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen"},
        {"An encoded string!", "An%20encoded%20string%21"},
        {"Dogs, Cats & Mice", "Dogs%2C%20Cats%20%26%20Mice"},
        {"\xE2\x98\x83", "%E2%98%83"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"*'()/:?=", "%2A%27%28%29%2F%3A%3F%3D"},
        {"", ""},
    };
    // Each row is checked both ways, so encoding and decoding must be exact inverses for these
    // inputs.
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
        EXPECT_EQ(percentDecode(c.out), c.in) << c.out;
    }
    // A percent sign without two hex digits after it is kept as it stands: decoding does not fail
    // or drop characters.
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

TEST(OAuth1, PublishedVectorsSignExactly)
{
    // OAuth Core 1.0, Appendix A.
    Signer a({"dpf43f3p2l4k3l03", "kd94hf93k423kf44"}, Token{"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", ""});
    // Timestamp and nonce go into the signature, so the published result can only be reproduced
    // with the example's own values.
    a.setClock([] { return int64_t(1191242096); });
    a.setNonceSource([] { return std::string("kllo9940pd9333jh"); });
    Params signedA = a.sign("GET", "http://photos.example.net/photos", {{"file", "vacation.jpg"}, {"size", "original"}});
    // The signature is appended last, which is why back() finds it. It is the plain Base64 text
    // here; percent-encoding comes only when a header is built.
    EXPECT_EQ(signedA.back().first, "oauth_signature");
    EXPECT_EQ(signedA.back().second, "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

    // RFC 5849 section 1.2: no oauth_version, request parameters in the URL's query.
    Signer b({"dpf43f3p2l4k3l03", "kd94hf93k423kf44"}, Token{"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", ""});
    b.setClock([] { return int64_t(137131202); });
    b.setNonceSource([] { return std::string("chapoH"); });
    // oauth_version would be signed along with the rest, and the example was computed without it.
    b.setIncludeVersion(false);
    // The parameter list is empty, so the signer has to take file and size out of the URL's query
    // itself.
    EXPECT_EQ(b.sign("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {}).back().second,
              "MdpQcU8iPSUjWoN/UDMsK2sui9I=");

    // RFC 5849 section 3.4.1.1: the base string, with query, body and header parameters.
    const char* url = "http://EXAMPLE.com:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    Params params = {{"c2", ""}, {"a3", "2 q"},
                     {"oauth_consumer_key", "9dagj38o78pch4q4"}, {"oauth_token", "kkg2d1bg8f75shh5"},
                     {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"},
                     {"oauth_nonce", "7d8f3e4a"}};
    // The method is put in upper case, the host in lower case, and the default port 80 is dropped.
    // Query values are decoded before being encoded again: b5 arrives as %3D%253D, means "=%3D",
    // and appears as %253D%25253D after the second encoding of the whole list. Sorting works on
    // the encoded names, so c%40 comes before c2 although "@" sorts after "2", and the two a3
    // entries are ordered by value.
    std::string base = signatureBaseString("post", url, params);
    EXPECT_EQ(base,
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26"
              "c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26"
              "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
    EXPECT_EQ(hmacSha1Signature(base, "j49sk3j29djd", "dh893hdasih9"), "r6/TJjbCOr97/+UU0NsvSne7s5g=");
}

TEST(OAuth1, OauthlibAgreesWithOurSignatures)
{
    struct Case {
        std::string method, url;
        Params body, extra;
        std::optional<Token> token;
    };
    std::vector<Case> cases = {
        {"POST", "https://www.flickr.com/services/oauth/request_token", {},
         {{"oauth_callback", "http://127.0.0.1:5000/flickr?x=1&y=2"}}, std::nullopt},
        {"POST", "https://www.tumblr.com/oauth/access_token", {{"oauth_verifier", "v3r!f ier"}}, {},
         Token{"req tok", "req&secret", ""}},
        {"GET", "https://api.tumblr.com:443/v2/user/info?z=1&a=%20b", {}, {}, Token{"k", "s", "h"}},
        {"POST", "https://api.tumblr.com/v2/blog/me.tumblr.com/post",
         {{"type", "photo"}, {"caption", "Ostrel \xC3\xA9t\xC3\xA9 + 100% *"}, {"tags", "a,b"}, {"state", "published"}},
         {}, Token{"acc", "sec/ret=", ""}},
        {"POST", "https://up.flickr.com/services/upload/", {{"title", ""}, {"is_public", "0"}}, {},
         Token{"a", "b", ""}},
    };
    std::vector<testing_support::OAuthCheck> checks;
    for (const auto& c : cases) {
        // The space in the key and the & in the secret need encoding themselves; a raw & would be
        // confused with the one that joins the two secrets in the signing key.
        Signer s({"consumer key", "consumer~secret&"}, c.token);
        std::string header = s.authorizationHeader(c.method, c.url, c.body, c.extra);
        // The verifier gets the header, the form body and the secrets. A case without a token, as
        // in the first step of the login, passes an empty token secret.
        checks.push_back({c.method, c.url, header, services::formURLEncode(c.body), "consumer~secret&",
                          c.token ? c.token->secret : ""});
    }
    auto verdicts = testing_support::oauthlibVerify(checks);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_TRUE(verdicts[i].ok) << "oauthlib expected " << verdicts[i].expected << " over "
                                    << verdicts[i].baseString;
    }
    // The oracle is not a yes-machine: a signature over a changed body is refused.
    checks[3].body = services::formURLEncode({{"type", "photo"}, {"caption", "other"}, {"tags", "a,b"},
                                              {"state", "published"}});
    // Entry 3 is the photo post; its header still carries the signature over the old caption.
    EXPECT_FALSE(testing_support::oauthlibVerify(checks[3]).ok);
}

TEST(OAuth1, NoncesAreFreshAndHeadersCarryTheProtocolParameters)
{
    std::set<std::string> nonces;
    for (int i = 0; i < 50; ++i) {
        std::string n = randomNonce();
        // 32 hex digits stand for 16 bytes.
        EXPECT_EQ(n.size(), 32u);
        EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
        nonces.insert(n);
    }
    // The set drops duplicates, so a count of 50 means that no nonce came twice.
    EXPECT_EQ(nonces.size(), 50u);

    Signer s({"ck", "cs"}, Token{"tk", "ts", ""});
    s.setClock([] { return int64_t(1700000000); });
    s.setNonceSource([] { return std::string("n1"); });
    std::string header = s.authorizationHeader("POST", "https://h/p", {{"body", "x"}}, {{"oauth_verifier", "v v"}});
    // rfind with position 0 tests for a prefix. That fixes the order of the fields, with the extra
    // parameter just before the signature, and leaves the signature's value unchecked, as it
    // follows the prefix.
    EXPECT_EQ(header.rfind("OAuth oauth_consumer_key=\"ck\", oauth_token=\"tk\", oauth_signature_method=\"HMAC-SHA1\", "
                           "oauth_timestamp=\"1700000000\", oauth_nonce=\"n1\", oauth_version=\"1.0\", "
                           "oauth_verifier=\"v%20v\", oauth_signature=\"",
                           0),
              0u)
        << header;
    EXPECT_EQ(header.find("body"), std::string::npos);  // request parameters stay out of the header
}

TEST(OAuth1, TokenResponsesParse)
{
    // Values are percent-decoded: ab%2Fc becomes ab/c and s%3D becomes "s=".
    auto t = parseTokenResponse("oauth_token=ab%2Fc&oauth_token_secret=s%3D&oauth_session_handle=h");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->key, "ab/c");
    EXPECT_EQ(t->secret, "s=");
    EXPECT_EQ(t->sessionHandle, "h");
    // The fields may come in any order, an unknown one is ignored, and a missing session handle is
    // left empty.
    auto noHandle = parseTokenResponse("oauth_token_secret=x&oauth_token=k&oauth_callback_confirmed=true");
    ASSERT_TRUE(noHandle);
    EXPECT_EQ(noHandle->sessionHandle, "");
    // Both the token and its secret are required, and an empty token counts as missing, so an
    // error page or a problem report does not pass for a token.
    for (const char* bad : {"", "oauth_token=k", "oauth_token_secret=s", "oauth_token=&oauth_token_secret=s",
                            "<html>error</html>", "oauth_problem=token_rejected"})
        EXPECT_FALSE(parseTokenResponse(bad)) << bad;
}
