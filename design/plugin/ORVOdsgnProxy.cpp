// The IDE plug-in: at start-up it adds the library to the splash screen and the about box, keeps
// the library paths (library_paths.h) and loads and starts the three design-time packages from
// its own folder; its Register runs each package's Register; at unload it finalises and unloads
// them in reverse order.
//
// The unit state lives from the start-up to the unload and is never left to static
// initialisers: a library that glibc keeps mapped after dlclose would otherwise hand a second
// load the state of the first.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <orvo/design/plugin/library_paths.h>
#include <orvo/design/registration/registration.h>
#include <orvo/platform/ide/services.h>

// The design-time packages of this build: file name and Register export of each, ";" between
// entries and "," between the two fields. A test build may name another list.
#ifdef ORVO_PLUGIN_LIST_HEADER
#include ORVO_PLUGIN_LIST_HEADER
#else
#define ORVO_PLUGIN_PACKAGE_LIST \
  "ORVO11AD.so,_ZN12Ebayregister8RegisterEv;ORVO11AD1.so,_ZN13Ebayregister18RegisterEv;ORVO11AD2.so,_ZN13Ebayregister28RegisterEv"
#endif

namespace orvo::design {
namespace {

constexpr char kPackageList[] = ORVO_PLUGIN_PACKAGE_LIST;
constexpr char kCaptionPattern[] = "ORVO - ebay Traditional API %d.%d.%d";
constexpr char kAboutTitle[] = "ORVO eBay Traditional APIs";
constexpr char kAboutDescription[] =
    "Components for the marketplace's traditional XML web services: typed requests and answers, "
    "sessions, transports, synchronous and background calls.";
constexpr char kRestartText[] =
    "Kestrune has been installed. \r\nIn order to update the libraries paths, \r\nPlease Restart Delphi...";
constexpr char kNotFoundText[] = "GetProcAddress Not Found : ";

// The module handle of a loaded package, kept in its entry's object slot.
class TPackageModule : public TObject {
  ORVO_DECLARE_CLASS(TPackageModule)

