/*
 * Looks after one child server program for a test. The constructor makes a private temp folder
 * with mkdtemp and picks a free port. Start forks and execs the program, then polls the port. The
 * destructor sends SIGTERM, reaps the child and removes the folder. pid_ alone records a live
 * child, and Start resets it to -1 when the port never accepts.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "loopback_server.h"

namespace zelvor::testing_support {

namespace {

bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& name) {
    // mkdtemp fills in the XXXXXX inside the buffer it is given, so the string is kept only on
    // success; an empty folder_ makes Start refuse.
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
    }
    port_ = UnusedPort();
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool ServerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    // A program that is not executable returns false before any fork.
    if (folder_.empty() || access(program.c_str(), X_OK) != 0) {
        return false;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit keeps the forked copy of the test process from
        // running exit handlers or flushing buffers it inherited.
        _exit(127);
    }
    // Up to 200 tries 25 ms apart, about 5 s.
    for (int i = 0; i < 200 && !Accepts(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A program that never listened is killed and reaped, so nothing is left running and running()
    // turns false.
    if (!Accepts(port_)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return running();
}

}  // namespace zelvor::testing_support
