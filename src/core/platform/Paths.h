#pragma once

#include <string>

namespace torvex {

// Where Torvex keeps its files. Files the classic layout put beside the
// program ("error.txt", "MyMarkets.dat", "Functions.dat", the help) live in
// the per-user data folder, because an installed program's folder is read-only.
// Both follow XDG_CONFIG_HOME / XDG_DATA_HOME, which is how a separate profile
// (the practice set-up, a test) is kept apart from the user's real one.
std::string ConfigDir();  // $XDG_CONFIG_HOME/torvex, created on first use
std::string DataDir();    // $XDG_DATA_HOME/torvex, created on first use
std::string DataFile(const std::string& name);
std::string ConfigFile(const std::string& name);

// Writes `bytes` to `path` through a temporary file and a rename, so a crash
// never leaves half a file. Mode 0600 unless told otherwise. Throws on failure.
void WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode = 0600);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes);

}  // namespace torvex
