/*
 * Keeps one process-wide record of whether logging is on and which file it goes to, and appends
 * lines to that file. InitDebugLog fills the record from the settings; WriteDebugLog asks it for
 * the path, then opens, extends and closes the file for a single line. Two locks do separate work:
 * the state's mutex covers the record, DebugLogLock covers the file.
 */
#include "config/debug_log.h"

#include <mutex>

#include "config/config.h"
#include "config/hidden_texts.h"
#include "config/program_directory.h"
#include "foundation/text.h"
#include "platform/file.h"

namespace vastren {
namespace {

struct DebugLogState {
    std::mutex mutex;
    bool enabled = false;
    std::string path;
};

// Built on first use, so a call made during static initialization still finds it ready.
DebugLogState& State() {
    static DebugLogState state;
    return state;
}

void SetState(bool enabled, std::string path) {
    DebugLogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.enabled = enabled;
    state.path = std::move(path);
}

}  // namespace

void InitDebugLog() {
    const t_ptr<Config> config = make_t<Config>();
    config->load();
    if (!config->debugSwitch) {
        SetState(false, {});
        return;
    }
    const std::string path = ProgramDirectory() + WideToUtf8(DebugLogFileName());
    if (CreateDirectory(ProgramDirectory() + "Debug") == DirResult::Failed) {
        SetState(false, {});
        return;
    }
    // An existing log is emptied.
    const File file =
        File::open(path, FileAccess::ReadWrite, FileShare::Read, FileCreate::CreateAlways);
    if (!file.isOpen()) {
        SetState(false, {});
        return;
    }
    // Builds the function-local lock before the log is announced as enabled.
    DebugLogLock();
    SetState(true, path);
}

bool DebugLogEnabled() {
    DebugLogState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.enabled;
}

std::string DebugLogPath() {
    DebugLogState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.enabled ? state.path : std::string();
}

CriticalSection& DebugLogLock() {
    static CriticalSection lock;
    return lock;
}

void WriteDebugLog(std::string_view line) {
    // The path is copied under the state's mutex, which is free again before the file lock is
    // taken, so the two are not held together here.
    const std::string path = DebugLogPath();
    if (path.empty()) {
        return;
    }
    std::string text(line);
    text += '\n';
    const CriticalSectionLock lock(&DebugLogLock());
    File file = File::open(path, FileAccess::Write, FileShare::Read, FileCreate::OpenAlways);
    if (file.isOpen() && file.seekToEnd()) {
        file.write(text.data(), static_cast<int64_t>(text.size()));
    }
}

}  // namespace vastren
