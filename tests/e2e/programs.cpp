/*
 * Starts the server and the client as child processes for the end-to-end tests.
 * ServerProcess::Start learns from the server's log which ports it listens on; a test copies the
 * login port into a ClientHome, whose writeSettings puts it in the settings file. StartClient only
 * passes the directory on, so the settings have to be written before it is called.
 */
#include "programs.h"

#include <cstdio>
#include <filesystem>

namespace vastren::e2e {

namespace {

// "login 127.0.0.1:PORT  BOS 127.0.0.1:PORT", the server's first line.
bool ReadPorts(const std::string& log, uint16_t& login, uint16_t& bos) {
    unsigned loginPort = 0;
    unsigned bosPort = 0;
    if (std::sscanf(log.c_str(), "login %*[^:]:%u BOS %*[^:]:%u", &loginPort, &bosPort) != 2) {
        return false;
    }
    login = static_cast<uint16_t>(loginPort);
    bos = static_cast<uint16_t>(bosPort);
    return true;
}

}  // namespace

std::string ArtifactsDir(const std::string& name) {
    const std::string dir = std::string(VASTREN_E2E_ARTIFACTS) + "/" + name;
    // What an earlier run left there would mix with this run's pictures.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

std::unique_ptr<ServerProcess> ServerProcess::Start(const std::string& accountsPath,
                                                    const std::string& logPath, uint16_t loginPort,
                                                    uint16_t bosPort, const std::string& profile) {
    std::error_code ignored;
    // A restart may use the same log path, and a ports line left by the previous server could end
    // the wait below too early.
    std::filesystem::remove(logPath, ignored);
    auto process = std::make_unique<Process>(ProcessOptions{
        {VASTREN_E2E_SERVER, "--accounts", accountsPath, "--login-port", std::to_string(loginPort),
         "--bos-port", std::to_string(bosPort), "--profile", profile},
        {},
        logPath,
        -1});
    uint16_t login = 0;
    uint16_t bos = 0;
    // An exit of the process ends the wait too, so a failed start does not use up the ten seconds.
    // That is why a true result alone does not prove that ports were read.
    const bool up = WaitUntil(
        [&] { return ReadPorts(ReadFile(logPath), login, bos) || !process->running(); }, 10000ms);
    if (!up || !process->running() || login == 0) {
        return nullptr;
    }
    return std::make_unique<ServerProcess>(std::move(process), login, bos);
}

ServerProcess::ServerProcess(std::unique_ptr<Process> process, uint16_t loginPort, uint16_t bosPort)
    : process_(std::move(process)), loginPort_(loginPort), bosPort_(bosPort) {}

bool ClientHome::writeSettings() const {
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    return WriteFile(directory + "/Vastren.config",
                     "UIN=" + uin + "\r\nPASSWORD=" + password +
                         "\r\nLOGINHOST=127.0.0.1\r\nLOGINPORT=" + std::to_string(loginPort) +
                         "\r\nSOUND=False\r\nVIBRO=False\r\n" + extraSettings);
}

std::unique_ptr<Process> StartClient(const ClientHome& home, const Environment& display,
                                     const std::string& logPath) {
    Environment environment = display;
    environment.emplace_back("XDG_CONFIG_HOME", home.configHome());
    environment.emplace_back("VASTREN_CODEPAGE", "1252");
    return std::make_unique<Process>(ProcessOptions{
        {VASTREN_E2E_CLIENT, "--home", home.directory, "--scale", "2"}, environment, logPath, -1});
}

}  // namespace vastren::e2e
