// The data manager reads and saves through the virtual file system, loads
// search path manifests for it, and asks its retry question through the
// platform call "ShowPopup".
#pragma once

namespace ZTCore {

void ConnectDataToFileSystem();
void DisconnectDataFromFileSystem();  // back to plain native files (tests)

}  // namespace ZTCore
