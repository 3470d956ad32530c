/*
 * Fills a request object from an XML or a JSON document. Both readers spell places as paths such
 * as "Item.Ids(0)", look up names with FindProp, get the object to fill from ChildForWriting and
 * store text with StoreText. XML is stored while it is parsed, with a stack of frames for the open
 * elements. JSON is first built into a Node tree by TreeBuilder, then walked by JsonWalk, so a
 * syntax error is found before anything is stored. An error met while storing leaves the object
 * partly filled.
 */
#include <orvo/base/pnv/orvo_pnv_documents.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/pnv/pnv_steps.h>
#include <orvo/platform/xml/sax_reader.h>

namespace orvo {

using namespace pnv_detail;

namespace {

constexpr std::string_view kSchemaInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";

std::string Join(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string Indexed(const std::string& path, int32_t index) { return path + "(" + std::to_string(index) + ")"; }

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The property `name` of `obj`, or null; no message is made.
const PropInfo* LookupProp(const TXWSDLClass& obj, std::string_view name) {
  // FindProp reports an unknown name by throwing; this turns that one error into null and lets
  // other exceptions pass.
  try {
    return &FindProp(obj, name, {});
  } catch (const EPnvReadError&) {
    return nullptr;
  }
}

// ---- XML ------------------------------------------------------------------------------------

class XmlRequestReader final : public xml::ContentHandler {
 public:
  XmlRequestReader(TXWSDLClass& root, std::string_view rootName) : root_(root), rootName_(rootName) {}

  void StartElement(std::string_view, std::string_view localName, std::string_view qName,
                    const xml::Attributes& attributes) override {
    // The credentials are left out only as a direct child of the root, when exactly one frame is
    // open. Inside them each start tag adds one and each end tag takes one off, whatever the
    // names, and no frames are pushed.
    if (skipping_ > 0 || (frames_.size() == 1 && localName == kCredentials)) {
      ++skipping_;
      return;
    }
    if (frames_.empty()) {
      if (!SameTextAscii(localName, rootName_))
        throw ERequestDocumentError("the root element is " + std::string(qName) + ": give " + std::string(rootName_));
      frames_.push_back({&root_, {}, {}, false});
    } else {
      Frame& holder = frames_.back();
      // Lets EndElement tell blanks between child elements from a value that is itself blank.
      holder.hasElements = true;
      std::string where = Join(holder.path, localName);
      TXWSDLClass* child = &ChildForWriting(*holder.obj, FindProp(*holder.obj, localName, where), localName, where);
      // The count before the new item is made is that item's index, so the first gets "(0)".
      // Taking it after New would make the paths in messages one too high.
      if (auto* list = DynCast<TXWSDLArray>(child)) {
        where = Indexed(where, list->Count());
        child = list->New();
      }
      frames_.push_back({child, std::move(where), {}, false});
    }
    // Taken after the push, because growing the vector can move the frames and leave earlier
    // references dangling.
    Frame& f = frames_.back();
    for (int i = 0; i < attributes.Count(); ++i) {
      // Attributes of the schema-instance namespace, such as xsi:type, describe the element itself
      // and are no properties of the object.
      if (attributes.NamespaceUri(i) == kSchemaInstanceNs) continue;
      std::string_view name = attributes.LocalName(i);
      std::string where = Join(f.path, name);
      TXWSDLClass& target = ChildForWriting(*f.obj, FindProp(*f.obj, name, where), name, where);
      if (DynCast<TXWSDLArray>(&target))
        throw EPnvReadError(where, std::string(name) + " is a list: give its items as elements");
      StoreText(target, attributes.Value(i), where);
    }
  }

  void EndElement(std::string_view, std::string_view, std::string_view) override {
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    // Moved out before the pop, since the text and path are still needed below.
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    const std::string where = f.path.empty() ? std::string(rootName_) : f.path;
    if (DynCast<TXWSDLType>(f.obj)) {
      // A value with attributes written as elements may have blanks between them.
      if (!f.text.empty() && !(f.hasElements && IsBlank(f.text))) StoreText(*f.obj, f.text, where);
    } else if (!IsBlank(f.text)) {
      RefuseObjectValue(*f.obj, where);
    }
  }

  void Characters(std::string_view text) override {
    if (!frames_.empty() && skipping_ == 0) frames_.back().text.append(text);
  }

 private:
  struct Frame {
    TXWSDLClass* obj;
    std::string path;  // below the root, as pairs spell it
    std::string text;
    bool hasElements;
  };
  // The credentials a request writer puts first in the documents it sends come from the session,
  // even for the requests whose class has them: a document as sent (a capture, its token
  // masked, say) reads, and they are left out.
  static constexpr std::string_view kCredentials = "RequesterCredentials";
  TXWSDLClass& root_;
  // A view: the name given to the constructor must outlive the reader.
  std::string_view rootName_;
  std::vector<Frame> frames_;
  int skipping_ = 0;  // the depth inside the element left out
};

// ---- JSON -----------------------------------------------------------------------------------

// Objects and arrays nested deeper than this are not read.
constexpr size_t kMaxNesting = 200;

// A JSON value as written: members in document order, scalars with their text.
struct Node {
  enum class Kind : uint8_t { kNull, kScalar, kObject, kArray } kind = Kind::kNull;
  std::string name;  // of a member
  std::string text;  // of a scalar
  std::vector<Node> children;
};

// What the text says where it stops being JSON, in words of ours.
std::string SyntaxMessage(std::string_view text, size_t position) {
  // Handles empty and blank text first, so that the size less one below cannot wrap around.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "not JSON: the text is empty";
  // `position` counts the characters read, the one at fault included; past the end, the text's
  // last character is where it stops.
  const bool ended = position == 0 || position > text.size();
  // In a text of six characters, position 6 is the last one: `at` is 5 and, on the first line, the
  // column is 6. Position 7 means that the text ended too early.
  const size_t at = ended ? text.size() - 1 : position - 1;
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  // The column counts bytes, so a two-byte character before the fault moves it by two.
  std::string where = "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
  if (ended) return "not JSON: the text ends at " + where + " before the document does";
  // Looks back over blanks to recognise a trailing comma, as in "[1, ]". At offset 0 there is
  // nothing before, and subtracting one would wrap.
  size_t before = at == 0 ? std::string_view::npos : text.find_last_not_of(" \t\r\n", at - 1);
  if (before != std::string_view::npos && text[before] == ',' && (text[at] == '}' || text[at] == ']'))
    return "not JSON: a comma with nothing after it before \"" + std::string(1, text[at]) + "\" at " + where;
  // The character at fault, whole (a UTF-8 sequence), controls and other bytes in hex.
  size_t end = at + 1;
  while (end < text.size() && end < at + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  std::string shown;
  for (char c : text.substr(at, end - at)) {
    auto u = static_cast<unsigned char>(c);
    // A high byte standing alone is not a whole character, so E9 is shown as "\xE9"; within a
    // longer sequence the bytes are kept as they are.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && end - at == 1)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return "not JSON at " + where + (shown.empty() ? std::string() : ": unexpected \"" + shown + "\"");
}

// Builds the tree from nlohmann-json's events.
class TreeBuilder {
 public:
  using Json = nlohmann::json;
  // Keeps a view for error messages, so the text must outlive the builder.
  explicit TreeBuilder(std::string_view text) : text_(text) {}

  bool null() { return Add(Node{}); }
  bool boolean(bool v) { return Scalar(v ? "true" : "false"); }
  bool number_integer(Json::number_integer_t v) { return Scalar(std::to_string(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return Scalar(std::to_string(v)); }
  // Takes the number as written, so 1.10 stays "1.10" and does not go through a double.
  bool number_float(Json::number_float_t, const Json::string_t& written) { return Scalar(written); }
  bool string(Json::string_t& v) { return Scalar(std::move(v)); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return Open(Node::Kind::kObject); }
  bool key(Json::string_t& k) {
    // Held until the next value starts, which takes it as its name.
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Node::Kind::kArray); }
  bool end_array() { return Close(); }
  template <class E>
  bool parse_error(std::size_t position, const std::string&, const E&) {
    error_ = SyntaxMessage(text_, position);
    return false;
  }

  const std::string& Error() const { return error_; }
  Node& Root() { return root_; }

 private:
  bool Scalar(std::string text) {
    Node n;
    n.kind = Node::Kind::kScalar;
    n.text = std::move(text);
    return Add(std::move(n));
  }
  bool Open(Node::Kind kind) {
    // With 200 objects and arrays open, the next one is refused. This also bounds the recursion of
    // JsonWalk over the finished tree.
    if (open_.size() >= kMaxNesting) {
      error_ = "not read: the document is nested deeper than " + std::to_string(kMaxNesting) + " levels";
      return false;
    }
    Node n;
    n.kind = kind;
    // The key is taken before the push: afterwards the new node would be the innermost one and
    // would no longer see its holder.
    TakeKey(n);
    open_.push_back(std::move(n));
    return true;
  }
  bool Close() {
    // A node joins its holder when it closes, with its children complete, and the last one to
    // close becomes the root.
    Node n = std::move(open_.back());
    open_.pop_back();
    return Place(std::move(n));
  }
  bool Add(Node n) {
    TakeKey(n);
    return Place(std::move(n));
  }
  void TakeKey(Node& n) {
    // Array items stay nameless; only members of an object take a key.
    if (!open_.empty() && open_.back().kind == Node::Kind::kObject) n.name = std::move(key_);
  }
  bool Place(Node n) {
    if (open_.empty()) root_ = std::move(n);
    else open_.back().children.push_back(std::move(n));
    return true;
  }

  std::string_view text_;
  std::vector<Node> open_;
  std::string key_;
  Node root_;
  std::string error_;
};

struct JsonWalk {
  void Into(TXWSDLClass& obj, const Node& v, const std::string& where) {
    switch (v.kind) {
      case Node::Kind::kNull:
        // A null stores nothing and leaves the object as it is.
        return;
      case Node::Kind::kScalar:
        StoreText(obj, v.text, where);
        return;
      case Node::Kind::kArray:
        throw EPnvReadError(where, "an array where one value or object goes");
      case Node::Kind::kObject:
        break;
    }
    const bool value = DynCast<TXWSDLType>(&obj) != nullptr;
    for (const Node& m : v.children) {
      // A value with attributes: its own text is the member "Value".
      if (value && SameTextAscii(m.name, "Value") && !LookupProp(obj, m.name)) {
        if (m.kind == Node::Kind::kObject || m.kind == Node::Kind::kArray)
          throw EPnvReadError(where, "\"" + m.name + "\" holds the value's text: give it a string or a number");
        // A null "Value" is accepted and stores nothing.
        if (m.kind == Node::Kind::kScalar) StoreText(obj, m.text, where);
        continue;
      }
      Member(obj, m, where);
    }
  }

  void Member(TXWSDLClass& holder, const Node& m, const std::string& path) {
    const std::string where = Join(path, m.name);
    TXWSDLClass& child = ChildForWriting(holder, FindProp(holder, m.name, where), m.name, where);
    auto* list = DynCast<TXWSDLArray>(&child);
    if (!list) {
      if (m.kind == Node::Kind::kArray)
        throw EPnvReadError(where, m.name + " is not a list: give one value or object, not an array");
      Into(child, m, where);
      return;
    }
    // A single value stands for a list of one, so "Ids": "7" reads like "Ids": ["7"]. A null in
    // place of the array adds no item.
    if (m.kind != Node::Kind::kArray) {
      if (m.kind != Node::Kind::kNull) Item(*list, m, where);  // one item given alone
      return;
    }
    for (const Node& item : m.children) Item(*list, item, where);
  }

  void Item(TXWSDLArray& list, const Node& v, const std::string& where) {
    // Continues from what the list already holds: when a member is given twice, the second array's
    // items follow those of the first.
    const std::string at = Indexed(where, list.Count());
    if (v.kind == Node::Kind::kArray) throw EPnvReadError(at, "an array in an array: give the items in one array");
    // The item is made before its content is looked at, so a null inside an array still takes up
    // an index.
    Into(*list.New(), v, at);
  }
};

}  // namespace

void XMLRequestToXWSDLObject(TXWSDLClass& obj, std::string_view text, std::string_view rootName) {
  XmlRequestReader reader(obj, rootName);
  try {
    // Just the parser's own errors are reworded here; messages about names and values raised by
    // the reader keep their type and path.
    xml::ParseBytes(reader, text);
  } catch (const xml::ParseError& e) {
    throw ERequestDocumentError(std::string("not well-formed XML: ") + e.what());
  } catch (const xml::EncodingError& e) {
    throw ERequestDocumentError(std::string("not readable XML: ") + e.what());
  }
}

void JsonRequestToXWSDLObject(TXWSDLClass& obj, std::string_view text, std::string_view rootName) {
  TreeBuilder builder(text);
  bool read = false;
  try {
    // The last argument makes the parse strict, so text after the end of the document is an error.
    read = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const nlohmann::json::exception&) {
    read = false;
  }
  // The builder has no message when the parse ended without one of its own errors, and the short
  // text is used then.
  if (!read) throw ERequestDocumentError(builder.Error().empty() ? "not JSON" : builder.Error());
  const Node& root = builder.Root();
  if (root.kind != Node::Kind::kObject)
    throw ERequestDocumentError("not a JSON object: give the request's members in one, as {\"ItemID\": \"1\"}");
  const Node* content = &root;
  // The request may come bare or wrapped: for the root name "GetItemRequest", {"GetItemRequest":
  // {"ItemID": "1"}} and {"ItemID": "1"} fill the object alike.
  if (root.children.size() == 1) {
    const Node& only = root.children.front();
    if (SameTextAscii(only.name, rootName) && only.kind == Node::Kind::kObject) {
      content = &only;
    } else if (!LookupProp(obj, only.name) && only.name.size() > 7 &&
               SameTextAscii(std::string_view(only.name).substr(only.name.size() - 7), "Request")) {
      throw ERequestDocumentError("the document holds a " + only.name + ": give a " + std::string(rootName) +
                                  " or its content");
    }
  }
  JsonWalk{}.Into(obj, *content, {});
}

}  // namespace orvo
