// Host build: no window system. The box is written to standard error and
// answered with its first button, so tools and tests never block.
#include <cstdio>
#include <cstdlib>

#include "diagnostics/platform.h"

namespace ZTPopup {

Answer SystemMessageBox(const MessageBoxRequest &request) {
  fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  switch (request.buttons) {
    case 3: return Answer::Yes;
    case 4: return Answer::Continue;
    default: return Answer::Ok;
  }
}

void ExitProcessNow(int code) {
  fflush(nullptr);
  _Exit(code);
}

}  // namespace ZTPopup
