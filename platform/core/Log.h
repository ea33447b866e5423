#pragma once
// Thread-safe printf-style logging to stderr, with a sink tests can capture.
//
// Every line has a level. log() and logTagged() are debug output (the system's own trace
// lines); logWarning() and logError() are for what a user or a packager should see. On stderr
// a line shows as "level: message" when its level reaches the threshold: warnings by default,
// set with OSTREL_LOG=debug|info|warning|error (read once). A sink receives every line as
// written, whatever its level.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace core {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A log line with an upper-case tag in front: "TAG: message".
void logTagged(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logLine(const std::string& line, LogLevel level = LogLevel::Debug);
// The stderr threshold: OSTREL_LOG's level, warnings without it; settable (tests, options).
LogLevel logThreshold();
void setLogThreshold(LogLevel level);
// "debug", "info", "warning" (or "warn"), "error"; nullopt for anything else.
std::optional<LogLevel> logLevelNamed(const std::string& name);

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
