#pragma once

#include <string>

// The folders the built-in defaults are made of. Each fixed folder can be
// moved for tests by an environment variable of ours, read at every call:
//   ZT_TEST_SYSTEM_DIR  the system folder          (default /etc)
//   ZT_TEST_CONFIG_DIR  the configuration folder   (default /etc/opt/wvr/velt)
//   ZT_TEST_DATA_DIR    the data folder            (default /var/opt/wvr/velt)
// An empty variable counts as unset.

// The folder that holds the system's own configuration.
std::string ztSystemFolder();
// Whether the folders of the current system layout apply (always, here).
bool ztCurrentLayout();
// The shared configuration folder of the library.
std::string ztConfigFolder();
// The shared data folder of the library (logs, journals).
std::string ztDataFolder();
// The user's own data folder: $XDG_DATA_HOME when it is an absolute path, else
// the home folder + "/.local/share"; empty when there is no home folder.
std::string ztLocalDataFolder();

// The private per-user temporary folder for cache files: $XDG_RUNTIME_DIR
// when set, else /tmp/zt-<effective uid>. Empty when that folder cannot be
// made safe (see ztPreparePrivateFolder); callers then keep no cache file.
std::string ztPrivateTempFolder();

// Creates path with mode 0700 when it is missing, then accepts it only when
// lstat shows a directory (not a link) owned by owner and writable by neither
// group nor others. The path must be absolute; trailing "/" are dropped and
// the result goes to *normalized. False, with the reason in *why, otherwise.
bool ztPreparePrivateFolder(const std::string& path, unsigned owner, std::string* normalized,
                            std::string* why = nullptr);
