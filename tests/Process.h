#pragma once
// A child process for the tests that run the game or servers as processes: its standard output
// and error arrive on one pipe, read without waiting. It is killed when the test process ends,
// however that ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace Harness {

class Process {
  public:
    Process(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Headless, whatever the test runner's environment says.
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "SDL_FRAMEBUFFER_ACCELERATION=0"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("SDL_", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = id_ = fork();
        if (pid_ == 0) {
            // The child dies with the test, also with one killed outright: nothing it started
            // may outlive it. (Asked before the check, so that a parent gone in between is
            // seen.) Only calls safe between fork and exec from here.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Process() {
        Kill();
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }
    /// The process's id, also once it has ended (-1 when it could not start).
    pid_t pid() const { return id_; }
    // Takes what the pipe holds.
    void Read() {
        char buffer[4096];
        ssize_t n;
        while (fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, size_t(n));
    }
    bool Saw(const std::string& text) {
        Read();
        return output_.find(text) != std::string::npos;
    }
    const std::string& output() {
        Read();
        return output_;
    }
    // The exit code once the process has ended, -1 while it runs, -2 after a signal.
    int Exit() {
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
                pid_ = -1;
            }
        }
        return exit_;
    }
    /// Sends `signal`, and waits for nothing.
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        exit_ = -2;
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;  ///< -1 once reaped
    pid_t id_ = -1;
    int fd_ = -1;
    int exit_ = -1;
    std::string output_;
};

}  // namespace Harness
