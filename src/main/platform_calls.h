// CallPlatform: string-keyed requests answered with engine-owned texts.
#pragma once

namespace ZTCore {

// The result stays valid until the next call of the same request name.
const char *CallPlatform(const char *name, const char *argument, ...);

// The language code for the locale "auto": words on the command line decide.
const char *LanguageFromCommandLine(const char *command_line);

}  // namespace ZTCore
