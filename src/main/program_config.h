// Reading prog.xml and developer.xml: the program's identity, its variant for
// this platform, logging and console settings, the feature lists and the
// resource packages.
#pragma once
#include <string>
#include <vector>

struct DMArray;

namespace ZTCore {

// Reads everything into Config() and the diagnostics settings. False when
// prog.xml is missing or unreadable (after its popup); a missing variant ends
// the process with -1 through the start-up's exit request.
bool ReadProgramConfiguration();

// The current variant's parameter, else APPLICATION's; null when neither has it.
const char *VariantParameter(const char *name);

// A boolean setting: on when its first character is "1" or "t".
bool IsOn(const char *value);
int VerboseLevelFromText(const char *value);

// Package lists: comma-separated names or conditional entries "@cond:name".
// Returns the names used, in order, for the reference size given.
std::vector<std::string> PackageNames(const std::string &list, int reference_width, int reference_height);
bool PackageConditionHolds(const std::string &condition, int reference_width, int reference_height);
void AddPackages(const std::string &list, bool flag);
void AddConfiguredPackages();  // every list, in order, then the graphics package
std::string ChooseGraphicsPackage(const std::string &gfx_packages, int base_height, int reference_height);

// Developer mode: duplicate node ids and parameter names of an array.
void ValidateDatabase(const DMArray *array);
void ValidateProgramDatabase();

// The desktop resolution list that "*" stands for.
extern const char kDesktopResolutions[];
// The screen size class of this platform: a desktop is "LARGE"; variants
// named "WINDOWS/LARGE" are chosen before "WINDOWS".
extern const char kScreenSizeClass[];

}  // namespace ZTCore
