#include <orvo/base/json/orvo_json.h>

#include <orvo/platform/json/json.h>
#include <orvo/platform/xml/xml_writer.h>

namespace orvo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsRefusedControl(unsigned char c) noexcept { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// U+FFFE and U+FFFF, as EF BF BE and EF BF BF.
bool IsNonCharacterAt(std::string_view s, size_t i) noexcept {
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE;
}

// `text` (valid UTF-8) with every character XML cannot hold replaced by U+FFFD.
std::string_view Writable(std::string_view text, std::string& buf) {
  size_t i = 0;
  while (i < text.size() && !IsRefusedControl(static_cast<unsigned char>(text[i])) && !IsNonCharacterAt(text, i)) ++i;
  if (i == text.size()) return text;
  buf.assign(text.substr(0, i));
  while (i < text.size()) {
    if (IsRefusedControl(static_cast<unsigned char>(text[i]))) {
      buf += kReplacement;
      ++i;
    } else if (IsNonCharacterAt(text, i)) {
      buf += kReplacement;
      i += 3;
    } else {
      buf.push_back(text[i++]);
    }
  }
  return buf;
}

class Converter {
 public:
  Converter(xml::XmlWriter& w, const std::atomic<bool>* pAbort) : w_(w), abort_(pAbort) {}

  // The members of an object, each as its elements. The reader keeps nesting within the
  // document's limit, so this recursion is bounded. False when the abort flag stopped it.
  bool Members(const json::Value& object) {
    for (const json::Member& m : object.Members()) {
      if (!xml::IsNcName(m.name)) continue;
      if (!Member(m.name, m.value)) return false;
    }
    return true;
  }

 private:
  // The flag is looked at once every kStep values written.
  static constexpr unsigned kStep = 4096;

  bool Member(std::string_view name, const json::Value& value) {
    if (abort_ && ++written_ % kStep == 0 && abort_->load(std::memory_order_acquire)) return false;
    switch (value.Type()) {
      case json::DataType::kObject:
        w_.StartElement(name);
        if (!Members(value)) return false;
        w_.EndElement(name);
        break;
      case json::DataType::kArray:
        for (const json::Value& item : value.Elements())
          if (!Member(name, item)) return false;
        break;
      default:
        w_.StartElement(name);
        w_.Characters(Writable(value.AsString(), buf_));
        w_.EndElement(name);
        break;
    }
    return true;
  }

  xml::XmlWriter& w_;
  const std::atomic<bool>* abort_;
  unsigned written_ = 0;
  std::string buf_;
};

}  // namespace

std::string JsonStreamToUTF8XMLString(TStream& stream, std::string_view rootName, const std::atomic<bool>* pAbort) {
  std::string read;
  std::string_view text;
  stream.SetPosition(0);
  if (auto* mem = DynCast<TMemoryStream>(&stream)) {
    text = mem->View();
    mem->SetPosition(mem->Size());
  } else {
    read = stream.ReadRest();
    text = read;
  }
  std::unique_ptr<json::Document> doc = json::Document::Parse(text, pAbort);

  xml::WriteOptions options;
  options.standalone = false;
  options.emptyElementTags = false;
  auto emptyRoot = [&] {
    xml::XmlWriter empty(options);
    empty.StartElement(rootName);
    empty.EndElement(rootName);
    return empty.Finish();
  };
  if (!doc || doc->Root().Type() != json::DataType::kObject) return emptyRoot();
  xml::XmlWriter w(options);
  w.StartElement(rootName);
  bool whole = Converter(w, pAbort).Members(doc->Root());
  // A caller that can be aborted does not wait for a large tree to be freed.
  if (pAbort) json::Document::Discard(std::move(doc));
  if (!whole) return emptyRoot();
  w.EndElement(rootName);
  return w.Finish();
}

std::string JsonRootNameOf(std::string_view className) {
  size_t us = className.find('_');
  std::string_view rest = us == std::string_view::npos ? className : className.substr(us + 1);
  return std::string(rest.substr(0, rest.find("Type")));
}

}  // namespace orvo
