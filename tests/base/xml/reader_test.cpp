#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/zip/orvo_zip.h>
#include <orvo/platform/rtl/debuglog.h>
#include <orvo/platform/xml/sax_reader.h>
#include <orvo/platform/xml/utf.h>
#include "tests/base/model/fixture/fixture_schema.h"
#include "tests/support/small_reads_stream.h"

namespace orvo {
namespace {

using namespace fixture;

void Read(TXWSDLClass* obj, std::string_view text, const std::atomic<bool>* abort = nullptr) {
  TMemoryStream s;
  s.Assign(text);
  TORVOXml().XMLStreamToXWSDLObject(obj, s, abort);
}

// Runs `body` with each reader road chosen in turn.
template <class F>
void OnBothRoads(F&& body) {
  for (xml::ReaderRoad road : {xml::ReaderRoad::kOwn, xml::ReaderRoad::kLibxml2}) {
    SCOPED_TRACE(road == xml::ReaderRoad::kOwn ? "own tokenizer" : "libxml2");
    xml::SetReaderRoad(road);
    body();
  }
  xml::SetReaderRoad(xml::ReaderRoad::kOwn);
}

// A text stored straight from the parser's view when it comes in one piece, joined when
// comments, CDATA sections or references split it.
TEST(XmlReader, TextsReachTheirObjectsWholeHoweverTheyAreSplit) {
  OnBothRoads([] {
    const struct {
      const char* doc;
      const char* title;
    } cases[] = {
        {"<I><Title>plain</Title></I>", "plain"},
        {"<I><Title>a&amp;b &lt;c&gt;</Title></I>", "a&b <c>"},
        {"<I><Title>a<!--c-->b<?pi x?>c</Title></I>", "abc"},
        {"<I><Title>a&amp;<!--c-->b&#x41;<![CDATA[<c>]]>d</Title></I>", "a&bA<c>d"},
        {"<I><Title><![CDATA[x]]><![CDATA[y]]></Title></I>", "xy"},
        {"<I><Title>l1\r\nl2</Title></I>", "l1\nl2"},
        {"<I><Title>one</Title><Title>two &amp; three</Title></I>", "two & three"},
    };
    for (const auto& c : cases) {
      auto item = TFix_ItemType::Make();
      Read(item.get(), c.doc);
      EXPECT_EQ(item->Title()->Value(), c.title) << c.doc;
    }
    auto item = TFix_ItemType::Make();
    Read(item.get(), "<I><Quantity>1<!--x-->2</Quantity></I>");
    EXPECT_EQ(item->Quantity()->Value(), 12);
  });
}

// Names that bind to nothing cost every parser time and memory (libxml2's dictionary more than
// linearly); beyond 100,000 distinct ones in a document the read is refused, saying why, where
// they stand among the known elements or inside a skipped one.
TEST(XmlReader, DistinctUnknownNamesAreBounded) {
  const auto doc = [](int names, bool inSkipped) {
    std::string d = "<I><Title>t</Title>";
    if (inSkipped) d += "<Extra>";
    for (int i = 0; i < names; ++i) d += "<u" + std::to_string(i) + (i % 2 ? "/>" : " a" + std::to_string(i) + "=\"1\"/>");
    if (inSkipped) d += "</Extra>";
    return d + "<ItemID>9</ItemID></I>";
  };
  OnBothRoads([&] {
    for (bool inSkipped : {false, true}) {
      auto item = TFix_ItemType::Make();
      Read(item.get(), doc(30000, inSkipped));
      EXPECT_EQ(item->ItemID()->Value(), "9");
      try {
        Read(item.get(), doc(100001, inSkipped));
        ADD_FAILURE() << "read";
      } catch (const EXmlReadError& e) {
        EXPECT_EQ(e.Reason(), "The document holds more than 100000 distinct names that bind to nothing");
      }
      EXPECT_TRUE(item->ItemID()->IsNull());
    }
  });
}

TEST(XmlReader, BindsByLocalNameIgnoringCaseAndEscapesReservedNames) {
  auto item = TFix_ItemType::Make();
  Read(item.get(),
       "<x:AnyRoot xmlns:x=\"urn:x\" xmlns=\"urn:d\"><ITEMID>5</ITEMID><x:title> Pen </x:title>"
       "<Specifics><name>Colour</name><Value>Black</Value><value>Gold</value></Specifics>"
       "<Price currencyID=\"EUR\" unknownAttr=\"1\">3.5</Price></x:AnyRoot>");
  EXPECT_EQ(item->ItemID()->Value(), "5");
  EXPECT_EQ(item->Title()->Value(), "Pen");
  ASSERT_EQ(item->Specifics()->Count(), 1);
  EXPECT_EQ(item->Specifics()->Get(0)->Name_()->Value(), "Colour");
  ASSERT_EQ(item->Specifics()->Get(0)->Value()->Count(), 2);
  EXPECT_EQ(item->Specifics()->Get(0)->Value()->Get(1)->Value(), "Gold");
  EXPECT_EQ(item->Price()->Value(), 3.5);
  EXPECT_TRUE(item->Price()->currencyID()->is_EUR());
}

TEST(XmlReader, ValueElementOptionGivesAValueObjectItsText) {
  // An amount as an answer converted from JSON carries it; a complex type's own Value property
  // and an unknown Value of a complex type are read as always.
  const char* doc =
      "<I><Price><CurrencyID>EUR</CurrencyID><Value>39.95</Value></Price><Title><VALUE>t</VALUE></Title>"
      "<Parameters><Value>v</Value><ParamID>p</ParamID></Parameters><Shipping><Value>9</Value>"
      "<Service>s</Service></Shipping></I>";
  for (bool option : {false, true}) {
    SCOPED_TRACE(option);
    auto item = TFix_ItemType::Make();
    TMemoryStream in;
    in.Assign(doc);
    TORVOXml reader;
    reader.SetValueElementIsValue(option);
    reader.XMLStreamToXWSDLObject(item.get(), in, nullptr);
    EXPECT_TRUE(item->Price()->currencyID()->is_EUR());
    EXPECT_EQ(item->Price()->IsNull(), !option);
    EXPECT_EQ(item->Title()->IsNull(), !option);
    if (option) {
      EXPECT_EQ(item->Price()->Value(), 39.95);
      EXPECT_EQ(item->Title()->Value(), "t");
    }
    ASSERT_EQ(item->Parameters()->Count(), 1);
    EXPECT_EQ(item->Parameters()->Get(0)->Value()->Value(), "v");
    EXPECT_EQ(item->Parameters()->Get(0)->ParamID()->Value(), "p");
    EXPECT_EQ(item->Shipping()->Service()->Value(), "s");
  }
}

struct TextCase {
  const char* doc;
  bool null;
  const char* text;
};

TEST(XmlReader, TextGathering) {
  const TextCase cases[] = {
      {"<I><Title></Title></I>", true, ""},
      {"<I><Title/></I>", true, ""},
      {"<I><Title>   </Title></I>", false, ""},
      {"<I><Title>a<b>x<b>y</b>z</b>cd</Title></I>", false, "cd"},
      {"<I><Title>a<![CDATA[<raw>]]>&amp;&#65;</Title></I>", false, "a<raw>&A"},
      {"<I><Title>one</Title><Title>two</Title></I>", false, "two"},
  };
  for (const auto& c : cases) {
    auto item = TFix_ItemType::Make();
    Read(item.get(), c.doc);
    EXPECT_EQ(item->Title()->IsNull(), c.null) << c.doc;
    if (!c.null) {
      EXPECT_EQ(item->Title()->Value(), c.text) << c.doc;
    }
  }
}

TEST(XmlReader, UnknownSubtreesAreSkippedWithOneDebugLine) {
  std::vector<std::string> lines;
  SetDebugHook([&](std::string_view l) { lines.emplace_back(l); });
  auto item = TFix_ItemType::Make();
  Read(item.get(), "<I><Extra><Extra><Title>no</Title></Extra><Title>no</Title></Extra><Title>yes</Title></I>");
  SetDebugHook({});
  EXPECT_EQ(item->Title()->Value(), "yes");
  EXPECT_EQ(lines, std::vector<std::string>{"ORVO: XML TAG Invalid : Extra"});
}

// A skipped subtree long enough that a stream's window moves on several times within it, and
// holding elements of its own name: the skip still ends at its own end tag.
TEST(XmlReader, AnUnknownSubtreeIsSkippedWholeAcrossAStreamsWindows) {
  std::string doc = "<I><Extra>";
  for (int i = 0; i < 40000; ++i) doc += "<Extra><Title>no</Title></Extra>";
  doc += "<Title>no</Title></Extra><Title>yes</Title></I>";
  OnBothRoads([&] {
    for (const int64_t told : {static_cast<int64_t>(doc.size()), int64_t{0}}) {
      testsupport::PiecesStream s(doc, told, 4096);
      auto item = TFix_ItemType::Make();
      TORVOXml().XMLStreamToXWSDLObject(item.get(), s, nullptr);
      EXPECT_EQ(item->Title()->Value(), "yes");
    }
  });
}

TEST(XmlReader, ValueRootsKeepTheirTextAndRootAttributesFillTheTarget) {
  auto amount = TFix_AmountType::Make();
  Read(amount.get(), "<Anything currencyID=\"GBP\">12.5</Anything>");
  EXPECT_EQ(amount->Value(), 12.5);
  EXPECT_TRUE(amount->currencyID()->is_GBP());
  auto copy = TFix_AmountType::Make();
  copy->CopyFrom(*amount);
  EXPECT_EQ(copy->Value(), 12.5);
  EXPECT_TRUE(copy->currencyID()->is_GBP());
}

TEST(XmlReader, FailuresFreezeTheParseAndRaiseAtTheEnd) {
  struct {
    const char* doc;
    const char* keptTitle;  // what was read before the failure
    bool itemIdRead;        // whether ItemID, read after the failing spot, was set
    const char* reason;     // the start of the reason the failure gives
  } cases[] = {
      {"<I><Title>t</Title><Condition>Broken</Condition><ItemID>9</ItemID></I>", "t", false,
       " Enum Value Undefined - TFix_ConditionCodeType : Broken"},  // closed enum
      {"<I><Title>t</Title><ItemID>1</ItemID>", "t", true, "The input ends inside element I"},  // not well-formed at its end
      {"<!DOCTYPE I [<!ENTITY e \"boom\">]><I><Title>&e;</Title></I>", nullptr, false, "DOCTYPE is not allowed"},
  };
  for (const auto& c : cases) {
    auto item = TFix_ItemType::Make();
    try {
      Read(item.get(), c.doc);
      ADD_FAILURE() << c.doc;
    } catch (const EXmlReadError& e) {
      EXPECT_STREQ(e.what(), "XMLStreamToXWSDLObject : SAX Parsing Exception");
      EXPECT_EQ(e.Reason().rfind(c.reason, 0), 0u) << e.Reason();
    }
    if (c.keptTitle) {
      EXPECT_EQ(item->Title()->Value(), c.keptTitle);
    }
    EXPECT_EQ(item->ItemID()->IsNull(), !c.itemIdRead) << c.doc;
  }
  auto item = TFix_ItemType::Make();
  try {
    item->FromUnicodeString(u"<I><Title>t</Title>");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ObjectFromXMLStream : SAX Parsing Exception");
  }
}

TEST(XmlReader, AbortBeforeAndDuringTheParse) {
  auto item = TFix_ItemType::Make();
  item->Title()->SetValue("old");
  std::atomic<bool> abort{true};
  EXPECT_NO_THROW(Read(item.get(), "<I><Title>new</Title></I>", &abort));
  EXPECT_EQ(item->Title()->Value(), "old");  // not even cleared
  // A flag set while reading (here by the debug line of the unknown element Stop) stops the
  // read at the next element start, quietly: the second item is never made.
  abort = false;
  SetDebugHook([&](std::string_view line) {
    if (line == "ORVO: XML TAG Invalid : Stop") abort = true;
  });
  auto req = TFix_AddThingsRequest::Make();
  EXPECT_NO_THROW(Read(req.get(), "<R><Item><Title>a</Title></Item><Stop>x</Stop><Item><Title>b</Title></Item></R>",
                       &abort));
  SetDebugHook({});
  ASSERT_EQ(req->Item()->Count(), 1);
  EXPECT_EQ(req->Item()->Get(0)->Title()->Value(), "a");
}

TEST(XmlReader, RoundTripsThroughEveryForm) {
  auto item = TFix_ItemType::Make();
  item->Title()->SetValue("Füller");
  item->Picture()->LoadFromString(std::string("\0\1\2binary", 9));
  item->StartTime()->SetW3CValue("2024-01-05T10:20:30.250Z");
  item->Tags()->New()->SetValue("a");
  item->Tags()->New()->SetValue("b");
  item->Price()->SetValue(2);
  item->Price()->currencyID()->set_USD();
  std::u16string text = item->ToUnicodeString();
  auto viaText = TFix_ItemType::Make();
  viaText->FromUnicodeString(text);
  EXPECT_EQ(viaText->ToUnicodeString(), text);
  EXPECT_EQ(viaText->Picture()->Value().ToString(), std::string("\0\1\2binary", 9));
  auto dir = std::filesystem::temp_directory_path() / ("orvo_xml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "item.xml").string();
  item->SaveToFile(file, "ItemDoc", "urn:ns", "UTF-16", true);
  auto viaFile = TFix_ItemType::Make();
  viaFile->LoadFromFile(file);
  EXPECT_EQ(viaFile->ToUnicodeString(), text);
  EXPECT_THROW(viaFile->LoadFromFile((dir / "missing.xml").string()), EFOpenError);
  std::filesystem::remove_all(dir);
  auto other = TFix_ShippingType::Make();
  try {
    other->CopyFrom(*item);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TXWSDLClass.CopyFrom : FromObject must be TFix_ShippingType");
  }
  auto fresh = TFix_ItemType::Make();
  EXPECT_EQ(fresh->ToUnicodeString(), u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><TFix_ItemType/>");
}

using testsupport::PiecesStream;

// Every kind of stream gives the same tree from its position, and is left at its end: a memory
// stream, a view of bytes held elsewhere, a file stream (a large one mapped, its pages let go as
// the parse passes them while the names met early are still compared against), the file read by
// the engine, and streams that tell their size, less than they hold or none.
TEST(XmlReader, EveryKindOfStreamReadsTheSameFromItsPosition) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvo_xml_kinds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const int items : {3, 90000}) {  // the second about 10 MB: a mapped file, its pages let go as it is read
    std::string doc = "junk before<R xmlns=\"urn:x\">";
    for (int i = 0; i < items; ++i)
      doc += "<Item><Title>item " + std::to_string(i) + " &amp; more</Title><Quantity>" + std::to_string(i % 97) +
             "</Quantity><Tags>t" + std::to_string(i % 5) + "</Tags></Item>";
    doc += "</R>";
    const int64_t from = 11;  // after the junk
    const std::string file = (dir / "doc.xml").string();
    {
      TMemoryStream m;
      m.Assign(doc);
      m.SaveToFile(file);
    }
    OnBothRoads([&] {
      const auto expect = [&](TStream* s, const std::function<void(TXWSDLClass*)>& read, const char* kind) {
        SCOPED_TRACE(kind);
        auto req = TFix_AddThingsRequest::Make();
        read(req.get());
        ASSERT_EQ(req->Item()->Count(), items);
        for (const int i : {0, items / 2, items - 1}) {
          EXPECT_EQ(req->Item()->Get(i)->Title()->Value(), "item " + std::to_string(i) + " & more");
          EXPECT_EQ(req->Item()->Get(i)->Quantity()->Value(), i % 97);
          EXPECT_EQ(req->Item()->Get(i)->Tags()->Get(0)->Value(), "t" + std::to_string(i % 5));
        }
        if (s) {
          EXPECT_EQ(s->Position(), s->Size());
        }
      };
      TORVOXml x;
      TMemoryStream memory;
      memory.Assign(doc);
      memory.SetPosition(from);
      expect(&memory, [&](TXWSDLClass* o) { x.XMLStreamToXWSDLObject(o, memory, nullptr); }, "memory stream");
      TMemoryViewStream view(doc.data(), static_cast<int64_t>(doc.size()));
      view.SetPosition(from);
      expect(&view, [&](TXWSDLClass* o) { x.XMLStreamToXWSDLObject(o, view, nullptr); }, "view");
      TFileStream f(file, TFileMode::fmOpenRead);
      f.SetPosition(from);
      expect(&f, [&](TXWSDLClass* o) { x.XMLStreamToXWSDLObject(o, f, nullptr); }, "file stream");
      const std::string_view body = std::string_view(doc).substr(static_cast<size_t>(from));
      for (const int64_t told : {static_cast<int64_t>(body.size()), int64_t{0}, int64_t{100}}) {
        PiecesStream p(body, told, 5);
        expect(nullptr, [&](TXWSDLClass* o) { x.XMLStreamToXWSDLObject(o, p, nullptr); }, "other stream");
      }
    });
    // The engine's own read of a file starts at its start: the junk refuses it.
    auto req = TFix_AddThingsRequest::Make();
    EXPECT_THROW(TORVOXml().XMLFileToXWSDLObject(req.get(), file, nullptr), EXmlReadError);
    {
      TMemoryStream m;
      m.Assign(doc.substr(static_cast<size_t>(from)));
      m.SaveToFile(file);
    }
    req->LoadFromFile(file);
    EXPECT_EQ(req->Item()->Count(), items);
  }
  std::filesystem::remove_all(dir);
}

TEST(StreamConversions, ReencodeFromTheStartIntoUtf16) {
  TMemoryStream src;
  src.Assign("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a xmlns=\"urn:a\" k=\"v\"><b>t</b></a>");
  src.SetPosition(10);
  TMemoryStream dst;
  dst.Assign(std::string(300, 'x'));
  TORVOXml x;
  x.XMLStreamToXMLStream(src, dst, true, "UTF-8", false);
  EXPECT_EQ(dst.ToString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a xmlns=\"urn:a\" k=\"v\"><b>t</b></a>");
  std::u16string wide = x.XMLStreamToWideString(src, true);
  EXPECT_EQ(wide, u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a xmlns=\"urn:a\" k=\"v\"><b>t</b></a>");
  EXPECT_EQ(x.XMLStreamToWideString(src, false), u"<a xmlns=\"urn:a\" k=\"v\"><b>t</b></a>");
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

TEST(ZipConversions, SaveAndLoadSingleEntryArchives) {
  auto dir = std::filesystem::temp_directory_path() / ("orvo_zipconv_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto item = fixture::TFix_ItemType::Make();
  item->Title()->SetValue("zipped");
  std::string plain = (dir / "plain.zip").string(), named = (dir / "named.zip").string();
  item->SaveToZipFile(plain, "  ");
  item->SaveToZipFile(named, "Thing");
  TORVOZipArchive a;
  a.LoadFromFile(plain);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a.File(0).Name(), "TFix_ItemType.xml");
  TORVOZipArchive b;
  b.LoadFromFile(named);
  EXPECT_EQ(b.File(0).Name(), "Thing.xml");
  TMemoryStream content;
  b.File(0).GetUncompressedStream(content);
  EXPECT_NE(content.ToString().find("<Thing><Title>zipped</Title></Thing>"), std::string::npos);
  auto back = fixture::TFix_ItemType::Make();
  back->LoadFromZipFile(named);
  EXPECT_EQ(back->Title()->Value(), "zipped");
  // The first of several entries is read; an empty archive raises and clears nothing.
  TMemoryStream second;
  second.Assign("<x><Title>second</Title></x>");
  b.AddFile("second.xml", second, 0);
  b.SaveToFile(named);
  back->LoadFromZipFile(named);
  EXPECT_EQ(back->Title()->Value(), "zipped");
  TORVOZipArchive empty;
  std::string emptyFile = (dir / "empty.zip").string();
  empty.SaveToFile(emptyFile);
  EXPECT_THROW(back->LoadFromZipFile(emptyFile), EListError);
  EXPECT_EQ(back->Title()->Value(), "zipped");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvo
