// orvo_ide_host: stands in for the IDE. It loads a plug-in package as the IDE does, runs its
// Register, prints what the plug-in made of the IDE (splash and about-box entries, messages,
// packages, the palette with pictures, editors and the uses list of a form holding each
// component), then unloads it and prints the order in which packages were finalised and
// unloaded.
//
//   orvo_ide_host [--no-splash] [--no-about-box] [--registry DIR] [--read-only-registry]
//                 [--base-unit NAME]... [--withhold-resource NAME]... PLUGIN
//   orvo_ide_host --help | --version
//
// Exit code 0, or 2 when a step of the host itself fails (bad arguments, a plug-in that cannot
// be loaded or has no Register).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <orvo/platform/ide/packages.h>
#include <orvo/platform/ide/palette.h>
#include <orvo/platform/ide/services.h>
#include <orvo/platform/registry/registry.h>

#ifndef ORVO_VERSION_TEXT
// Fallback for builds that do not define the version themselves; only --version prints it.
#define ORVO_VERSION_TEXT "4.68"
#endif

namespace orvo::ide {
namespace {

constexpr char kUsage[] =
    "usage: orvo_ide_host [--no-splash] [--no-about-box] [--registry DIR] [--read-only-registry] "
    "[--base-unit NAME]... [--withhold-resource NAME]... PLUGIN\n";

// The C++ mangled name of Orvodsgnproxy::Register(), taking no arguments. Run looks it up as text,
// so renaming the namespace or adding a parameter in the plug-in makes the lookup fail and the
// host exit with 2.
constexpr char kPluginRegister[] = "_ZN13Orvodsgnproxy8RegisterEv";
constexpr char kIdeKey[] = "Software\\Embarcadero\\BDS\\22.0";
// The search paths of a freshly installed IDE, before any library adds its folders.
constexpr char kOwnLibraryPath[] = "$(IDELIB)\\$(Platform)\\release;$(IDE)\\Imports";

// Keeps each message on one output line: a CR LF inside the text is printed as the four characters
// \r\n.
std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// "/opt/p/a.so" gives "a.so"; a path without a slash is returned whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* TypeName(TMsgDlgType t) {
  switch (t) {
    case TMsgDlgType::mtWarning: return "warning";
    case TMsgDlgType::mtError: return "error";
    case TMsgDlgType::mtInformation: return "information";
    case TMsgDlgType::mtConfirmation: return "confirmation";
    case TMsgDlgType::mtCustom: return "custom";
  }
  return "?";
}

// Names follow the order of the table, whatever the bit values: mbNo | mbYes gives "[Yes,No]" and
// an empty set gives "[]". A bit that is not in the table is left out.
std::string Buttons(TMsgDlgButtons b) {
  static const std::pair<TMsgDlgBtn, const char*> names[] = {{mbYes, "Yes"},     {mbNo, "No"},       {mbOK, "OK"},
                                                            {mbCancel, "Cancel"}, {mbAbort, "Abort"}, {mbRetry, "Retry"},
                                                            {mbIgnore, "Ignore"}};
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
  std::string out = "[";
  for (auto [bit, name] : names) {
    if (!(b & bit)) continue;
    // The opening bracket alone has size 1, so a longer text means that a name is already there
    // and a comma is needed.
    if (out.size() > 1) out += ',';
    out += name;
  }
  out += ']';
  return out;
}

// Prints the messages from index `from` onwards. Run calls it with 0 after Register and with the
// earlier count after unloading, so the second call shows only what unloading added.
void PrintMessages(size_t from) {
  std::vector<HostMessage> all = Messages();
  for (size_t i = from; i < all.size(); ++i) {
    const HostMessage& m = all[i];
    if (m.kind == HostMessage::kDialog)
      std::printf("message: %s %s help %d: %s\n", TypeName(m.type), Buttons(m.buttons).c_str(), m.helpContext,
                  Escaped(m.text).c_str());
    else if (m.kind == HostMessage::kShowMessage)
      std::printf("message: %s\n", Escaped(m.text).c_str());
    else
      std::printf("log: %s\n", Escaped(m.text).c_str());
  }
}

// For example "24x24 32 bpp 2304 bytes"; the byte count is the size of the stored data, not
// computed from the dimensions.
std::string Picture(const std::optional<TBitmapImage>& img) {
  if (!img) return "none";
  return std::to_string(img->width) + "x" + std::to_string(img->height) + " " + std::to_string(img->bitsPerPixel) +
         " bpp " + std::to_string(img->bytes.size()) + " bytes";
}

// Puts the packages with one kind of event on a single line, in the order the events were
// recorded. Without a match, only the label and its colon are printed.
void PrintEvents(PackageEvent::Kind kind, const char* label, size_t from) {
  std::string line;
  std::vector<PackageEvent> events = PackageEvents();
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].kind == kind) {
      line += ' ';
      line += BaseName(events[i].path);
    }
  std::printf("%s:%s\n", label, line.c_str());
}

