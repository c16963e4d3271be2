// The user's and the shared application-data folders and recursive folder creation: the parts
// of the file system whose place the operating system decides.
#pragma once

#include <string>

// The per-user data folder (with allUsers, the first system-wide data folder), '/' separated,
// followed by '/' and subFolder when subFolder is not empty. Empty when the platform names no
// such folder. The folder is not created; the shared one is normally not writable by users.
std::string appDataFolder(const std::string& subFolder, bool allUsers);
std::string sharedDataFolder(const std::string& subFolder);

// The running executable's absolute path from the kernel, whatever argv[0] says (a bare name
// found through PATH, a relative path); empty when the system cannot tell.
std::string executablePath();

// Creates path with all missing parents; true when path is a folder afterwards. The bytes of
// path go to the file system as they are (UTF-8 names, no codec in between).
bool createFolderPath(const std::string& path);
