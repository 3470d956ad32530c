/*
 * Moves a plug-in's folders to the front of the IDE's registry search lists and of this process's
 * PATH. UpdateLibraryPaths derives the folder from the loaded module's own path and hands it to
 * UpdateLibraryPathsFor, which handles the registry first and PATH second. Each list is read as
 * text, split, reordered and joined again, with separate helpers because the two kinds differ in
 * separator and comparison. Folders go in at the front one at a time, so the last one handed over
 * ends up first.
 */
#include <orvo/design/plugin/library_paths.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include <orvo/platform/registry/registry.h>

namespace orvo::design {

void SplitPathList(std::string_view text, TStringList& list) {
  list.Clear();
  ExtractStrings(";", " ", text, list);
}

std::string JoinPathList(const TStringList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i) out += ';';
    out += list.Strings(i);
  }
  return out;
}

// Given "/x;/Lib" and the folder "/lib", the list becomes "/lib;/x" and the result is false: the
// new spelling replaces the old one. Later duplicates stay, since the search stops at the first
// match.
bool AddPathFirst(std::string& list, const std::string& folder) {
  bool absent = true;
  try {
    TStringList items;
    SplitPathList(list, items);
    for (int i = 0; i < items.Count(); ++i) {
      if (SameTextAscii(items.Strings(i), folder)) {
        items.Delete(i);
        absent = false;
        break;
      }
    }
    items.Insert(0, folder);
    // Assigned last, so an exception in the steps above leaves the caller's text untouched.
    list = JoinPathList(items);
  } catch (...) {
  }
  return absent;
}

bool AddSearchPathFirst(std::string& path, const std::string& folder) {
  std::vector<std::string> items;
  // Without this test an empty PATH would yield one empty entry and the result would end in a
  // stray ":".
  if (!path.empty()) {
    size_t start = 0;
    for (;;) {
      size_t colon = path.find(':', start);
      // For the last piece `colon` is npos, and substr cuts the oversized length at the end of the
      // text.
      items.push_back(path.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  bool absent = true;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == folder) {
      items.erase(items.begin() + static_cast<long>(i));
      absent = false;
      break;
    }
  }
  items.insert(items.begin(), folder);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ":" : "") + items[i];
  path = out;
  return absent;
}

std::string GetEnvVar(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

int SetEnvVar(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

std::string ModuleFileName() {
  Dl_info info{};
  // The address of a function in this module makes dladdr name the module itself, even when
  // another program has loaded it.
  if (!dladdr(reinterpret_cast<const void*>(&ModuleFileName), &info) || !info.dli_fname) return {};
  char real[PATH_MAX];
  return realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
}

std::string ModuleFolder(bool withSlash) {
  std::string file = ModuleFileName();
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return withSlash ? "./" : ".";
  return file.substr(0, withSlash ? slash + 1 : slash);
}

namespace {

bool HoldsAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// Reorders one "Search Path" of an existing key and writes it back; true when a folder was new.
bool UpdateList(TRegistry& reg, const char* key, std::initializer_list<std::string> folders) {
  if (!reg.OpenKey(key, false)) return false;
  std::string list = reg.ReadString(kSearchPathValue);
  bool added = false;
  // The call stands left of || so that it runs for every folder; the other way round, one new
  // folder would stop the rest from being moved.
  for (const std::string& f : folders) added = AddPathFirst(list, f) || added;
  reg.WriteString(kSearchPathValue, list);  // a refused write leaves nothing counted as new
  reg.CloseKey();
  return added;
}

}  // namespace

bool UpdateLibraryPathsFor(const std::string& folder, std::string* failure) {
  bool added = false;
  try {
    const std::string& d = folder;
    std::string s = (std::filesystem::path(d + "/../Sources")).lexically_normal().string();
    // The joined list has no quoting, so a ";" inside a folder would be read back as two entries.
    if (HoldsAny(d, ";\r\n") || HoldsAny(s, ";\r\n")) {
      if (failure) *failure = "The library folder " + d + " holds a \";\" or a line break: the IDE's search paths were left alone";
    } else {
      TRegistry reg;
      added = UpdateList(reg, kLibraryKey, {d, s}) || added;
      // Inserted in this order, the list ends up starting with s, then d, then d/win32.
      added = UpdateList(reg, kLibraryWin32Key, {d + "/win32", d, s}) || added;
      added = UpdateList(reg, kLibraryWin64Key, {d + "/win64", d, s}) || added;
      if (added && reg.OpenKey(kGlobalsKey, true)) {
        reg.WriteString(kForceUpdateValue, "1");
        reg.CloseKey();
      }
    }
    std::string p = d + "/";
    if (HoldsAny(p, ":")) {
      if (failure && failure->empty()) *failure = "The library folder " + d + " holds a \":\": PATH was left alone";
    } else {
      std::string path = GetEnvVar("PATH");
      // Added in reverse, so PATH starts with D/, then D/win32/, then D/win64/.
      AddSearchPathFirst(path, p + "win64/");
      AddSearchPathFirst(path, p + "win32/");
      AddSearchPathFirst(path, p);
      SetEnvVar("PATH", path);
    }
  } catch (const std::exception& e) {
    if (failure) *failure = std::string("The IDE's library search paths could not be updated: ") + e.what();
  } catch (...) {
    if (failure) *failure = "The IDE's library search paths could not be updated";
  }
  return added;
}

bool UpdateLibraryPaths(std::string* failure) { return UpdateLibraryPathsFor(ModuleFolder(false), failure); }

}  // namespace orvo::design
