// The IDE's library search paths and the process PATH, kept pointing at the plug-in's folders.
//
// The IDE keeps three ";"-separated folder lists ("Search Path" of its Library keys) in the
// current user's registry. UpdateLibraryPaths puts the plug-in's folder D, D/win32 or D/win64
// and the "Sources" folder beside D first in them (entries compared whole and without regard to
// case), asks the IDE to reload its options when a folder was newly written there, and puts D/,
// D/win32/ and D/win64/ first in PATH, which is split at ":" and compared with regard to case.
#pragma once

#include <string>
#include <string_view>

#include <orvo/platform/rtl/stringlist.h>

namespace orvo::design {

inline constexpr char kLibraryKey[] = "Software\\Embarcadero\\BDS\\22.0\\Library";
inline constexpr char kLibraryWin32Key[] = "Software\\Embarcadero\\BDS\\22.0\\Library\\win32";
inline constexpr char kLibraryWin64Key[] = "Software\\Embarcadero\\BDS\\22.0\\Library\\win64";
inline constexpr char kGlobalsKey[] = "Software\\Embarcadero\\BDS\\22.0\\Globals";
inline constexpr char kSearchPathValue[] = "Search Path";
inline constexpr char kForceUpdateValue[] = "ForceEnvOptionsUpdate";

// Clears `list` and fills it with the pieces of `text` split at ";", blanks at the start of each
// piece skipped, empty pieces dropped.
void SplitPathList(std::string_view text, TStringList& list);
// The items joined with ";"; an empty list gives the empty text.
std::string JoinPathList(const TStringList& list);
// Puts `folder` first in the ";"-list (its first equal entry, letter case ignored, moved there)
// and returns whether it was absent. On a failure the list keeps its text.
bool AddPathFirst(std::string& list, const std::string& folder);
// The same for a PATH value: split at ":" only, every other entry kept as it is, empty ones too,
// entries compared with regard to case.
bool AddSearchPathFirst(std::string& path, const std::string& folder);

// The process environment: "" for a missing or empty variable; 0 or the system's error code.
std::string GetEnvVar(const std::string& name);
int SetEnvVar(const std::string& name, const std::string& value);

// The real path of the module that holds this code, and its folder with or without the
// trailing "/".
std::string ModuleFileName();
std::string ModuleFolder(bool withSlash);

// Updates the lists for the plug-in folder `folder` (no trailing "/"). Returns true when a folder
// was newly written into one of the registry lists. Raises nothing: a failure stops the update
// where it happened (a registry failure skips the PATH step) and its text goes to `failure`.
bool UpdateLibraryPathsFor(const std::string& folder, std::string* failure = nullptr);
// The same for the folder of this module.
bool UpdateLibraryPaths(std::string* failure = nullptr);

}  // namespace orvo::design
