// Demo: builds a small tree of schema objects, fills some values, prints what the tree holds
// by walking it through the property cache, then writes it as XML and reads it back.
#include <cstdio>
#include <string>

#include <orvo/base/engine/orvo_base_unit.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/model/xwsdl.h>
#include "tests/base/model/fixture/fixture_schema.h"

using namespace orvo;
using namespace orvo::fixture;

namespace {

// Declared ahead because Print and PrintChildren call each other.
void Print(const TXWSDLClass& obj, const std::string& name, int depth);

void PrintChildren(const TXWSDLClass& obj, int depth) {
  RTTIEntry e(&obj, obj.getRTTIID());
  for (int i = 0; i < e->PropCnt; ++i) {
    auto* child = DynCast<TXWSDLClass>(TORVORTTICache::AsObject(e.get(), i, &obj));
    // Properties that are not schema objects and objects that report null get no line, so the
    // output shows only what was filled in.
    if (!child || child->IsNull()) continue;
    std::string name = TORVORTTICache::Name(e.get(), i);
    if (auto* list = DynCast<TXWSDLArray>(child)) {
      // The array gets no line of its own: its elements print at the depth it would have had, as
      // name[0], name[1] and so on. They are not tested for null here.
      for (int32_t k = 0; k < list->Count(); ++k) Print(*list->Get(k), name + "[" + std::to_string(k) + "]", depth);
    } else {
      Print(*child, obj.PropertyIsAttribute(name) ? "@" + name : name, depth);
    }
  }
}

void Print(const TXWSDLClass& obj, const std::string& name, int depth) {
  std::string line(static_cast<size_t>(depth) * 2, ' ');
  line += name;
  // A value does not end the walk: an object such as a price can hold an amount and a currency, so
  // its properties still follow one level deeper.
  if (auto* v = DynCast<TXWSDLType>(&obj); v && !v->IsNull()) line += " = \"" + v->GetW3CValue() + "\"";
  line += "  (" + std::string(obj.ClassName()) + ")";
  std::puts(line.c_str());
  PrintChildren(obj, depth + 1);
}

}  // namespace

int main() {
  // Declared first, so it is destroyed last, after the objects below and after the fixture's
  // finalize call at the end of main.
  BaseUnitScope base;
  FixtureSchema_Initialize();

  auto request = TFix_AddThingsRequest::Make();
  request->Version()->SetValue("1423");
  request->Note()->SetValue("Two things for sale");

  // New adds an element to the list and returns it for filling; the second call further down
  // brings the count to 2.
  TFix_ItemType* item = request->Item()->New();
  item->ItemID()->SetValue("110012345678");
  item->Title()->SetValue("Vintage fountain pen");
  item->Quantity()->SetValue(1);
  item->Price()->SetValue(19.99);
  item->Price()->currencyID()->set_USD();
  item->Condition()->set_Used();
  item->StartTime()->SetW3CValue("2024-01-05T10:20:30.250Z");
  item->Duration()->Encode(0, 0, 0, 7, 0, 0, 0, 0);
  item->Shipping()->Cost()->SetValue(4.5);
  item->Shipping()->Cost()->currencyID()->set_USD();
  item->Shipping()->Service()->SetValue("USPSPriority");
  TFix_NameValueType* spec = item->Specifics()->New();
  spec->Name_()->SetValue("Colour");
  // Two elements of one list under a single name, which the walk prints with the indexes 0 and 1.
  spec->Value()->New()->SetValue("Black");
  spec->Value()->New()->SetValue("Gold");
  item->Picture()->LoadFromString("not really a JPEG");
  item->Active()->SetValue(true);
  item->Weight()->SetValue(0.15f);

  // Fills fewer fields than the first item, which shows how the walk passes over children that are
  // null.
  TFix_ItemType* second = request->Item()->New();
  second->ItemID()->SetValue("110012345679");
  second->Title()->SetValue("Ink bottle, blue");
  second->Price()->SetValue(7);
  second->Price()->currencyID()->set_EUR();
  second->Tags()->New()->SetValue("ink");

  std::printf("A request of %s with %d items:\n\n", std::string(request->ClassName()).c_str(), request->Item()->Count());
  Print(*request, std::string(request->ClassName()), 0);

  // The same tree as an XML document, and read back into a new object.
  TMemoryStream xml;
  request->SaveToStream(xml, "AddThingsRequest", "urn:example:things");
  std::printf("\nAs XML (%lld bytes):\n%s\n", static_cast<long long>(xml.Size()), xml.ToString().c_str());
  auto copy = TFix_AddThingsRequest::Make();
  // Writing left the position behind the document, so the stream must be rewound before it can be
  // read from the start.
  xml.SetPosition(0);
  copy->LoadFromStream(xml);
  // Compares the whole documents, not just the fields printed below, and must run before request
  // is cleared. A difference shows only in the printed text; the exit code stays 0.
  bool same = copy->ToUnicodeString() == request->ToUnicodeString();
  std::printf("\nRead back: %d items, first title \"%s\", documents %s.\n", copy->Item()->Count(),
              copy->Item()->Get(0)->Title()->Value().c_str(), same ? "identical" : "DIFFERENT");

  request->Clear();
  std::printf("After Clear the request is %s.\n", request->IsNull() ? "null" : "not null");
  fixture::FixtureSchema_Finalize();
  return 0;
}
