// The plug-in in the host program: each case runs orvo_ide_host in a child process on a plug-in
// folder of its own (copies of the plug-in and of real or fixture packages) and a fresh key store,
// and reads what the host prints.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <orvo/platform/registry/registry.h>
#include "tests/design/design_tables.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Runs the host through a shell and judges the plug-in by the printed lines. PluginHost prepares
// the folder and the store path, Host makes one run, and HostRun keeps the exit status and the
// lines and finds them by text, by prefix or by palette page. The store lasts from run to run
// within a test, which matters because a start that adds the search paths asks for a restart and
// loads no packages; the following start loads them. The last test runs no host and reads the
// plug-in's ELF tables instead.
constexpr char kPlugin[] = "Kestrune_D11A_IDE64.so";
constexpr char kCaption[] = "ORVO - ebay Traditional API 4.68.1423";
// Holds real CR and LF characters and has to pass through Escaped before it is compared with a
// printed line.
constexpr char kRestart[] =
    "Kestrune has been installed. \r\nIn order to update the libraries paths, \r\nPlease Restart Delphi...";

// The host prints CR and LF as \r and \n.
std::string Escaped(const std::string& s) {
  std::string out;
  // Keeps a message on one line, which the comparison needs because Host splits the output at LF.
  for (char c : s) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// The status is what pclose returns, so 0 means a normal exit with code 0; it stays -1 when the
// shell could not be started. The lines hold standard output and standard error together.
struct HostRun {
  int status = -1;
  std::vector<std::string> lines;

  // Compares whole lines. A line that lists packages therefore also proves that no further package
  // is in it.
  bool Has(const std::string& line) const { return std::ranges::find(lines, line) != lines.end(); }
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> v;
    for (const auto& l : lines)
      if (l.starts_with(prefix)) v.push_back(l);
    return v;
  }
  std::string Joined() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  // The components of a palette page, in order.
  std::vector<std::string> Page(const std::string& name) const {
    std::vector<std::string> v;
    bool in = false;
    for (const auto& l : lines) {
      // A "page " line opens or closes the collecting, indented lines below the wanted one are
      // taken, and another kind of line ends the page. The name is the first word after the
      // indent: in "  TeBaySession picture ..." the next blank is at 14, so 14 - 2 = 12 characters
      // are taken from position 2.
      if (l.starts_with("page ")) in = l == "page " + name;
      else if (in && l.starts_with("  ")) v.push_back(l.substr(2, l.find(' ', 2) - 2));
      else in = false;
    }
    return v;
  }
};

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvo-plugin-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder's name is known only after the
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "bin";
    fs::create_directories(folder_);
    for (const char* f : {kPlugin, "ORVO11AD.so", "ORVO11AD1.so", "ORVO11AD2.so"})
      fs::copy_file(fs::path(ORVO_DESIGN_DIR) / f, folder_ / f);
  }
  void TearDown() override {
    // With an error code remove_all reports trouble without throwing, so a failed clean-up does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Puts a fixture (or nothing) in place of a package of the folder.
  void Replace(const std::string& package, const std::string& fixture) {
    // copy_file refuses an existing target, so the old package goes first. With an empty fixture
    // name the removal is the whole change.
    fs::remove(folder_ / package);
    if (!fixture.empty()) fs::copy_file(fs::path(ORVO_FIXTURE_DIR) / fixture, folder_ / package);
  }
  void Write(const std::string& package, const std::string& text) {
    fs::remove(folder_ / package);
    std::ofstream(folder_ / package) << text;
  }
  // Options go into the command as shell text, so one string can hold an option and its argument.
  // The store is always the same path under root_, which lets a second call see what the first one
  // wrote.
  HostRun Host(const std::string& options = "", const std::string& plugin = kPlugin) {
    std::string cmd = std::string(ORVO_IDE_HOST) + " --registry " + (root_ / "store").string() + " " + options +
                      " " + (folder_ / plugin).string() + " 2>&1";
    HostRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::string text;
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // Called after the output has been read to its end, so the child cannot hang on a full pipe;
    // pclose then waits for it to exit.
    r.status = ::pclose(p);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
  }
  // A first run puts the folders into the store and asks for a restart; the next run loads.
  HostRun Installed(const std::string& options = "") {
    // The result of this run is dropped; it is made for its effect on the store.
    Host();
    return Host(options);
  }
  std::string Folder() const { return folder_.string(); }

  fs::path root_, folder_;
};

// The picture's resource carries the class name in upper case. The size agrees with an 8-bit
// bitmap of 24 x 24 pixels: 40 bytes of header, 256 colours of 4 bytes and 576 pixels make 1640.
std::string Picture(const std::string& cls) { return "  " + cls + " picture " + UpperAscii(cls) + " 24x24 8 bpp 1640 bytes"; }

