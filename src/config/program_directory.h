// The process-wide program directory: the folder every file of the program is named
// relative to. Set once at start-up, before other threads exist.
#pragma once

#include <optional>
#include <string>

namespace vastren {

// The directory set last, always ending in "/"; empty (the working directory) until set.
const std::string& ProgramDirectory();
// Adds the trailing "/" when missing; an empty text stays empty.
void SetProgramDirectory(std::string dir);

// The DIR of "--home DIR" or "--home=DIR" (the last one given), if any.
std::optional<std::string> HomeOption(int argc, const char* const* argv);
// $VASTREN_HOME, else $XDG_DATA_HOME/vastren/, else ~/.local/share/vastren/; ends in "/".
std::string DefaultProgramDirectory();
// Picks the directory (--home first), creates it with mode 0700 and sets it.
// False when it could not be created; the directory is set all the same.
bool InitProgramDirectory(int argc, const char* const* argv);

// The directory with symbolic links, "." and ".." and repeated slashes resolved, ending
// in "/": one text for every spelling of one folder. The text as given when it cannot be
// resolved.
std::string RealDirectory(const std::string& dir);

// Creates dir and its missing parents, each with mode 0700. True when it exists after.
bool CreateDirectories(const std::string& dir);
// The user's home folder: $HOME, else the password database; empty when unknown.
std::string HomeDirectory();

}  // namespace vastren