// Gives the store the three Library keys an installed IDE has, where they are missing.
void EnsureLibraryKeys() {
  for (const char* sub : {"\\Library", "\\Library\\win32", "\\Library\\win64"}) {
    std::string key = std::string(kIdeKey) + sub;
    TRegistry r;
    // An existing key is left as it is, so a store prepared by the caller through --registry keeps
    // its own search paths.
    if (r.KeyExists(key)) continue;
    // The exception ends the loop; Run reports it as a key store failure and returns 2 before any
    // plug-in is loaded.
    if (!r.OpenKey(key, true)) throw ERegistryException("Cannot create the key " + key);
    r.WriteString("Search Path", kOwnLibraryPath);
  }
}

void PrintPalette() {
  for (const PalettePage& page : Palette()) {
    std::printf("page %s\n", page.name.c_str());
    for (const PaletteEntry& e : page.entries)
      std::printf("  %s picture %s %s\n", e.className.c_str(), e.pictureName.empty() ? "-" : e.pictureName.c_str(),
                  Picture(e.picture).c_str());
  }
  for (const EditorBinding& b : EditorBindings())
    std::printf("editor %s: %s\n", b.componentClass.c_str(), b.editorClass.c_str());
  for (const PalettePage& page : Palette()) {
    for (const PaletteEntry& e : page.entries) {
      // A new designer for each entry keeps the uses lists apart: each line shows the units that
      // one component brings in, not those of the components before it.
      TDesigner designer;
      designer.PutComponent(*e.cls);
      std::string uses;
      for (const std::string& u : designer.UsesList()) uses += (uses.empty() ? "" : ", ") + u;
      std::printf("uses %s: %s\n", e.className.c_str(), uses.c_str());
    }
  }
}

void PrintPackages(HMODULE plugin) {
  for (HMODULE h : LoadedPackages()) {
    const PackageInfo* info = GetPackageInfo(h);
    std::string required;
    // The array of required packages ends with a null pointer. Both the package info and the array
    // may be absent, which leaves the list empty.
    if (info && info->requiredPackages)
      for (const char* const* r = info->requiredPackages; *r; ++r) required += (required.empty() ? "" : ", ") + std::string(*r);
    std::printf("package %s%s: %s |%s%s | requires %s\n", BaseName(PackagePath(h)).c_str(), h == plugin ? " (plug-in)" : "",
                info ? info->description : "(no description)", info && info->designOnly ? " design-only" : "",
                info && info->neverBuild ? " never-build" : "", required.c_str());
  }
}

// Every class the registry still names must lie in a mapped module.
void PrintRegistryCheck() {
  const std::vector<const ClassInfo*> all = ClassRegistry::All();
  int unmapped = 0;
  for (const ClassInfo* c : all) {
    Dl_info info{};
    // Only the address is looked up and the class is never read, so a pointer into an unloaded
    // module is counted without being dereferenced. dladdr returns 0 when no loaded module
    // contains the address.
    if (!dladdr(c, &info)) ++unmapped;
  }
  std::printf("registry: %zu classes, %d unmapped\n", all.size(), unmapped);
}

