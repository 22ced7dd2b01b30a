#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelvor::testing_support {

// A server program of the system's run for one test: its files in a folder of its own and a
// free port of 127.0.0.1 to listen on, both there from construction so that the program's
// configuration can name them before Start.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& name);  // the start of the folder's name
    ~ServerProcess();                                 // ends the program, removes the folder
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& folder() const { return folder_; }  // "" when it could not be made
    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    // Runs program (an absolute path) and waits until it accepts connections on the port; false,
    // with nothing left running, when it is not installed or does not come up within 5 s.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);

  private:
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace zelvor::testing_support
