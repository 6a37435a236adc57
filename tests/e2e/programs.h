// The two programs the end-to-end tests run: the test server with an accounts file,
// and the client with a program directory of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "process.h"

namespace vastren::e2e {

// Where screenshots and logs of a run are kept: build/e2e-artifacts/NAME/, emptied.
// Each test takes a name of its own, as tests run side by side.
std::string ArtifactsDir(const std::string& name);

class ServerProcess {
public:
    // Port 0: ephemeral. Null when it did not come up; its log says why. profile names
    // the server's behaviour profile ("default", "revival").
    static std::unique_ptr<ServerProcess> Start(const std::string& accountsPath,
                                                const std::string& logPath, uint16_t loginPort = 0,
                                                uint16_t bosPort = 0,
                                                const std::string& profile = "default");
    ServerProcess(std::unique_ptr<Process> process, uint16_t loginPort, uint16_t bosPort);

    uint16_t loginPort() const { return loginPort_; }
    uint16_t bosPort() const { return bosPort_; }
    Process& process() { return *process_; }

private:
    std::unique_ptr<Process> process_;
    uint16_t loginPort_;
    uint16_t bosPort_;
};

// A program directory whose settings point at the local server.
struct ClientHome {
    std::string directory;
    std::string uin;
    std::string password;
    uint16_t loginPort = 0;
    std::string extraSettings;  // further KEY=VALUE lines, each ended by CR LF
    bool writeSettings() const;
    // The per-user key folder stays inside the test's own directory.
    std::string configHome() const { return directory + "/.config"; }
};

std::unique_ptr<Process> StartClient(const ClientHome& home, const Environment& display,
                                     const std::string& logPath);

}  // namespace vastren::e2e
