/*
 * Formats messages and hands each finished line to a single exit, logLine, which gives it to the
 * sink if one is set and otherwise to stderr. The sink and its mutex are shared by all threads,
 * while the stderr threshold is a separate atomic. LogCapture works by installing itself as the
 * sink and putting the former one back when it ends.
 */
#include "platform/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace core {

namespace {
// Never destroyed: other threads may log while the process exits.
std::mutex& sinkMutex() {
    static auto* m = new std::mutex;
    return *m;
}
LogSink& sink() {
    static auto* s = new LogSink;
    return *s;
}

std::string vformat(const char* fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it works on a copy and ap stays fresh
    // for a second pass.
    va_copy(copy, ap);
    char buf[512];
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return fmt;
    // n leaves out the terminating zero: 511 characters still fit in buf, while 512 need the
    // second pass with a string of 513, trimmed back to 512 afterwards. A negative n is a
    // formatting error, and the raw format is returned instead.
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(size_t(n));
    return out;
}
}  // namespace

std::optional<LogLevel> logLevelNamed(const std::string& name) {
    if (name == "debug") return LogLevel::Debug;
    if (name == "info") return LogLevel::Info;
    if (name == "warning" || name == "warn") return LogLevel::Warning;
    if (name == "error") return LogLevel::Error;
    return std::nullopt;
}

namespace {
std::atomic<int>& threshold() {
    // The environment is read once, on first use; an unknown level name counts like a missing one
    // and gives Warning.
    static std::atomic<int> t = [] {
        const char* env = std::getenv("OSTREL_LOG");
        auto level = env ? logLevelNamed(env) : std::nullopt;
        return int(level.value_or(LogLevel::Warning));
    }();
    return t;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "debug";
}

void logFormatted(LogLevel level, const char* fmt, va_list ap) {
    std::string s = vformat(fmt, ap);
    // One trailing line break is dropped, since the stderr branch of logLine adds its own.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    logLine(s, level);
}
}  // namespace

LogLevel logThreshold() { return LogLevel(threshold().load()); }
void setLogThreshold(LogLevel level) { threshold() = int(level); }

void logLine(const std::string& line, LogLevel level) {
    // Held while the sink runs, so lines arrive one at a time. A sink must therefore not log or
    // call setLogSink itself, as the mutex is not recursive.
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
    } else if (int(level) >= threshold().load()) {
        // One line each: a message with line breaks would read as several.
        std::string flat = line;
        for (char& c : flat)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "%s: %s\n", levelName(level), flat.c_str());
    }
}

void log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logFormatted(LogLevel::Debug, fmt, ap);
    va_end(ap);
}

void logInfo(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logFormatted(LogLevel::Info, fmt, ap);
    va_end(ap);
}

void logWarning(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logFormatted(LogLevel::Warning, fmt, ap);
    va_end(ap);
}

void logError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logFormatted(LogLevel::Error, fmt, ap);
    va_end(ap);
}

void logTagged(const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    // Uses logLine's default level, Debug, so tagged lines stay off stderr under the default
    // threshold.
    logLine(std::string(tag) + ": " + s);
}

LogSink setLogSink(LogSink s) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

LogCapture::LogCapture() {
    // The lambda holds this, which is why the class cannot be copied. Its own mutex guards lines_
    // against a reader on another thread.
    previous_ = setLogSink([this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

// setLogSink waits for a sink call in progress, so no line reaches this object once it returns.
// Nested captures must end in reverse order, or a sink of a dead capture would be put back.
LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace core