// Works in a fixed order: arguments, host reset, key store, load and initialise, Register, first
// report, finalise and unload, second report. Results go to stdout and failures of the host to
// stderr, so the report can be compared on its own.
int Run(int argc, char** argv) {
  HostOptions options;
  std::string plugin;
  bool readOnly = false;
  std::vector<std::string> withheld;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("Loads the IDE plug-in PLUGIN as the IDE does, runs its Register, prints what it made of the IDE,\n"
                 "then unloads it. Exit code 0, or 2 when a step of the host itself fails.\n",
                 stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("orvo_ide_host %s\n", ORVO_VERSION_TEXT);
      return 0;
    }
    // An option that needs a value matches only if another argument follows. A trailing
    // "--registry" therefore falls through to the usage text and exit code 2, as does a second
    // plug-in name. The store folder is set during parsing, before EnsureLibraryKeys uses the
    // store.
    if (a == "--no-splash") options.splashService = false;
    else if (a == "--no-about-box") options.aboutBoxService = false;
    else if (a == "--read-only-registry") readOnly = true;
    else if (a == "--registry" && i + 1 < argc) reg::SetStoreFolder(argv[++i]);
    else if (a == "--base-unit" && i + 1 < argc) options.baseRequiredUnits.push_back(argv[++i]);
    else if (a == "--withhold-resource" && i + 1 < argc) withheld.push_back(argv[++i]);
    else if (plugin.empty() && !a.starts_with("--")) plugin = a;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (plugin.empty()) {
    std::fprintf(stderr, "orvo_ide_host: no plug-in given\n");
    return 2;
  }
  char real[PATH_MAX];
  // A missing file is reported here, before the host state is reset or the key store is touched.
  if (!realpath(plugin.c_str(), real)) {
    std::fprintf(stderr, "orvo_ide_host: %s: %s\n", plugin.c_str(), std::strerror(errno));
    return 2;
  }
  ResetHost(options);
  for (const std::string& w : withheld) WithholdResource(w);
  try {
    EnsureLibraryKeys();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo_ide_host: the key store: %s\n", e.what());
    return 2;
  }
  // Must come after EnsureLibraryKeys, which may have to create keys; from here on the setting
  // applies to the plug-in's own writes.
  reg::SetReadOnly(readOnly);

  // Declared outside the try block so that the handler can tell the cases apart: it is still null
  // if LoadPackage threw, and must be unloaded if only InitializePackage failed.
  HMODULE h = nullptr;
  try {
    h = LoadPackage(real);
    InitializePackage(h);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo_ide_host: %s\n", e.what());
    if (h) UnloadPackage(h);
    return 2;
  }
  auto reg = reinterpret_cast<void (*)()>(GetProcAddress(h, kPluginRegister));
  if (!reg) {
    std::fprintf(stderr, "orvo_ide_host: %s has no %s\n", real, kPluginRegister);
    // Initialisation has succeeded by now, so the package is finalised before it is unloaded,
    // unlike in the handler above.
    FinalizePackage(h);
    UnloadPackage(h);
    return 2;
  }
  int status = 0;
  try {
    // The scope object lives just for the call to Register and is destroyed before the handler
    // runs, even when Register throws.
    RegisteringModule scope(h);
    reg();
  } catch (const std::exception& e) {
    // An exception from Register counts as a result of the plug-in, not as a failure of the host:
    // it goes to stdout, the status stays 0 and the reports and unloading still follow.
    std::printf("host: Register raised: %s\n", e.what());
  }

  for (const SplashEntry& s : SplashEntries())
    std::printf("splash: %s | bitmap %s\n", s.caption.c_str(), Picture(s.bitmap).c_str());
  for (const AboutBoxEntry& a : AboutBoxEntries())
    std::printf("about %d: %s | %s | %s\n", a.index, a.title.c_str(), a.description.c_str(),
                a.hasPicture ? "picture" : "no picture");
  PrintMessages(0);
  // Taken while the plug-in is still loaded, as the starting point for the messages of the unload
  // step; eventsBefore below does the same for package events.
  size_t messagesBefore = Messages().size();
  PrintEvents(PackageEvent::kLoaded, "loaded", 0);
  PrintEvents(PackageEvent::kInitialized, "started", 0);
  PrintPackages(h);
  PrintPalette();
  size_t eventsBefore = PackageEvents().size();

  try {
    FinalizePackage(h);
    UnloadPackage(h);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo_ide_host: unloading the plug-in: %s\n", e.what());
    // There is no early return: the remaining reports are still printed, and the failure shows in
    // the exit code.
    status = 2;
  }
  PrintMessages(messagesBefore);
  for (const AboutBoxEntry& a : AboutBoxEntries())
    if (a.removed) std::printf("about removed: %d\n", a.index);
  // Starting at eventsBefore limits both lines to the events of this unload, and their order shows
  // how the packages were taken down.
  PrintEvents(PackageEvent::kFinalized, "finalised", eventsBefore);
  PrintEvents(PackageEvent::kUnloaded, "unloaded", eventsBefore);
  std::printf("palette after unload: %zu pages\n", Palette().size());
  PrintRegistryCheck();
  return status;
}

}  // namespace
}  // namespace orvo::ide

int main(int argc, char** argv) { return orvo::ide::Run(argc, argv); }
