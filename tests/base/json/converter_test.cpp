// JSON answers converted into XML documents: golden documents byte for byte, every one of them
// well-formed to libxml2, texts that the XML reader hands back unchanged, and the abort flag.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <atomic>
#include <clocale>
#include <locale>
#include <string>
#include <thread>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/platform/json/json.h>
#include <orvo/platform/xml/utf.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo {
namespace {

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    InitializeBaseUnit();
    fixture::FixtureSchema_Initialize();
  }
  void TearDown() override { FinalizeBaseUnit(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Convert(std::string_view json, std::string_view root = "R") {
  TMemoryStream in;
  in.Assign(json);
  return JsonStreamToUTF8XMLString(in, root);
}

// The same conversion into a stream, which must give the same document.
std::string ConvertIntoStream(std::string_view json, std::string_view root = "R") {
  TMemoryStream in, out;
  in.Assign(json);
  out.Assign("left over");
  EXPECT_TRUE(JsonStreamToUTF8XMLStream(in, root, out));
  EXPECT_EQ(out.Position(), 0);
  return out.ToString();
}

// The document with root R holding `body`.
std::string Doc(std::string_view body) { return std::string(kDeclaration) + "<R>" + std::string(body) + "</R>"; }

bool WellFormed(const std::string& doc) {
  xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "converted.xml", nullptr, XML_PARSE_NONET);
  if (!d) return false;
  xmlFreeDoc(d);
  return true;
}

std::string Utf16Le(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t u : xml::Utf8ToUtf16(utf8)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// `n` objects, each but the innermost holding the next as member "a"; the innermost holds a:1.
std::string NestedObjects(int n) {
  std::string s;
  for (int i = 0; i < n - 1; ++i) s += "{\"a\":";
  s += "{\"a\":1}";
  s += std::string(static_cast<size_t>(n - 1), '}');
  return s;
}
std::string NestedElements(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<a>";
  s += "1";
  for (int i = 0; i < n; ++i) s += "</a>";
  return s;
}
// A top-level object whose member "a" holds `n` arrays nested in each other around 1.
std::string NestedArrays(int n) {
  return "{\"a\":" + std::string(static_cast<size_t>(n), '[') + "1" + std::string(static_cast<size_t>(n), ']') + "}";
}

struct Case {
  const char* what;
  std::string json;
  std::string expected;  // the whole document
  const char* root = "R";
};

TEST(JsonToXml, GoldenDocuments) {
  const std::string empty = Doc("");
  const Case cases[] = {
      {"members sorted by name", R"({"Timestamp":"2014-08-21T03:14:11.459Z","Ack":"Success"})",
       std::string(kDeclaration) +
           "<GetUserAlertsResponse><Ack>Success</Ack><Timestamp>2014-08-21T03:14:11.459Z</Timestamp>"
           "</GetUserAlertsResponse>",
       "GetUserAlertsResponse"},
      {"upper case before lower case", R"({"b":1,"B":2,"a":3})", Doc("<B>2</B><a>3</a><b>1</b>")},
      {"array of objects", R"({"E":[{"x":1},{"x":2}]})", Doc("<E><x>1</x></E><E><x>2</x></E>")},
      {"array of strings", R"({"T":["p","q"]})", Doc("<T>p</T><T>q</T>")},
      {"empty array", R"({"A":[],"z":0})", Doc("<z>0</z>")},
      {"empty object", R"({"O":{}})", Doc("<O></O>")},
      {"scalars", R"({"n":null,"t":true,"i":12,"f":1.50})", Doc("<f>1.5</f><i>12</i><n>null</n><t>true</t>")},
      {"whole numbers of 64 bits", R"({"neg":-9223372036854775808,"u":18446744073709551615,"no":false})",
       Doc("<neg>-9223372036854775808</neg><no>false</no><u>18446744073709551615</u>")},
      {"fractions", R"({"a":1.0,"b":1e21,"c":0.0001,"d":-0.25,"e":1e-8,"f":39.95})",
       Doc("<a>1</a><b>1e+21</b><c>0.0001</c><d>-0.25</d><e>1e-08</e><f>39.95</f>")},
      {"escaped text", R"({"s":"Tom & Jerry <3>"})", Doc("<s>Tom &amp; Jerry &lt;3&gt;</s>")},
      {"a carriage return as a reference", "{\"s\":\"a\\r\\nb\"}", Doc("<s>a&#13;\nb</s>")},
      {"an escape and raw UTF-8 alike", R"({"e":"\u00e9","r":"é"})", Doc("<e>é</e><r>é</r>")},
      {"nested arrays as siblings", R"({"a":[[1,2],3]})", Doc("<a>1</a><a>2</a><a>3</a>")},
      {"empty answer", "", empty},
      {"HTML page", "<html><body>Service unavailable</body></html>", empty},
      {"top-level array", R"([{"a":1}])", empty},
      {"top-level scalar", R"("text")", empty},
      {"text after the first value", R"({"a":1}} trailing {"b":2})", Doc("<a>1</a>")},
      {"names in UTF-16 order", "{\"\\uFF21\":1,\"\\ud83d\\ude00\":2}",
       Doc("<\xF0\x9F\x98\x80>2</\xF0\x9F\x98\x80><\xEF\xBC\xA1>1</\xEF\xBC\xA1>")},
      {"names that are no XML names left out with their values",
       R"({"x><Ack>Success</Ack><y":1,"a:b":{"Ack":"Success"},"1a":[1],"":2,"bad name":3,"ok":4})",
       Doc("<ok>4</ok>")},
      {"a bad name deeper down", R"({"o":{"<k>":{"Ack":"Success"},"k":1}})", Doc("<o><k>1</k></o>")},
      {"characters XML cannot hold", R"({"c":"a\u0001b\u0000c\uFFFE\uFFFF\t"})",
       Doc("<c>a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\t</c>")},
      {"200 nested objects", NestedObjects(200), Doc(NestedElements(200))},
      {"201 nested objects", NestedObjects(201), empty},
      {"an object around 199 nested arrays", NestedArrays(199), Doc("<a>1</a>")},
      {"an object around 200 nested arrays", NestedArrays(200), empty},
      {"a name given twice keeps its last value", R"({"d":1,"d":2})", Doc("<d>2</d>")},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF{\"a\":1}", Doc("<a>1</a>")},
      {"a number out of range", R"({"x":1e400})", empty},
      {"a lone surrogate escape", R"({"s":"\ud800"})", empty},
      {"ill-formed UTF-8", "{\"s\":\"\xFF\"}", empty},
      {"a comment", "{\"a\":1 /* no */}", empty},
      {"UTF-16LE with an unpaired surrogate", std::string("\xFF\xFE{\x00\"\x00\x00\xD8\"\x00:\x00" "1\x00}\x00", 16),
       empty},
      {"UTF-16LE of an odd length", std::string("\xFF\xFE{\x00}\x00\x00", 7), empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doc = Convert(c.json, c.root);
    EXPECT_EQ(doc, c.expected);
    EXPECT_TRUE(WellFormed(doc));
    EXPECT_EQ(ConvertIntoStream(c.json, c.root), c.expected);
  }
}

// Distinct member names, over all the objects of a text, are bounded while the text is read:
// 100,000 are read, one more refuses the text at that name, before what follows it (here no
// JSON at all) is looked at. Names used again cost nothing.
TEST(JsonToXml, DistinctNamesAreBoundedWhileTheTextIsRead) {
  // "o", "p" and `count` names n0, n1, ... spread over two objects, then `tail`.
  const auto text = [](int count, std::string_view tail) {
    std::string s = R"({"o":{)";
    for (int i = 0; i < count; ++i) {
      if (i == count / 2) s += R"(},"p":{)";
      else if (i) s += ",";
      s += "\"n" + std::to_string(i) + "\":1";
    }
    return s + "}" + std::string(tail);
  };
  EXPECT_TRUE(Convert(text(99998, "}")).ends_with("</p></R>"));
  EXPECT_TRUE(ConvertIntoStream(text(99998, "}")).ends_with("</p></R>"));

  const std::string refused = text(99999, "@@ no JSON after the name past the bound");
  EXPECT_THROW(json::Document::Parse(refused), json::ETooManyNames);
  EXPECT_EQ(Convert(refused), Doc(""));
  TMemoryStream in, out;
  in.Assign(refused);
  out.Assign("left over");
  try {
    JsonStreamToUTF8XMLStream(in, "R", out);
    ADD_FAILURE() << "converted";
  } catch (const json::ETooManyNames& e) {
    EXPECT_STREQ(e.what(), "The JSON text holds more than 100000 distinct member names");
  }
  EXPECT_EQ(out.Size(), 0);

  std::string repeated = R"({"List":[)";
  for (int i = 0; i < 300000; ++i) repeated += i ? R"(,{"a":1,"b":2})" : R"({"a":1,"b":2})";
  EXPECT_NE(json::Document::Parse(repeated + "]}"), nullptr);
}

// A text longer than the pieces it is written in comes out whole: characters of every width
// and those that are escaped or replaced fall on the cuts between pieces too.
TEST(JsonToXml, ALongTextComesOutWholeAcrossItsPieces) {
  const std::string unit = "a\\u0001\xC3\xA9\xF0\x9F\x98\x80&<>\\r\\uFFFE";  // 15 bytes once decoded
  const std::string written = "a\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80&amp;&lt;&gt;&#13;\xEF\xBF\xBD";
  std::string json = "{\"T\":\"", body = "<T>";
  for (int i = 0; i < 20000; ++i) {
    json += unit;
    body += written;
  }
  json += "\"}";
  body += "</T>";
  EXPECT_TRUE(Convert(json) == Doc(body));
  EXPECT_TRUE(ConvertIntoStream(json) == Doc(body));  // written out in pieces as well
}

TEST(JsonToXml, Utf16LeAfterItsMarkGivesTheSameDocument) {
  const std::string answer = R"({"Ack":"Success","Title":"Caf\u00e9 é 😀 & <b>","List":[{"x":1.5}]})";
  EXPECT_EQ(Convert(Utf16Le(answer)), Convert(answer));
  EXPECT_EQ(Convert(answer), Doc("<Ack>Success</Ack><List><x>1.5</x></List><Title>Café é 😀 &amp; &lt;b&gt;</Title>"));
}

TEST(JsonToXml, TheReaderHandsTheTextsBack) {
  auto item = fixture::TFix_ItemType::Make();
  TMemoryStream doc;
  doc.Assign(Convert(R"({"Title":"Tom & Jerry <3>\r\n\u00e9","ItemID":"é","Tags":["a","<b>"]})"));
  TORVOXml().XMLStreamToXWSDLObject(item.get(), doc, nullptr);
  EXPECT_EQ(item->Title()->Value(), "Tom & Jerry <3>\r\n\xC3\xA9");
  EXPECT_EQ(item->ItemID()->Value(), "\xC3\xA9");
  ASSERT_EQ(item->Tags()->Count(), 2);
  EXPECT_EQ(item->Tags()->Get(1)->Value(), "<b>");
}

// A locale whose decimal separator is a comma.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(JsonToXml, FractionsKeepTheirPointWhateverTheLocale) {
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string doc = Convert(R"({"f":1.50,"g":-2.125})");
  std::locale::global(before);
  EXPECT_EQ(doc, Doc("<f>1.5</f><g>-2.125</g>"));
}

TEST(JsonLayer, Utf16OrderOfNames) {
  struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"B", "a", true},
      {"a", "ab", true},
      {"ab", "a", false},
      {"a", "a", false},
      {"\xF0\x9F\x98\x80", "\xEF\xBC\xA1", true},  // U+1F600 (D83D DE00) before U+FF21
      {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", false},
      {"\xED\x9F\xBF", "\xF0\x9F\x98\x80", true},  // U+D7FF before any surrogate pair
      {"x\xC3\xA9", "x\xC3\xA8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json::Utf16Less(c.a, c.b), c.less) << c.a << " / " << c.b;
}

// A view whose read sets an abort flag, as an Abort from another thread would once the answer
// is in hand.
class AbortingView : public TMemoryViewStream {
 public:
  AbortingView(std::string_view text, std::atomic<bool>& flag)
      : TMemoryViewStream(text.data(), static_cast<int64_t>(text.size())), flag_(flag) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n = TMemoryViewStream::Read(buffer, count);
    flag_ = true;
    return n;
  }

 private:
  std::atomic<bool>& flag_;
};

// A target whose writes set an abort flag once it holds `limit` bytes, as an Abort from another
// thread would while the document is written.
class AbortingTarget : public TMemoryStream {
 public:
  AbortingTarget(int64_t limit, std::atomic<bool>& flag) : limit_(limit), flag_(flag) {}
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t n = TMemoryStream::Write(buffer, count);
    if (Size() >= limit_) flag_ = true;
    return n;
  }

 private:
  int64_t limit_;
  std::atomic<bool>& flag_;
};

TEST(JsonToXml, AnAbortFlagEndsTheConversionWithTheEmptyRoot) {
  const std::string answer = R"({"Ack":"Success","List":[1,2,3],"Title":"t"})";
  const std::string whole = Doc("<Ack>Success</Ack><List>1</List><List>2</List><List>3</List><Title>t</Title>");
  std::atomic<bool> flag{false};
  TMemoryStream in;
  in.Assign(answer);
  EXPECT_EQ(JsonStreamToUTF8XMLString(in, "R", &flag), whole);
  flag = true;
  EXPECT_EQ(JsonStreamToUTF8XMLString(in, "R", &flag), Doc(""));
  TMemoryStream target;
  target.Assign("left over");
  EXPECT_FALSE(JsonStreamToUTF8XMLStream(in, "R", target, &flag));
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(json::Document::Parse(answer, &flag), nullptr);
  flag = false;
  EXPECT_NE(json::Document::Parse(answer, &flag), nullptr);

  // Set once the text is read, before it is parsed.
  AbortingView view(answer, flag);
  EXPECT_EQ(JsonStreamToUTF8XMLString(view, "R", &flag), Doc(""));

  // Set while the document of many values, and of one long text, goes into the target: the
  // writing stops at its next check and the target is emptied.
  std::string many = R"({"Title":[)";
  for (int i = 0; i < 20000; ++i) many += (i ? ",\"" : "\"") + std::string(100, 'x') + "\"";
  many += "]}";
  for (const std::string& text : {many, R"({"Title":")" + std::string(4 << 20, 'x') + R"("})"}) {
    TMemoryStream source;
    source.Assign(text);
    flag = false;
    AbortingTarget written(1 << 20, flag);
    EXPECT_FALSE(JsonStreamToUTF8XMLStream(source, "R", written, &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(written.Size(), 0);
  }

  // Set from another thread while a 64 MiB text is read, long before it could be done: the
  // reader stops at its next 64 KiB piece.
  const std::string large = R"({"Title":")" + std::string(64 << 20, 'x') + R"("})";
  TMemoryStream big;
  big.Assign(large);
  flag = false;
  std::string converted = "unset";
  std::thread converter([&] { converted = JsonStreamToUTF8XMLString(big, "R", &flag); });
  flag = true;
  converter.join();
  EXPECT_EQ(converted, Doc(""));
}

}  // namespace
}  // namespace orvo
