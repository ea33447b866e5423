/*
 * Runs helper programs without a shell, either to completion with piped input and output or
 * detached from this process. runProcess spawns the child, moves data both ways in one poll loop,
 * then reaps it, with a single deadline covering the loop and the wait. startDetached forks twice
 * and waits only for the short-lived middle process. Both first ask programOnPath, so a missing
 * program is refused before any process is made.
 */
#include "platform/services/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace services {

namespace {

// The pointers borrow the strings of argv, which must outlive the result and stay unmodified. The
// closing null is how exec finds the end of the list.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

// Names with a slash are refused and empty PATH entries are skipped, so the current directory is
// not searched through them. The regular-file test keeps out directories, which can carry the
// execute bit too.
bool programOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
        }
        start = end + 1;
    }
    return false;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::span<const uint8_t> input, size_t outCap,
                         double timeLimit) {
    ProcessResult result;
    if (argv.empty() || !programOnPath(argv[0])) return result;
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps our pipe ends out of the child. Otherwise it would hold the write end of
    // its own input and never see that input end. The copies dup2 makes on 0 and 1 do not carry
    // the flag.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    // Without a cap there is nothing to read: a program that leaves a child in the background
    // (xclip serving the selection) must not hold our end of the pipe open.
    if (outCap > 0) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = cArgs(argv);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    // With our copy of the write end still open, reading the output would never reach its end.
    close(outPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return result;
    }
    // A program that stops reading must not block us: the input goes out as poll allows.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    // Writing to a program that closed its input then fails with an error instead of ending this
    // process. The setting is process-wide and outlasts the call.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int inFd = inPipe[1], outFd = outPipe[0];
    if (outCap == 0) {
        close(outFd);
        outFd = -1;
    }
    // Closing at once shows the program an empty input instead of leaving it waiting.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit);
    uint8_t buffer[65536];
    while (outFd >= 0 || inFd >= 0) {
        // Whole milliseconds, rounded toward zero: less than one left counts as expired. When poll
        // times out, no descriptor is ready and the next pass ends here.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, nfds_t(n), int(left)) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up also leads to a read, because data may still be in the pipe; only a read
            // of 0 marks the end.
            if (fds[i].fd == outFd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t got = read(outFd, buffer, sizeof buffer);
                if (got > 0) {
                    // Output past the cap is read and dropped so that the program can finish. With
                    // a cap of 10, 8 bytes held and 5 arriving, room is 2: two are kept and
                    // truncated is set.
                    const size_t room = outCap > result.out.size() ? outCap - result.out.size() : 0;
                    if (size_t(got) > room) result.truncated = true;
                    result.out.insert(result.out.end(), buffer, buffer + std::min(room, size_t(got)));
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(outFd);
                    outFd = -1;
                }
            } else if (fds[i].fd == inFd && (fds[i].revents & (POLLOUT | POLLHUP | POLLERR))) {
                ssize_t put = (fds[i].revents & POLLOUT) ? write(inFd, input.data() + written, input.size() - written) : -1;
                if (put > 0) written += size_t(put);
                if (put < 0 && errno == EAGAIN) continue;
                // Closing after the last byte is what tells the program its input is complete.
                if (put <= 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
            }
        }
    }
    if (inFd >= 0) close(inFd);
    if (outFd >= 0) close(outFd);
    int status = 0;
    if (result.timedOut) {
        // SIGKILL cannot be caught, so the blocking wait that reaps the child follows directly.
        // Output gathered so far stays in the result, with status still -1.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    // The output is closed: the program is ending (or has left a background child holding
    // nothing of ours). Wait for it within what is left of the time limit.
    while (true) {
        // Polled every 2 ms rather than waited for, since a program may close its output and keep
        // running past the deadline.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0) return result;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        usleep(2000);
    }
    // A program ended by a signal has no exit status and reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool startDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || !programOnPath(argv[0])) return false;
    // Built before the fork, so the child need not allocate memory for it.
    auto args = cArgs(argv);
    // Double fork so that the program is no child of ours and leaves no zombie.
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setsid();
        pid_t inner = fork();
        if (inner == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execvp(args[0], args.data());
            // Reached only when exec failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which would otherwise run or be flushed twice.
            _exit(127);
        }
        _exit(inner < 0 ? 1 : 0);
    }
    // The middle process exits right after the second fork, so this wait is short; its status
    // tells whether that fork succeeded.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace services
