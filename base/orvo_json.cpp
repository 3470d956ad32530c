/*
 * Turns a JSON document into UTF-8 XML text by walking the parsed tree and sending elements
 * straight to an XML writer. JsonStreamToUTF8XMLString takes in the whole stream, parses it, opens
 * the root element and hands the root object to Converter, whose Members and Member call each
 * other down the tree. Scalar text goes through Writable on its way out.
 */
#include <orvo/base/orvo_json.h>

#include <orvo/platform/json/json.h>
#include <orvo/platform/xml/xml_writer.h>

namespace orvo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsRefusedControl(unsigned char c) noexcept { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// U+FFFE and U+FFFF, as EF BF BE and EF BF BF.
bool IsNonCharacterAt(std::string_view s, size_t i) noexcept {
  // The bound keeps all three looks inside the text, and the mask drops the lowest bit so that one
  // comparison accepts both BE and BF.
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE;
}

// `text` (valid UTF-8) with every character XML cannot hold replaced by U+FFFD.
std::string_view Writable(std::string_view text, std::string& buf) {
  size_t i = 0;
  while (i < text.size() && !IsRefusedControl(static_cast<unsigned char>(text[i])) && !IsNonCharacterAt(text, i)) ++i;
  // Text with nothing to replace comes back uncopied. Otherwise the result views `buf`, and the
  // next call with the same buffer overwrites it.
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
  explicit Converter(xml::XmlWriter& w) : w_(w) {}

  // The members of an object, each as its elements. The reader keeps nesting within the
  // document's limit, so this recursion is bounded.
  void Members(const json::Value& object) {
    for (const json::Member& m : object.Members()) {
      // A member whose name cannot be an XML element name, such as "a b", is left out with
      // everything below it.
      if (!xml::IsNcName(m.name)) continue;
      Member(m.name, m.value);
    }
  }

 private:
  void Member(std::string_view name, const json::Value& value) {
    switch (value.Type()) {
      case json::DataType::kObject:
        w_.StartElement(name);
        Members(value);
        w_.EndElement(name);
        break;
      case json::DataType::kArray:
        // An array has no element of its own: "id": [1, 2] gives two id elements, an empty array
        // gives none, and an inner array's items come out under the same name.
        for (const json::Value& item : value.Elements()) Member(name, item);
        break;
      default:
        w_.StartElement(name);
        w_.Characters(Writable(value.AsString(), buf_));
        w_.EndElement(name);
        break;
    }
  }

  xml::XmlWriter& w_;
  std::string buf_;
};

}  // namespace

std::string JsonStreamToUTF8XMLString(TStream& stream, std::string_view rootName) {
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
  std::unique_ptr<json::Document> doc = json::Document::Parse(text);

  xml::WriteOptions options;
  options.standalone = false;
  options.emptyElementTags = false;
  xml::XmlWriter w(options);
  w.StartElement(rootName);
  // A null document, or a root that is no object, leaves the root element without content.
  if (doc && doc->Root().Type() == json::DataType::kObject) Converter(w).Members(doc->Root());
  w.EndElement(rootName);
  return w.Finish();
}

std::string JsonRootNameOf(std::string_view className) {
  size_t us = className.find('_');
  // "ns_ItemType" gives "Item". Without an underscore the whole name is used, and without "Type"
  // nothing is cut from the end.
  std::string_view rest = us == std::string_view::npos ? className : className.substr(us + 1);
  return std::string(rest.substr(0, rest.find("Type")));
}

}  // namespace orvo