 public:
  explicit TPackageModule(ide::HMODULE h) : handle(h) {}
  ide::HMODULE handle;
};
constinit const ClassInfo TPackageModule::kClassInfo{
    .name = "TPackageModule", .parent = &TObject::kClassInfo, .create = nullptr};

struct UnitState {
  TStringList PackageList;
  TStringList PartList;
  std::vector<std::unique_ptr<TPackageModule>> modules;  // what the object slots point to
  std::shared_ptr<ide::IAboutBoxServices> AboutBoxServices;
  int32_t AboutBoxIndex = -1;
};
UnitState* gState = nullptr;  // constant-initialised; set by the start-up, freed by the unload

ide::HMODULE HandleAt(int entry) {
  auto* m = static_cast<TPackageModule*>(gState->PackageList.Objects(entry));
  return m ? m->handle : nullptr;
}

void SetHandle(int entry, ide::HMODULE h) {
  if (!h) {
    gState->PackageList.SetObject(entry, nullptr);
    return;
  }
  gState->modules.push_back(std::make_unique<TPackageModule>(h));
  gState->PackageList.SetObject(entry, gState->modules.back().get());
}

// Splits an entry into PartList: the file name and the export name.
void SplitEntry(int entry) {
  gState->PartList.Clear();
  ExtractStrings(",", " ", gState->PackageList.Strings(entry), gState->PartList);
}
std::string Part(int index) { return index < gState->PartList.Count() ? gState->PartList.Strings(index) : ""; }

bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void ReportError(const std::string& text) { ide::MessageDlg(text, ide::TMsgDlgType::mtError, ide::mbOK, 0); }

// Loads and starts each package from the plug-in's own folder. A package that cannot be found,
// loaded or started is reported and skipped; the others still load.
void LoadPackages() {
  const std::string folder = ModuleFolder(false);
  for (int i = 0; i < gState->PackageList.Count(); ++i) {
    SplitEntry(i);
    std::string file = Part(0);
    if (!PlainFileName(file)) {
      ReportError("Package entry \"" + gState->PackageList.Strings(i) +
                  "\" refused: the file name must name a file of the plug-in's folder");
      continue;
    }
    std::string path = folder + "/" + file;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
      ReportError("Package not found: " + path);
      continue;
    }
    ide::HMODULE h = nullptr;
    try {
      h = ide::LoadPackage(path);
      SetHandle(i, h);
      ide::InitializePackage(h);
    } catch (const std::exception& e) {
      SetHandle(i, nullptr);
      if (h) {
        try {
          ide::UnloadPackage(h);
        } catch (...) {
        }
      }
      ReportError("Package " + file + " could not be loaded: " + e.what());
    }
  }
}

void StartUp() {
  if (gState) return;
  gState = new UnitState;

  ide::TBitmap bitmap;
  try {
    bitmap.LoadFromResourceName(ide::ModuleHandleOf(reinterpret_cast<const void*>(&StartUp)), "ORVOICON24");
  } catch (...) {
    // no picture: the splash entry shows none
  }
  char caption[128];
  std::snprintf(caption, sizeof caption, kCaptionPattern, 4, 68, 1423);
  if (ide::ISplashScreenServices* splash = ide::SplashScreenServices()) splash->AddPluginBitmap(caption, bitmap.Handle());

  gState->AboutBoxServices.reset();
  if (ide::Supports(ide::IDEServices(), ide::IAboutBoxServices::kIID, gState->AboutBoxServices))
    gState->AboutBoxIndex = gState->AboutBoxServices->AddPluginInfo(kAboutTitle, kAboutDescription, nullptr);

  ExtractStrings(";", " ", kPackageList, gState->PackageList);

  std::string failure;
  bool restart = UpdateLibraryPaths(&failure);
  if (!failure.empty()) ide::ShowMessage(failure);
  if (restart) {
    ide::MessageDlg(kRestartText, ide::TMsgDlgType::mtWarning, ide::mbOK, 0);
    return;
  }
  LoadPackages();
}

void Unload() {
  if (!gState) return;
  if (gState->AboutBoxIndex != -1 && gState->AboutBoxServices) gState->AboutBoxServices->RemovePluginInfo(gState->AboutBoxIndex);
  for (int i = gState->PackageList.Count() - 1; i >= 0; --i) {
    ide::HMODULE h = HandleAt(i);
    if (!h) continue;
    SplitEntry(i);
    SetHandle(i, nullptr);
    try {
      ide::FinalizePackage(h);
    } catch (const std::exception& e) {
      // Its code may still be in use: the package stays loaded.
      ide::LogMessage("Package " + Part(0) + " could not be finalised: " + e.what());
      continue;
    }
    try {
      ide::UnloadPackage(h);
    } catch (const std::exception& e) {
      ide::LogMessage("Package " + Part(0) + " could not be unloaded: " + e.what());
    }
  }
  UpdateLibraryPaths();
  delete gState;  // the lists, then the about-box service
  gState = nullptr;
}

}  // namespace
}  // namespace orvo::design

namespace Orvodsgnproxy {

ORVO_DESIGN_EXPORT void Register() {
  using namespace orvo::design;
  if (!gState) return;
  for (int i = 0; i < gState->PackageList.Count(); ++i) {
    SplitEntry(i);
    orvo::ide::HMODULE h = HandleAt(i);
    if (!h) continue;
    std::string entry = gState->PackageList.Strings(i);
    auto reg = reinterpret_cast<void (*)()>(orvo::ide::GetProcAddress(h, Part(1)));
    if (!reg) {
      orvo::ide::ShowMessage(kNotFoundText + entry);
      continue;
    }
    try {
      reg();
    } catch (const std::exception& e) {
      ReportError("Registering " + entry + " failed: " + e.what());
    }
  }
}

}  // namespace Orvodsgnproxy

namespace {
constexpr const char* kRequired[] = {"libdesignide280.so", nullptr};
}

extern "C" {
const orvo::ide::PackageInfo orvo_package_info{"Kestrune - ORVO design-time loader", true, true, kRequired};
void orvo_package_initialize() { orvo::design::StartUp(); }
void orvo_package_finalize() { orvo::design::Unload(); }
}
