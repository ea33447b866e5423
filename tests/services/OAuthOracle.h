/*
 * Hands a batch of OAuth 1 requests to a Python script and reads back one verdict for each, so
 * that a test can set the app's signatures against a second implementation. The checks go out as a
 * JSON array in a temporary file, which becomes the script's standard input; its output is parsed
 * as a JSON array in the same order. Output that cannot be used leaves the verdicts at their
 * defaults, so it looks like a refused signature.
 */
#pragma once
// Signature checks by oauthlib (/usr/bin/python3), independent of the app's signer.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace testing_support {

struct OAuthCheck {
    std::string method, url, authorization, body, consumerSecret, tokenSecret;
};

struct OAuthVerdict {
    bool ok = false;
    std::string expected, baseString;
};

inline std::vector<OAuthVerdict> oauthlibVerify(const std::vector<OAuthCheck>& checks)
{
    nlohmann::json input = nlohmann::json::array();
    for (const auto& c : checks)
        input.push_back({{"method", c.method},
                         {"url", c.url},
                         {"authorization", c.authorization},
                         {"body", c.body},
                         {"consumer_secret", c.consumerSecret},
                         {"token_secret", c.tokenSecret}});
    // mkstemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real file name.
    char path[] = "/tmp/ostrel-oauth-XXXXXX";
    int fd = mkstemp(path);
    // Sized now, so that an early return still gives one verdict per check and the single-check
    // overload can take element 0.
    std::vector<OAuthVerdict> out(checks.size());
    if (fd < 0)
        return out;
    std::string text = input.dump();
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        close(fd);
        return out;
    }
    close(fd);
    std::string command = std::string("/usr/bin/python3 ") + OSTREL_SOURCE_DIR + "/tests/services/oauth_oracle.py < " + path;
    std::string result;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            result.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove(path);
    // With exceptions turned off, unreadable or empty output gives a discarded value, which is not
    // an array and fails the next test.
    auto parsed = nlohmann::json::parse(result, nullptr, false);
    if (!parsed.is_array() || parsed.size() != checks.size())
        return out;
    for (size_t i = 0; i < checks.size(); ++i) {
        out[i].ok = parsed[i].value("ok", false);
        out[i].expected = parsed[i].value("expected", "");
        out[i].baseString = parsed[i].value("base_string", "");
    }
    return out;
}

inline OAuthVerdict oauthlibVerify(const OAuthCheck& check)
{
    return oauthlibVerify(std::vector<OAuthCheck>{check})[0];
}

}  // namespace testing_support