TEST_F(PluginHost, FirstStartAsksForARestartAndTheNextLoadsEveryPackage) {
  HostRun first = Host();
  SCOPED_TRACE(first.Joined());
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.Has(std::string("splash: ") + kCaption + " | bitmap 24x24 24 bpp 1768 bytes"));
  ASSERT_EQ(first.Starting("about 0: ").size(), 1u);
  // The start and the end of the line are checked separately, which leaves the description between
  // them free.
  EXPECT_TRUE(first.Starting("about 0: ")[0].starts_with("about 0: ORVO eBay Traditional APIs | "));
  EXPECT_TRUE(first.Starting("about 0: ")[0].ends_with(" | no picture"));
  EXPECT_EQ(first.Starting("message: "), (std::vector<std::string>{"message: warning [OK] help 0: " + Escaped(kRestart)}));
  // The plug-in stands alone here: the packages must not be loaded before the restart.
  EXPECT_TRUE(first.Has(std::string("loaded: ") + kPlugin));
  EXPECT_TRUE(first.Starting("page ").empty());
  EXPECT_TRUE(first.Starting("editor ").empty());
  EXPECT_TRUE(first.Has("about removed: 0"));
  EXPECT_TRUE(first.Has(std::string("unloaded: ") + kPlugin));

  // Same folder and store as before. The search paths are now in place, so no message is expected
  // and the packages load.
  HostRun next = Host();
  SCOPED_TRACE(next.Joined());
  EXPECT_EQ(next.status, 0);
  EXPECT_TRUE(next.Starting("message: ").empty());
  EXPECT_TRUE(next.Has(std::string("loaded: ") + kPlugin + " ORVO11AD.so ORVO11AD1.so ORVO11AD2.so"));
  // The plug-in comes last here although it is first in the list of loaded modules.
  EXPECT_TRUE(next.Has(std::string("started: ORVO11AD.so ORVO11AD1.so ORVO11AD2.so ") + kPlugin));
  EXPECT_TRUE(next.Has("package ORVO11AD.so: Kestrune - V4 (Designtime) - API | design-only never-build | "
                       "requires liborvo_base.so, libdesignide280.so"));
  EXPECT_TRUE(next.Has("package ORVO11AD1.so: Kestrune - V4 (Designtime) - API 1 | design-only never-build | "
                       "requires liborvo_base.so, libdesignide280.so"));
  EXPECT_TRUE(next.Has("package ORVO11AD2.so: Kestrune - V4 (Designtime) - API 2 | design-only never-build | "
                       "requires liborvo_base.so, libdesignide280.so"));
  EXPECT_EQ(next.Page("eBay Common"), (std::vector<std::string>{"TeBaySession", "TeBayHTTP"}));
  // The page shows the 12 components of package 1 and then the 4 of package 2, in palette order;
  // the editor order of package 1 is a different one.
  std::vector<std::string> api = kPackage1Palette;
  api.insert(api.end(), kPackage2.begin(), kPackage2.end());
  EXPECT_EQ(next.Page("eBay API"), api);
  // Registered in the order base, 1, 2: pages, then each component with its own picture.
  std::vector<std::string> all = {"TeBaySession", "TeBayHTTP"};
  all.insert(all.end(), api.begin(), api.end());
  for (const auto& c : all) {
    EXPECT_TRUE(next.Has(Picture(c))) << c;
    EXPECT_TRUE(next.Has("editor " + c + ": " + c + "_SelectionEditor")) << c;
  }
  // No component may fall back to a picture named TEBAY. The blank after the name matters, since
  // TEBAYTRADING and the like begin with the same letters.
  for (const auto& l : next.lines) EXPECT_EQ(l.find("picture TEBAY "), std::string::npos) << l;
  // Samples of the unit lists: the session needs one unit, Trading and FileTransfer include
  // ORVOAPI, and Shopping does without it.
  EXPECT_TRUE(next.Has("uses TeBaySession: eBay"));
  EXPECT_TRUE(next.Has("uses TeBayTrading: eBay, eBayTrading, eBayTradingIntf, eBayTradingAPI, ORVOAPI, xWSDLIntf"));
  EXPECT_TRUE(next.Has("uses TeBayFileTransfer: eBay, eBayFileTransfer, eBayFileTransferIntf, eBayFileTransferAPI, "
                       "ORVOAPI, xWSDLIntf"));
  EXPECT_TRUE(next.Has("uses TeBayShopping: eBay, eBayShopping, eBayShoppingIntf, eBayShoppingAPI, xWSDLIntf"));
  // The packages are finalised and unloaded in the reverse of their loading order, with the
  // plug-in after them.
  EXPECT_TRUE(next.Has(std::string("finalised: ORVO11AD2.so ORVO11AD1.so ORVO11AD.so ") + kPlugin));
  EXPECT_TRUE(next.Has(std::string("unloaded: ORVO11AD2.so ORVO11AD1.so ORVO11AD.so ") + kPlugin));
  EXPECT_TRUE(next.Has("palette after unload: 0 pages"));
  ASSERT_EQ(next.Starting("registry: ").size(), 1u);
  // The blank before the 0 keeps a count such as 10 from passing.
  EXPECT_TRUE(next.Starting("registry: ")[0].ends_with(" 0 unmapped"));
}

