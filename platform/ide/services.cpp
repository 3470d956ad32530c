/*
 * Stands in for the IDE's splash screen, about box and message services by recording what plug-ins
 * send, without showing it. Calls arrive through the service objects or the message functions and
 * end up in Recorded, and the listing functions return copies of its lists. The service objects
 * live in Host under a lock of their own. ResetHost rebuilds them from the options and empties the
 * records, the palette and the package events.
 */
#include <orvo/platform/ide/services.h>

#include <mutex>

#include <orvo/platform/ide/packages.h>
#include <orvo/platform/ide/palette.h>
#include <orvo/platform/rtl/object.h>

namespace orvo::ide {

namespace {

struct Recorded {
  std::mutex lock;
  std::vector<SplashEntry> splash;
  std::vector<AboutBoxEntry> about;
  std::vector<HostMessage> messages;
};

Recorded& Rec() {
  static Recorded* r = new Recorded;  // lives to the end: plug-ins unload during exit
  return *r;
}

class SplashServices final : public ISplashScreenServices {
 public:
  void AddPluginBitmap(const std::string& caption, HBITMAP bitmap) override {
    Recorded& r = Rec();
    std::lock_guard g(r.lock);
    // Copies the image, so the caller's bitmap may go afterwards; a null handle is recorded as no
    // picture.
    r.splash.push_back(SplashEntry{caption, bitmap ? std::optional<TBitmapImage>(*bitmap) : std::nullopt});
  }
};

class AboutBox final : public IAboutBoxServices {
 public:
  std::shared_ptr<IInterface> QueryInterface(std::string_view) override { return nullptr; }
  int AddPluginInfo(const std::string& title, const std::string& description, HBITMAP picture) override {
    Recorded& r = Rec();
    std::lock_guard g(r.lock);
    // The index is the position in the list: the first plug-in gets 0, the second 1.
    int index = static_cast<int>(r.about.size());
    r.about.push_back(AboutBoxEntry{index, title, description, picture != nullptr, false});
    return index;
  }
  void RemovePluginInfo(int index) override {
    Recorded& r = Rec();
    std::lock_guard g(r.lock);
    // Only marked, not erased, so the indexes given to other plug-ins keep pointing at their own
    // entries. An index out of range is ignored.
    if (index >= 0 && index < static_cast<int>(r.about.size())) r.about[static_cast<size_t>(index)].removed = true;
  }
};

class Services final : public IInterface {
 public:
  explicit Services(bool aboutBox) : aboutBox_(aboutBox ? std::make_shared<AboutBox>() : nullptr) {}
  std::shared_ptr<IInterface> QueryInterface(std::string_view iid) override {
    // Without an about box each query gives null, which is how a host lacking that service appears
    // to a plug-in.
    if (aboutBox_ && SameTextAscii(iid, IAboutBoxServices::kIID)) return aboutBox_;
    return nullptr;
  }

 private:
  std::shared_ptr<AboutBox> aboutBox_;
};

struct Host {
  std::mutex lock;
  std::unique_ptr<SplashServices> splash = std::make_unique<SplashServices>();
  std::shared_ptr<IInterface> services = std::make_shared<Services>(true);
};

Host& TheHost() {
  static Host* h = new Host;
  return *h;
}

void Record(HostMessage m) {
  Recorded& r = Rec();
  std::lock_guard g(r.lock);
  r.messages.push_back(std::move(m));
}

}  // namespace

// Null when the host was reset without a splash service. The pointer is not owned by the caller
// and lasts until the next ResetHost.
ISplashScreenServices* SplashScreenServices() noexcept {
  Host& h = TheHost();
  std::lock_guard g(h.lock);
  return h.splash.get();
}

std::vector<SplashEntry> SplashEntries() {
  Recorded& r = Rec();
  std::lock_guard g(r.lock);
  return r.splash;
}

// The shared pointer keeps a services object alive for its holder even after ResetHost has put
// another in its place.
std::shared_ptr<IInterface> IDEServices() {
  Host& h = TheHost();
  std::lock_guard g(h.lock);
  return h.services;
}

std::vector<AboutBoxEntry> AboutBoxEntries() {
  Recorded& r = Rec();
  std::lock_guard g(r.lock);
  return r.about;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  Record(HostMessage{HostMessage::kDialog, text, type, buttons, helpContext});
  // Nobody is asked, so the answer is mrOk whichever buttons were offered.
  return mrOk;
}

void ShowMessage(const std::string& text) { Record(HostMessage{HostMessage::kShowMessage, text}); }

void LogMessage(const std::string& text) { Record(HostMessage{HostMessage::kLog, text}); }

std::vector<HostMessage> Messages() {
  Recorded& r = Rec();
  std::lock_guard g(r.lock);
  return r.messages;
}

void ResetHost(const HostOptions& options) {
  {
    // The two blocks release each lock before the next is taken, so this function never holds
    // both.
    Host& h = TheHost();
    std::lock_guard g(h.lock);
    h.splash = options.splashService ? std::make_unique<SplashServices>() : nullptr;
    h.services = std::make_shared<Services>(options.aboutBoxService);
  }
  {
    Recorded& r = Rec();
    std::lock_guard g(r.lock);
    r.splash.clear();
    r.about.clear();
    r.messages.clear();
  }
  ResetPalette();
  // Must follow ResetPalette, which clears the base unit names and would wipe the ones set here.
  SetBaseRequiredUnits(options.baseRequiredUnits);
  ClearWithheldResources();
  ClearPackageEvents();
}

}  // namespace orvo::ide
