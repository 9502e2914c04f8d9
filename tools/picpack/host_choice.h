// Which host shows picpack's preview: the window when one can be opened and --headless is not
// given, otherwise the headless host, which has no keys to wait for.
#pragma once

namespace picpack {

// Installs the host; returns whether it is a window that the user can answer with a key.
bool InstallPreviewHost(bool headless, int scale);

}  // namespace picpack
