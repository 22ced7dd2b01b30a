/*
 * Starts tinyproxy for a test. It writes a config into the ServerProcess folder that listens on
 * its loopback port, admits only local clients, logs into the folder and optionally adds
 * credentials and an outgoing address. Then it launches the proxy in the foreground with that
 * config.
 */
#include "forward_proxy.h"

#include <fstream>

namespace zelvor::testing_support {

ForwardProxy::ForwardProxy(const std::string& user, const std::string& password,
                           const std::string& outgoingAddress)
    : process_("zelvor-proxy") {
    const std::string config = process_.folder() + "/tinyproxy.conf";
    {
        std::ofstream out(config);
        out << "Port " << process_.port() << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
            << "Allow 127.0.0.1\nLogLevel Critical\nLogFile \"" << process_.folder()
            << "/log\"\nDisableViaHeader No\n";
        // An empty user leaves out BasicAuth, so the proxy asks for no credentials; an empty
        // outgoing address likewise leaves out Bind.
        if (!user.empty()) {
            out << "BasicAuth " << user << " " << password << "\n";
        }
        if (!outgoingAddress.empty()) {
            out << "Bind " << outgoingAddress << "\n";
        }
    }
    // Runs after the scope above has closed, and so flushed, the config file.
    process_.Start("/usr/bin/tinyproxy", {"-d", "-c", config});
}

}  // namespace zelvor::testing_support
