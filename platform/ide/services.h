// The IDE's services: the splash screen, the services object asked for interfaces by id (the
// about box among them), message dialogs and the host's log. Everything they are given is
// recorded, so that a test or the host program can list it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/ide/resources.h>

namespace orvo::ide {

// ---- splash screen ----------------------------------------------------------------------------

class ISplashScreenServices {
 public:
  virtual ~ISplashScreenServices() = default;
  // Adds a plug-in line with its caption; the bitmap (null for none) is copied at once.
  virtual void AddPluginBitmap(const std::string& caption, HBITMAP bitmap) = 0;
};
// Null when the IDE offers no splash screen.
ISplashScreenServices* SplashScreenServices() noexcept;

struct SplashEntry {
  std::string caption;
  std::optional<TBitmapImage> bitmap;
};
std::vector<SplashEntry> SplashEntries();

// ---- services asked by interface id -----------------------------------------------------------

class IInterface {
 public:
  virtual ~IInterface() = default;
  // The interface of that id ("{...}", ASCII case ignored), or null.
  virtual std::shared_ptr<IInterface> QueryInterface(std::string_view iid) = 0;
};

class IAboutBoxServices : public IInterface {
 public:
  static constexpr char kIID[] = "{62A2F7FD-16F1-45B9-9417-A2D293D07A22}";
  // Adds an entry and returns its index (the first is 0).
  virtual int AddPluginInfo(const std::string& title, const std::string& description, HBITMAP picture) = 0;
  virtual void RemovePluginInfo(int index) = 0;
};

// The IDE's services object.
std::shared_ptr<IInterface> IDEServices();

// Asks `services` for the interface `iid`; true and `out` set when it answers with an I.
template <class I>
bool Supports(const std::shared_ptr<IInterface>& services, std::string_view iid, std::shared_ptr<I>& out) {
  out.reset();
  if (!services) return false;
  out = std::dynamic_pointer_cast<I>(services->QueryInterface(iid));
  return out != nullptr;
}

struct AboutBoxEntry {
  int index;
  std::string title;
  std::string description;
  bool hasPicture;
  bool removed;
};
std::vector<AboutBoxEntry> AboutBoxEntries();

// ---- messages ---------------------------------------------------------------------------------

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint32_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64 };
using TMsgDlgButtons = uint32_t;
inline constexpr int mrOk = 1;

// Shows a message box and returns the button chosen (the first of `buttons`; OK here).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
void ShowMessage(const std::string& text);
// Records a line in the host's log, where no box may be shown (while the IDE closes).
void LogMessage(const std::string& text);

struct HostMessage {
  enum Kind { kDialog, kShowMessage, kLog } kind;
  std::string text;
  TMsgDlgType type = TMsgDlgType::mtInformation;
  TMsgDlgButtons buttons = 0;
  int helpContext = 0;
};
std::vector<HostMessage> Messages();

// ---- the host ---------------------------------------------------------------------------------

struct HostOptions {
  bool splashService = true;
  bool aboutBoxService = true;
  std::vector<std::string> baseRequiredUnits;  // what the base selection editor names
};
// Starts the host afresh: services as the options say, nothing recorded, an empty palette, no
// test switch set. Loaded modules stay loaded.
void ResetHost(const HostOptions& options = {});

}  // namespace orvo::ide
