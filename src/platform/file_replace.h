// Replacing a file's whole content so that a save cut short (crash, full disk, power
// loss) leaves either the old file or the new one, never a truncated one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_retry.h"

namespace vastren {

// Takes the exclusive lock on the existing file first (waiting as retry says, or not at
// all), then writes the bytes to a fresh file in the same folder, syncs it and renames
// it over the old one. False, with the old file untouched, when anything fails.
bool ReplaceFileContent(const std::string& path, const void* data, int64_t size, mode_t mode,
                        const std::optional<SharingRetry>& retry = std::nullopt);

}  // namespace vastren
