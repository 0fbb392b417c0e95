// runstat: runs a command once, with standard input and output taken from and
// sent to files, and prints "<wall seconds> <peak resident KiB> <exit status>
// <CPU seconds>" (user and system, all threads) on one line of standard
// output. The benchmark script builds its medians from these lines.
//
//   runstat [-i INPUT] [-o OUTPUT] -- COMMAND [ARGUMENT ...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool Redirect(const char* path, int fd, int flags) {
    const int opened = open(path, flags, 0644);
    if (opened < 0) {
        std::perror(path);
        return false;
    }
    const bool ok = dup2(opened, fd) >= 0;
    close(opened);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* input = "/dev/null";
    const char* output = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (i + 1 < argc && std::strcmp(argv[i], "-i") == 0) {
            input = argv[++i];
        } else if (i + 1 < argc && std::strcmp(argv[i], "-o") == 0) {
            output = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: runstat [-i INPUT] [-o OUTPUT] -- COMMAND [ARGUMENT ...]\n");
            return 2;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "runstat: no command given\n");
        return 2;
    }
    std::vector<char*> command(argv + i, argv + argc);
    command.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("runstat: fork");
        return 1;
    }
    if (pid == 0) {
        if (!Redirect(input, STDIN_FILENO, O_RDONLY) ||
            !Redirect(output, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC)) {
            _exit(127);
        }
        execvp(command[0], command.data());
        std::perror(command[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("runstat: wait4");
        return 1;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %ld %d %.4f\n", wall.count(), usage.ru_maxrss, exitStatus, cpu);
    return 0;
}