TEST_F(PluginHost, ServicesThatAreAbsentAndAWithheldPictureAreTolerated) {
  // Each row gives a host option, whether the splash and about lines must still appear, and the
  // bitmap text of the splash line. That text is not used when no splash is expected.
  struct Case {
    const char* options;
    bool splash, about;
    const char* bitmap;
  } cases[] = {
      {"--no-splash", false, true, ""},
      {"--no-about-box", true, false, "24x24 24 bpp 1768 bytes"},
      {"--withhold-resource ORVOICON24", true, true, "none"},
  };
  // The start that fills the store. The runs in the loop share it and so reach the loading of the
  // packages.
  Host();
  for (const Case& c : cases) {
    HostRun r = Host(c.options);
    SCOPED_TRACE(std::string(c.options) + "\n" + r.Joined());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.Starting("splash: ").size(), c.splash ? 1u : 0u);
    if (c.splash) {
      EXPECT_TRUE(r.Has(std::string("splash: ") + kCaption + " | bitmap " + c.bitmap));
    }
    EXPECT_EQ(r.Starting("about ").size(), c.about ? 2u : 0u);  // the entry and its removal
    EXPECT_EQ(r.Page("eBay Common"), (std::vector<std::string>{"TeBaySession", "TeBayHTTP"}));
    EXPECT_TRUE(r.Starting("message: ").empty());
  }
}

TEST_F(PluginHost, APackageThatFailsIsReportedAndTheOthersStillLoadAndRegister) {
  // Each row spoils one package and names the line that must report it, a component of each of the
  // two other packages, and the modules unloaded at the end. A package without its Register
  // function stays loaded and is in that last list; a package that is missing, does not start or
  // cannot be finalised is not.
  struct Case {
    const char* name;
    const char* package;
    const char* fixture;     // empty: the file is removed; "text": a file that is no library
    std::string message;     // the start of a line the host prints ({D}: the plug-in's folder)
    std::vector<std::string> registered;  // components that still register
    std::string unloaded;
  } cases[] = {
      {"no Register export", "ORVO11AD2.so", "fixture_no_register.so",
       "message: GetProcAddress Not Found : ORVO11AD2.so,_ZN13Ebayregister28RegisterEv",
       {"TeBaySession", "TeBayTrading"}, "unloaded: ORVO11AD2.so ORVO11AD1.so ORVO11AD.so"},
      {"file missing", "ORVO11AD1.so", "", "message: error [OK] help 0: Package not found: {D}/ORVO11AD1.so",
       {"TeBaySession", "TeBayReturnMgt"}, "unloaded: ORVO11AD2.so ORVO11AD.so"},
      {"no shared library", "ORVO11AD1.so", "text",
       "message: error [OK] help 0: Package ORVO11AD1.so could not be loaded: Cannot load package {D}/ORVO11AD1.so: ",
       {"TeBaySession", "TeBayReturnMgt"}, "unloaded: ORVO11AD2.so ORVO11AD.so"},
      {"no start-up entry", "ORVO11AD1.so", "fixture_no_startup.so",
       "message: error [OK] help 0: Package ORVO11AD1.so could not be loaded: Module {D}/ORVO11AD1.so is not a "
       "package: it has no start-up entry",
       {"TeBaySession", "TeBayReturnMgt"}, "unloaded: ORVO11AD2.so ORVO11AD.so"},
      {"start-up raises", "ORVO11AD1.so", "fixture_start_raises.so",
       "message: error [OK] help 0: Package ORVO11AD1.so could not be loaded: the fixture's start-up refused",
       {"TeBaySession", "TeBayReturnMgt"}, "unloaded: ORVO11AD2.so ORVO11AD.so"},
      {"unload raises", "ORVO11AD1.so", "fixture_unload_raises.so",
       "log: Package ORVO11AD1.so could not be finalised: the fixture's unload refused",
       {"TeBaySession", "TeBayReturnMgt"}, "unloaded: ORVO11AD2.so ORVO11AD.so"},
  };
  for (const Case& c : cases) {
    // The framework calls these once per test, not per row. The first pass throws away the folder
    // it had prepared, and the folder of the last row is removed by its own TearDown.
    TearDown();
    SetUp();  // a fresh folder and store for each case
    // The conversion makes this a comparison of text; two char pointers would be compared by
    // address.
    if (std::string(c.fixture) == "text")
      Write(c.package, "not a shared library\n");
    else
      Replace(c.package, c.fixture);
    HostRun r = Installed();
    SCOPED_TRACE(std::string(c.name) + "\n" + r.Joined());
    EXPECT_EQ(r.status, 0);
    std::string message = c.message;
    // The folder gets a new name with every SetUp, so the table holds a placeholder that is filled
    // in here.
    if (size_t at = message.find("{D}"); at != std::string::npos) message.replace(at, 3, Folder());
    bool found = false;
    // Compared by prefix because some lines go on with text that the table does not fix, such as
    // the loader's own reason for refusing a file.
    for (const auto& l : r.lines) found = found || l.starts_with(message);
    EXPECT_TRUE(found) << message;
    for (const auto& comp : c.registered) EXPECT_TRUE(r.Has(Picture(comp))) << comp;
    EXPECT_TRUE(r.Has(c.unloaded + " " + kPlugin));
  }
}

