#include <orvo/base/json/orvo_json.h>

#include <memory>
#include <thread>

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

// The document written so far by a stopped conversion: freed on a thread of its own when the
// answer was large (it may hold hundreds of MB), so that the caller, who has been aborted, does
// not wait for it; a small one, or one when no thread can be started, here and now.
void DiscardWritten(std::unique_ptr<xml::XmlWriter> w, size_t textSize) noexcept {
  if (textSize >= (size_t{8} << 20)) {
    try {
      std::thread([owned = std::move(w)]() mutable { owned.reset(); }).detach();
      return;
    } catch (...) {
      // No thread: the writer went into the dropped routine and was freed with it.
    }
  }
  w.reset();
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
      case json::DataType::kString:
        w_.StartElement(name);
        if (!Text(value.StringView())) return false;
        w_.EndElement(name);
        break;
      default:
        w_.StartElement(name);
        w_.Characters(value.AsString());  // true, false, null or a number: nothing to replace
        w_.EndElement(name);
        break;
    }
    return true;
  }

  // A text in pieces of at most kTextPiece bytes, cut between characters, with the abort flag
  // looked at between them: a single value can be most of a large answer.
  static constexpr size_t kTextPiece = size_t{1} << 16;
  bool Text(std::string_view text) {
    while (text.size() > kTextPiece) {
      size_t cut = kTextPiece;
      while ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      w_.Characters(Writable(text.substr(0, cut), buf_));
      text.remove_prefix(cut);
      if (abort_ && abort_->load(std::memory_order_acquire)) return false;
    }
    w_.Characters(Writable(text, buf_));
    return true;
  }

  xml::XmlWriter& w_;
  const std::atomic<bool>* abort_;
  unsigned written_ = 0;
  std::string buf_;
};

}  // namespace

namespace {

// The bytes of the stream from its start, the stream left at its end: a memory stream's in
// place, any other's read into `read`.
std::string_view TextOf(TStream& stream, std::string& read) {
  stream.SetPosition(0);
  if (auto* mem = DynCast<TMemoryStream>(&stream)) {
    mem->SetPosition(mem->Size());
    return mem->View();
  }
  read = stream.ReadRest();
  return read;
}

xml::WriteOptions DocumentOptions() {
  xml::WriteOptions options;
  options.standalone = false;
  options.emptyElementTags = false;
  return options;
}

std::string EmptyDocument(std::string_view rootName) {
  xml::XmlWriter empty(DocumentOptions());
  empty.StartElement(rootName);
  empty.EndElement(rootName);
  return empty.Finish();
}

// Writes the document of `text` with `w`: the empty root for a text that holds no object.
// False when the abort flag stopped the writing (`w` then holds a part of it). A caller that
// can be aborted does not wait for a large tree to be freed. A text of too many distinct names
// raises json::ETooManyNames while it is read, before anything is written.
bool WriteDocument(xml::XmlWriter& w, std::string_view text, std::string_view rootName,
                   const std::atomic<bool>* pAbort) {
  std::unique_ptr<json::Document> doc = json::Document::Parse(text, pAbort);
  if (!doc && pAbort && pAbort->load(std::memory_order_acquire)) return false;
  w.StartElement(rootName);
  const bool whole =
      !doc || doc->Root().Type() != json::DataType::kObject || Converter(w, pAbort).Members(doc->Root());
  if (pAbort) json::Document::Discard(std::move(doc));
  if (whole) w.EndElement(rootName);
  return whole;
}

}  // namespace

std::string JsonStreamToUTF8XMLString(TStream& stream, std::string_view rootName, const std::atomic<bool>* pAbort) {
  std::string read;
  const std::string_view text = TextOf(stream, read);
  auto w = std::make_unique<xml::XmlWriter>(DocumentOptions());
  try {
    if (WriteDocument(*w, text, rootName, pAbort)) return w->Finish();
  } catch (const json::ETooManyNames&) {
    return EmptyDocument(rootName);
  }
  DiscardWritten(std::move(w), text.size());
  return EmptyDocument(rootName);
}

bool JsonStreamToUTF8XMLStream(TStream& stream, std::string_view rootName, TMemoryStream& target,
                               const std::atomic<bool>* pAbort) {
  std::string read;
  const std::string_view text = TextOf(stream, read);
  target.Clear();
  // Room for a document half as large again as the answer (the names written twice make it
  // larger), taken when the first piece comes: a text that holds no object writes only the
  // empty root. Room never written to takes no memory.
  xml::XmlWriter w(DocumentOptions(), [&](std::string_view bytes) {
    if (target.Size() == 0) target.Reserve(static_cast<int64_t>(text.size() / 2 * 3 + bytes.size()));
    target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  });
  const bool whole = WriteDocument(w, text, rootName, pAbort);
  if (whole) w.Finish();
  target.SetPosition(0);
  if (whole) return true;
  target.Clear();
  return false;
}

std::string JsonRootNameOf(std::string_view className) {
  size_t us = className.find('_');
  std::string_view rest = us == std::string_view::npos ? className : className.substr(us + 1);
  return std::string(rest.substr(0, rest.find("Type")));
}

}  // namespace orvo
