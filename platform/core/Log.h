#pragma once
// Thread-safe printf-style logging to stderr, with a sink tests can capture.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace core {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A log line with an upper-case tag in front: "TAG: message".
void logTagged(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logLine(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink (null restores stderr); returns the previous one.
LogSink setLogSink(LogSink sink);

// Collects every log line while it lives (and keeps them off stderr).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;  // any line containing text
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace core
