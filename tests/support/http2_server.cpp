/*
 * Runs nginx as a TLS HTTP/2 server on a loopback port and reads its access log back to count
 * connections. The constructor writes an nginx.conf that places every path inside the
 * ServerProcess folder and logs only each request's connection serial number, then starts nginx.
 * Url builds addresses for that port. Connections rereads the log until the wanted number of
 * requests is there.
 */
#include "http2_server.h"

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace zelvor::testing_support {

Http2Server::Http2Server(const std::string& certFile, const std::string& keyFile)
    : process_("zelvor-nginx") {
    const std::string& folder = process_.folder();
    const std::string config = folder + "/nginx.conf";
    {
        std::ofstream out(config);
        // One process, so that ending it ends the server; every file in the folder, as the
        // package's own places are not the test's.
        out << "daemon off;\nmaster_process off;\npid " << folder << "/nginx.pid;\n"
            << "events { worker_connections 64; }\nhttp {\n"
            << "  log_format connection '$connection';\n"
            << "  access_log " << folder << "/connections.log connection;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
            out << "  " << temp << "_temp_path " << folder << "/" << temp << ";\n";
        }
        out << "  server {\n    listen 127.0.0.1:" << process_.port() << " ssl http2;\n"
            << "    ssl_certificate " << certFile << ";\n    ssl_certificate_key " << keyFile
            << ";\n    location / { return 200 \"page\"; }\n  }\n}\n";
    }
    // -p sets the prefix and -e the early error log to the folder, so nothing is written outside
    // it even before the config is read.
    process_.Start("/usr/sbin/nginx", {"-p", folder, "-e", folder + "/error.log", "-c", config});
}

std::string Http2Server::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(process_.port()) + path;
}

int Http2Server::Connections(int requests) const {
    // 200 passes 25 ms apart give the 5 s the header promises; each pass reopens the log and reads
    // it from the start.
    for (int i = 0; i < 200; ++i) {
        std::ifstream log(process_.folder() + "/connections.log");
        std::set<std::string> connections;
        int noted = 0;
        for (std::string line; noted < requests && std::getline(log, line); ++noted) {
            connections.insert(line);
        }
        // Fewer lines than requests means nginx has not yet logged them all, so it waits and
        // retries.
        if (noted == requests) {
            return static_cast<int>(connections.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
}

}  // namespace zelvor::testing_support