TEST_F(PluginHost, AListEntryNamingAFileOutsideTheFolderIsRefused) {
  // The plug-in's folder is itself called bin, so "../bin/ORVO11AD1.so" leads to a package that
  // exists. The refusal therefore comes from the form of the name and not from a missing file.
  fs::copy_file(fs::path(ORVO_FIXTURE_DIR) / "Kestrune_outside.so", folder_ / "Kestrune_outside.so");
  Host("", "Kestrune_outside.so");
  HostRun r = Host("", "Kestrune_outside.so");
  SCOPED_TRACE(r.Joined());
  EXPECT_TRUE(r.Has("message: error [OK] help 0: Package entry \"../bin/ORVO11AD1.so,_ZN13Ebayregister18RegisterEv\" "
                    "refused: the file name must name a file of the plug-in's folder"));
  // The refused entry is skipped and the one after it is still loaded.
  EXPECT_TRUE(r.Has("loaded: Kestrune_outside.so ORVO11AD.so ORVO11AD2.so"));
  EXPECT_TRUE(r.Has(Picture("TeBayReturnMgt")));
}

TEST_F(PluginHost, AStoreThatCannotBeWrittenIsReportedOnceAndThePackagesLoad) {
  // One run is enough: when the paths cannot be stored no restart is asked for, and the packages
  // load at once. The single message expected below also rules out the restart text.
  HostRun r = Host("--read-only-registry");
  SCOPED_TRACE(r.Joined());
  std::vector<std::string> messages = r.Starting("message: ");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("message: The IDE's library search paths could not be updated: "));
  EXPECT_TRUE(r.Has(std::string("loaded: ") + kPlugin + " ORVO11AD.so ORVO11AD1.so ORVO11AD2.so"));
}

// The libraries the ELF file names as needed.
std::vector<std::string> NeededLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  // A missing or very short file gives an empty list, on which the test's search for the IDE's
  // library fails.
  if (bytes.size() < sizeof(Elf64_Ehdr)) return needed;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  // Steps by the entry size stated in the ELF header, starting at the section table's file offset.
  auto section = [&](size_t i) { return reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff + i * eh->e_shentsize); };
  for (size_t i = 0; i < eh->e_shnum; ++i) {
    const Elf64_Shdr* s = section(i);
    if (s->sh_type != SHT_DYNAMIC) continue;
    // For a dynamic section sh_link is the index of its string table. The value of a DT_NEEDED
    // entry is an offset into that table, where the name ends with a zero byte.
    const Elf64_Shdr* strtab = section(s->sh_link);
    for (size_t k = 0; k < s->sh_size / sizeof(Elf64_Dyn); ++k) {
      auto* d = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + s->sh_offset + k * sizeof(Elf64_Dyn));
      if (d->d_tag == DT_NEEDED) needed.emplace_back(bytes.data() + strtab->sh_offset + d->d_un.d_val);
    }
  }
  return needed;
}

TEST(PluginLibrary, NeedsTheIdesPackageAndNothingOfTheLibrary) {
  std::vector<std::string> needed = NeededLibraries(std::string(ORVO_DESIGN_DIR) + "/" + kPlugin);
  SCOPED_TRACE(testing::PrintToString(needed));
  EXPECT_TRUE(std::ranges::any_of(needed, [](const std::string& n) { return n.starts_with("libdesignide280.so"); }));
  for (const auto& n : needed) {
    if (n.starts_with("liborvo_")) {
      EXPECT_TRUE(n.starts_with("liborvo_rtl.so") || n.starts_with("liborvo_registry.so")) << n;
    }
  }
}

}  // namespace
}  // namespace orvo
