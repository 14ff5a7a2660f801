// The host system, for the start-up log line: Linux reports its kernel, truthfully, where
// the engine was written to read the Windows version.
#pragma once

namespace compat {

struct HostVersion {
    char systemName[65] = {};  // "Linux"
    char release[65] = {};     // kernel release, e.g. "6.1.0-18-amd64"
    char machine[65] = {};     // "x86_64"
};

bool getHostVersion(HostVersion* version);

}  // namespace compat
