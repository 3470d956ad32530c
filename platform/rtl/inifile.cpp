#include <orvo/platform/rtl/inifile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/durable.h>
#include <orvo/platform/rtl/warnings.h>

namespace orvo {

constinit const ClassInfo TCustomIniFile::kClassInfo{
    .name = "TCustomIniFile", .parent = &TObject::kClassInfo, .create = nullptr, .flags = kClassAbstract};
constinit const ClassInfo TMemIniFile::kClassInfo{
    .name = "TMemIniFile", .parent = &TCustomIniFile::kClassInfo, .create = nullptr};
constinit const ClassInfo TIniFile::kClassInfo{
    .name = "TIniFile", .parent = &TMemIniFile::kClassInfo, .create = nullptr};

namespace {

bool HasLineBreakOrNul(std::string_view s) noexcept {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The file's bytes. A missing file reads as empty; any other failure also reads as empty but
// leaves its errno in `error`, so that a later write does not replace a file it never read.
std::string ReadWholeFile(const std::string& path, int& error) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = errno;
    return {};
  }
  std::string text;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      text.clear();
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether a value is surrounded by one pair of single or double quotes.
bool IsQuotedPair(std::string_view v) {
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
// The line form trims values and strips one pair of quotes when reading: a value that would
// not survive that is written inside a pair of double quotes.
std::string QuoteIfNeeded(std::string_view value) {
  bool trimmed = TrimView(value).size() != value.size();
  if (!trimmed && !IsQuotedPair(value)) return std::string(value);
  return "\"" + std::string(value) + "\"";
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

// Writers of INI files in this process take turns, so that each re-reads what the previous
// one wrote and no key is lost.
std::mutex& IniFileLock() {
  static std::mutex m;
  return m;
}

}  // namespace

void TCustomIniFile::CheckSection(std::string_view section) {
  if (HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos)
    throw EArgumentError("INI section name holds a line break, NUL or \"]\"");
  // Section names are read trimmed: blanks at either end would be lost.
  if (TrimView(section).size() != section.size())
    throw EArgumentError("INI section name \"" + std::string(section) + "\" begins or ends with a blank");
}

void TCustomIniFile::CheckKey(std::string_view key) {
  if (key.empty() || HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
      TrimView(key).size() != key.size() || key.front() == '[' || key.front() == ';')
    throw EArgumentError("INI key \"" + std::string(key) + "\" cannot be stored in a key=value line");
}

void TCustomIniFile::CheckValue(std::string_view value) {
  if (HasLineBreakOrNul(value)) throw EArgumentError("INI value holds a line break or NUL");
}

bool TCustomIniFile::SectionExists(std::string_view section) {
  for (const auto& s : ReadSections())
    if (SameTextAscii(s, section)) return true;
  return false;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view key) {
  for (const auto& k : ReadSection(section))
    if (SameTextAscii(k, key)) return true;
  return false;
}

int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
  std::string s = ReadString(section, key, "");
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

// ---- the document -----------------------------------------------------------------------------

struct TMemIniFile::Doc {
  // Lines of one section, kept as written (comments and blank lines included).
  struct Line {
    std::string text;  // the raw line
    std::string key;   // empty for comments, blank lines and lines without "="
  };
  struct Section {
    std::string header;  // the raw "[name]" line; empty for lines before the first section
    std::string name;
    std::vector<Line> lines;
  };
  std::vector<Section> sections;
  bool bom = false;     // the text began with a UTF-8 byte order mark (kept on writing)
  int readError = 0;    // errno of a failed read of an existing file

  void Parse(std::string_view text) {
    sections.clear();
    sections.push_back({});
    bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (bom) text.remove_prefix(kUtf8Bom.size());
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      std::string_view raw = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
      i = j == std::string_view::npos ? text.size() : j + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      std::string_view t = TrimView(raw);
      if (!t.empty() && t.front() == '[') {
        size_t close = t.find(']');
        Section s;
        s.header = std::string(raw);
        s.name = std::string(TrimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        sections.push_back(std::move(s));
        continue;
      }
      Line l{std::string(raw), {}};
      size_t eq = raw.find('=');
      if (!t.empty() && t.front() != ';' && eq != std::string_view::npos)
        l.key = std::string(TrimView(raw.substr(0, eq)));
      sections.back().lines.push_back(std::move(l));
    }
  }

  std::string Text() const {
    std::string out;
    if (bom) out += kUtf8Bom;
    for (const auto& s : sections) {
      if (!s.header.empty()) out += s.header + "\n";
      for (const auto& l : s.lines) out += l.text + "\n";
    }
    return out;
  }

  // Replaces the content with the file's (empty when it cannot be read; the error is kept).
  void Load(const std::string& fileName) {
    int error;
    std::string text = ReadWholeFile(fileName, error);
    Parse(text);
    readError = error;
  }

  Section* Find(std::string_view name) {
    for (size_t k = 1; k < sections.size(); ++k)
      if (SameTextAscii(sections[k].name, name)) return &sections[k];
    return nullptr;
  }

  static std::string Unquote(std::string_view v) {
    v = TrimView(v);
    if (IsQuotedPair(v)) v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
};

TMemIniFile::TMemIniFile(std::string fileName) : doc_(std::make_unique<Doc>()), fileName_(std::move(fileName)) {
  doc_->sections.push_back({});
  if (!fileName_.empty()) doc_->Load(fileName_);
}

TMemIniFile::~TMemIniFile() = default;

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  if (Doc::Section* s = doc_->Find(section)) {
    for (const auto& l : s->lines) {
      if (!l.key.empty() && SameTextAscii(l.key, key)) {
        size_t eq = l.text.find('=');
        return Doc::Unquote(std::string_view(l.text).substr(eq + 1));
      }
    }
  }
  return std::string(def);
}

ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckSection(section);
  CheckKey(key);
  CheckValue(value);
  Doc::Section* s = doc_->Find(section);
  if (!s) {
    Doc::Section n;
    n.header = "[" + std::string(section) + "]";
    n.name = std::string(section);
    doc_->sections.push_back(std::move(n));
    s = &doc_->sections.back();
  }
  std::string stored = QuoteIfNeeded(value);
  for (auto& l : s->lines) {
    if (!l.key.empty() && SameTextAscii(l.key, key)) {
      l.text = l.key + "=" + stored;
      modified_ = true;
      return;
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  size_t at = s->lines.size();
  while (at > 0 && TrimView(s->lines[at - 1].text).empty()) --at;
  s->lines.insert(s->lines.begin() + static_cast<long>(at), Doc::Line{std::string(key) + "=" + stored, std::string(key)});
  modified_ = true;
}
ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) {
  std::vector<std::string> keys;
  if (Doc::Section* s = doc_->Find(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) keys.push_back(l.key);
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSections() {
  std::vector<std::string> names;
  for (size_t k = 1; k < doc_->sections.size(); ++k) names.push_back(doc_->sections[k].name);
  return names;
}

void TMemIniFile::EraseSection(std::string_view section) {
  if (Doc::Section* s = doc_->Find(section)) {
    doc_->sections.erase(doc_->sections.begin() + (s - doc_->sections.data()));
    modified_ = true;
  }
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (Doc::Section* s = doc_->Find(section)) {
    for (size_t k = 0; k < s->lines.size(); ++k) {
      if (!s->lines[k].key.empty() && SameTextAscii(s->lines[k].key, key)) {
        s->lines.erase(s->lines.begin() + static_cast<long>(k));
        modified_ = true;
        return;
      }
    }
  }
}

void TMemIniFile::UpdateFile() {
  if (fileName_.empty()) return;
  if (doc_->readError)
    throw EFOpenError("Cannot open file \"" + fileName_ + "\". " + std::strerror(doc_->readError));
  // Write a sibling file, flush it to the disk and rename it over the old one, then flush the
  // folder: a failure never leaves half a file, and a crash after the write keeps the new one.
  // A symbolic link is written through: the file it points to is replaced, the link stays.
  std::string target = fileName_;
  struct stat st{};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto real = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = real.string();
  }
  bool exists = ::stat(target.c_str(), &st) == 0;
  // An existing file keeps its permissions; a new one gets the usual ones less the umask.
  mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  static std::atomic<unsigned> serial{0};
  auto sibling = [&] { return target + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(serial++); };
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = sibling();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(errno));
  auto fail = [&](const char* what, int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw EFCreateError(std::string(what) + " file \"" + fileName_ + "\". " + std::strerror(e));
  };
  std::string text = doc_->Text();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("Cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (exists && ::fchmod(fd, mode) != 0) fail("Cannot write", errno);
  if (int e = SyncFile(fd)) fail("Cannot write", e);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw EFCreateError("Cannot write file \"" + fileName_ + "\". " + std::strerror(e));
  }
  // The previous file is kept under a second name until the folder is on the disk, so that a
  // failure to flush it can put the previous file back (where the file system has hard links).
  std::string previous;
  if (exists) {
    previous = sibling();
    if (::link(target.c_str(), previous.c_str()) != 0) previous.clear();
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    if (!previous.empty()) ::unlink(previous.c_str());
    throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(e));
  }
  if (int e = SyncFolderOf(target)) {
    // Not durable: the file is put back as it was (or, new, removed), and the write fails.
    if (!previous.empty()) ::rename(previous.c_str(), target.c_str());
    else if (!exists) ::unlink(target.c_str());
    throw EFCreateError("Cannot write file \"" + fileName_ + "\". " + std::strerror(e));
  }
  if (!previous.empty()) ::unlink(previous.c_str());
  modified_ = false;
}

void TMemIniFile::Rename(std::string fileName) {
  fileName_ = std::move(fileName);
  doc_->readError = 0;  // the content is the caller's now, whatever the old file held
}

int TMemIniFile::ReadError() const noexcept { return doc_->readError; }

std::string TMemIniFile::GetText() const { return doc_->Text(); }

void TMemIniFile::SetText(std::string_view text) {
  doc_->Parse(text);
  doc_->readError = 0;  // the caller replaced the whole content
  modified_ = true;
}

// ---- TIniFile ---------------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : TMemIniFile(std::move(fileName)) {}

void TIniFile::Reload() { doc_->Load(fileName_); }

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  std::lock_guard guard(IniFileLock());
  Reload();
  return TMemIniFile::ReadString(section, key, def);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) {
  std::lock_guard guard(IniFileLock());
  Reload();
  return TMemIniFile::ReadSection(section);
}

std::vector<std::string> TIniFile::ReadSections() {
  std::lock_guard guard(IniFileLock());
  Reload();
  return TMemIniFile::ReadSections();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckSection(section);
  CheckKey(key);
  CheckValue(value);
  std::lock_guard guard(IniFileLock());
  Reload();
  TMemIniFile::WriteString(section, key, value);
  UpdateFile();
}

void TIniFile::EraseSection(std::string_view section) {
  std::lock_guard guard(IniFileLock());
  Reload();
  TMemIniFile::EraseSection(section);
  if (modified_) UpdateFile();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard guard(IniFileLock());
  Reload();
  TMemIniFile::DeleteKey(section, key);
  if (modified_) UpdateFile();
}

}  // namespace orvo
