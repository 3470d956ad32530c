#include "platform/rtl/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/convert.h"
#include "platform/rtl/streams.h"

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

std::string ReadWholeFile(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

void TCustomIniFile::CheckSection(std::string_view section) {
  if (HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos)
    throw EArgumentError("INI section name holds a line break, NUL or \"]\"");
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

  void Parse(std::string_view text) {
    sections.clear();
    sections.push_back({});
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
    for (const auto& s : sections) {
      if (!s.header.empty()) out += s.header + "\n";
      for (const auto& l : s.lines) out += l.text + "\n";
    }
    return out;
  }

  Section* Find(std::string_view name) {
    for (size_t k = 1; k < sections.size(); ++k)
      if (SameTextAscii(sections[k].name, name)) return &sections[k];
    return nullptr;
  }

  static std::string Unquote(std::string_view v) {
    v = TrimView(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
};

TMemIniFile::TMemIniFile(std::string fileName) : doc_(std::make_unique<Doc>()), fileName_(std::move(fileName)) {
  doc_->sections.push_back({});
  if (!fileName_.empty()) {
    bool exists;
    std::string text = ReadWholeFile(fileName_, exists);
    doc_->Parse(text);
  }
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
  for (auto& l : s->lines) {
    if (!l.key.empty() && SameTextAscii(l.key, key)) {
      l.text = l.key + "=" + std::string(value);
      modified_ = true;
      return;
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  size_t at = s->lines.size();
  while (at > 0 && TrimView(s->lines[at - 1].text).empty()) --at;
  s->lines.insert(s->lines.begin() + static_cast<long>(at), Doc::Line{std::string(key) + "=" + std::string(value), std::string(key)});
  modified_ = true;
}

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
  for (size_t k = 1; k < doc_->sections.size(); ++k) {
    if (SameTextAscii(doc_->sections[k].name, section)) {
      doc_->sections.erase(doc_->sections.begin() + static_cast<long>(k));
      modified_ = true;
      return;
    }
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
  // Write a sibling file and rename it over the old one, so a failure never leaves half a file.
  std::string text = doc_->Text();
  std::string tmp = fileName_ + ".tmp" + std::to_string(::getpid());
  mode_t mode = 0644;
  struct stat st{};
  if (::stat(fileName_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw EFCreateError("Cannot write file \"" + fileName_ + "\". " + std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
  if (::rename(tmp.c_str(), fileName_.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(e));
  }
  modified_ = false;
}

std::string TMemIniFile::GetText() const { return doc_->Text(); }

void TMemIniFile::SetText(std::string_view text) {
  doc_->Parse(text);
  modified_ = true;
}

// ---- TIniFile ---------------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : TMemIniFile(std::move(fileName)) {}

void TIniFile::Reload() {
  bool exists;
  std::string text = ReadWholeFile(fileName_, exists);
  doc_->Parse(text);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  Reload();
  return TMemIniFile::ReadString(section, key, def);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckSection(section);
  CheckKey(key);
  CheckValue(value);
  Reload();
  TMemIniFile::WriteString(section, key, value);
  UpdateFile();
}

void TIniFile::EraseSection(std::string_view section) {
  Reload();
  TMemIniFile::EraseSection(section);
  UpdateFile();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Reload();
  TMemIniFile::DeleteKey(section, key);
  UpdateFile();
}

}  // namespace orvo
