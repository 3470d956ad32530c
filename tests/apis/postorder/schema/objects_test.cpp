// New objects of the four units, and their XML: escaped names as elements or attributes, the
// amount's currency, attribute properties after element properties, the keyword-named
// property, and each written form read back into the same properties.
#include "tests/apis/postorder/postorder_support.h"

namespace orvo::postorder_test {
namespace {

// Creates objects of the four units, checks what a new one holds, and then takes filled ones
// through XML and back. A child accessor returns an object even when nothing is set, so absence
// shows as IsNull on the child and not as a null pointer. In the round trip an XmlCase builds an
// object, Write turns it into text that must equal kDecl plus the expected XML, and Read makes a
// second object from that text, which must write the same text again. Some property types are
// fixed by static_assert and fail the build if they change.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Checks two things for each child: it exists, and it holds no value. A null pointer gives false,
// so a child that was not created fails the test as well; an empty list gives true.
bool AllNull(std::initializer_list<const TXWSDLClass*> children) {
  for (const TXWSDLClass* c : children)
    if (!c || !c->IsNull()) return false;
  return true;
}

TEST(PostOrderObjects, NewResponsesHoldTheEnvelopeOnly) {
  for (const char* prefix : {"TeBayRM_", "TeBayRCM_", "TeBayBPM_", "TeBayRIM_"}) {
    SCOPED_TRACE(prefix);
    auto response = New(std::string(prefix) + "GetVersionResponse");
    EXPECT_TRUE(response->IsNull());
    // ack is found although GetVersionResponse has no properties of its own, because the search
    // includes those of the parent.
    auto* ack = As<TXWSDLType>(SchemaPropByName(response.get(), "ack"));
    EXPECT_TRUE(ack->IsNull());
    // Goes two levels down, from errorMessage to its error list, so the wrapper object has to
    // exist in a new response too.
    auto* errors = As<TXWSDLArray>(SchemaPropByName(SchemaPropByName(response.get(), "errorMessage"), "error"));
    EXPECT_EQ(errors->Count(), 0);
    // propCount counts a class's own properties only; the five of the envelope belong to the
    // parent.
    EXPECT_EQ(response->ClassType().propCount, 0);
    EXPECT_EQ(response->ClassType().parent->propCount, 5);
  }
  for (const ClassInfo* c : {&TeBayRM_ProvideSellerInfoResponse::kClassInfo, &TeBayRM_SetItemAsReceivedResponse::kClassInfo}) {
    EXPECT_EQ(c->propCount, 0) << c->name;
    EXPECT_EQ(c->parent, &TeBayRM_BaseResponse::kClassInfo) << c->name;
  }
}

TEST(PostOrderObjects, NewRequestsAndTheirChildren) {
  auto returns = TeBayRM_getUserReturnsRequest::Make();
  // A list property starts as an empty list, so it is checked by its count and not by AllNull.
  EXPECT_EQ(returns->extension()->Count(), 0);
  EXPECT_TRUE(AllNull({returns->itemFilter(), returns->orderId(), returns->creationDateRangeFilter(),
                       returns->ReturnStatusFilter(), returns->otherUserFilter(), returns->paginationInput(),
                       returns->sortType(), returns->sortOrderType()}));
  // Eight own properties, matching the eight children checked above.
  EXPECT_EQ(TeBayRM_getUserReturnsRequest::kClassInfo.propCount, 8);
  TeBayRM_ReturnStatusInputType_Array* statuses = returns->ReturnStatusFilter()->ReturnStatus();
  EXPECT_EQ(statuses->Count(), 0);
  TeBayRM_ReturnStatusInputType* status = statuses->New();
  EXPECT_TRUE(status->IsNull());
  // Asking a null enumeration for a member raises instead of answering false, so code must test
  // IsNull first.
  EXPECT_THROW(status->is_CLOSED(), Exception);

  // The one property of Return Management typed with a list of scalars.
  int scalarLists = 0;
  for (const ClassInfo* c : Registered("TeBayRM_"))
    for (uint16_t i = 0; i < c->propCount; ++i) {
      const ClassInfo* t = c->props[i].type;
      if (!t->Has(kClassArray)) continue;
      // elementClass is a name and not a pointer, so the item's class has to be looked up.
      const ClassInfo& item = Cls(t->elementClass);
      if (item.Has(kClassValue) && !item.Has(kClassEnum) && std::string_view(item.parent->name).starts_with("TXWSDL")) {
        ++scalarLists;
        // Checked at each hit, so an unexpected property is named in the failure; the count after
        // the loops then makes sure there was exactly one.
        EXPECT_STREQ(c->name, "TeBayRM_MetaDataCodeResultType");
        EXPECT_STREQ(c->props[i].name, "value");
      }
    }
  EXPECT_EQ(scalarLists, 1);
  auto codes = TeBayRM_MetaDataCodeResultType::Make();
  EXPECT_TRUE(codes->value()->New()->IsNull());
  EXPECT_EQ(codes->value()->New()->ClassName(), "TeBayRM_string");

  auto profiles = TeBayBPM_GetSellerProfilesResponse::Make();
  EXPECT_TRUE(AllNull({profiles->paymentProfileList(), profiles->returnPolicyProfileList(), profiles->shippingPolicyProfile()}));
  // The property name lacks "List", but its class is the list wrapper like that of the other two
  // profiles.
  EXPECT_EQ(profiles->shippingPolicyProfile()->ClassName(), "TeBayBPM_ShippingPolicyProfileList");
  auto payment = TeBayBPM_PaymentProfile::Make();
  EXPECT_TRUE(AllNull({payment->forceDuplicate(), payment->profileName(), payment->profileId(), payment->profileType(),
                       payment->profileVersion(), payment->profileDesc(), payment->deletedDate(), payment->siteId(),
                       payment->categoryGroups(), payment->paymentInfo()}));
  // Nine properties in the seller profile and one in the payment profile make up the ten children
  // checked above.
  EXPECT_EQ(TeBayBPM_SellerProfile::kClassInfo.propCount, 9);
  EXPECT_EQ(TeBayBPM_PaymentProfile::kClassInfo.propCount, 1);

  auto group = TeBayRIM_RelatedProductGroup::Make();
  TeBayRIM_RelatedProduct* product = group->relatedProduct()->New();
  EXPECT_EQ(product->discount()->ClassName(), "TeBayRIM_Discount");
  EXPECT_TRUE(product->discount()->IsNull());
  auto bundle = TeBayRIM_Bundle::Make();
  // In this unit the currency code is a number and not an enumeration. decltype does not evaluate
  // the call, so this costs nothing at run time.
  static_assert(std::is_base_of_v<TXWSDLInt, std::remove_pointer_t<decltype(bundle->isoCurrencyCode())>>);
  static_assert(std::is_base_of_v<TXWSDLToken, std::remove_pointer_t<decltype(bundle->site())>>);

  static_assert(std::is_base_of_v<TXWSDLString, TeBayRCM_string>);
  // Two classes have a shippedDate with different types, string here and dateTime in the request;
  // is_same would also reject a derived type.
  static_assert(std::is_same_v<decltype(TeBayRCM_ProvideShippingInfoOptionType::Make()->shippedDate()), TeBayRCM_string*>);
  static_assert(std::is_same_v<decltype(TeBayRCM_ProvideShippingInfoRequest::Make()->shippedDate()), TeBayRCM_dateTime*>);
  auto option = TeBayRCM_ProvideShippingInfoOptionType::Make();
  option->shippedDate()->SetValue("next week");  // a plain text, not read as a date
  EXPECT_EQ(option->shippedDate()->Value(), "next week");
}

TEST(PostOrderObjects, ListsAppendAndInsert) {
  auto errors = TeBayRM_ErrorData_Array::Make();
  TeBayRM_ErrorData* first = errors->New();
  EXPECT_TRUE(AllNull({first->errorId(), first->domain(), first->subdomain(), first->severity(), first->category(),
                       first->message(), first->exceptionId(), first->parameter()}));
  EXPECT_EQ(errors->Last(), first);
  errors->New();
  TeBayRM_ErrorData* third = TeBayRM_ErrorData::Create();
  // The index lies past the end of a list of two. That is no error: the item goes to the end, at
  // index 2.
  errors->Insert(5, third);
  EXPECT_EQ(errors->Count(), 3);
  EXPECT_EQ(errors->Get(2), third);
  // Reading is strict where Insert is not: with three items only 0 to 2 are valid.
  EXPECT_THROW(errors->Get(3), EListError);
}

struct XmlCase {
  const char* name;
  // The lambdas return a pointer to their own class, which converts to the base pointer, so one
  // table can hold cases of different classes.
  std::function<std::unique_ptr<TXWSDLClass>()> build;
  std::string xml;  // the written document after the declaration, root "R"
};

TEST(PostOrderObjects, WrittenAndReadBack) {
  const XmlCase cases[] = {
      {"an error parameter's name is an attribute",
       [] {
         auto p = TeBayRM_ErrorParameter::Make();
         p->SetValue("12");
         // The trailing underscore belongs to the accessor only; the XML name is "name".
         p->name_()->SetValue("ItemID");
         return p;
       },
       "<R name=\"ItemID\">12</R>"},
      {"an address's name is an element",
       [] {
         auto a = TeBayRCM_Address::Make();
         a->name_()->SetValue("Ann");
         a->city()->SetValue("Oslo");
         return a;
       },
       "<R><name>Ann</name><city>Oslo</city></R>"},
      {"a case id's type is an element",
       [] {
         auto c = TeBayRM_CaseIdType::Make();
         c->id()->SetValue("5");
         c->type_()->set_EBP_SNAD();
         return c;
       },
       "<R><id>5</id><type>EBP_SNAD</type></R>"},
      {"an amount with its currency",
       [] {
         auto d = TeBayRM_ItemizedRefundDetailType::Make();
         d->refundFeeType()->set_RESTOCKING_FEE();
         d->amount()->SetValue(4.5);
         d->amount()->currencyId()->SetValue("EUR");
         return d;
       },
       "<R><refundFeeType>RESTOCKING_FEE</refundFeeType><amount currencyId=\"EUR\">4.5</amount></R>"},
      {"a null amount is left out with its currency",
       [] {
         auto d = TeBayRM_ItemizedRefundDetailType::Make();
         d->refundFeeType()->set_OTHER();
         // Only the currency is set and the amount stays null, so the whole element is dropped.
         // The round trip compares texts, hence the lost currency does not make it fail.
         d->amount()->currencyId()->SetValue("EUR");
         return d;
       },
       "<R><refundFeeType>OTHER</refundFeeType></R>"},
      {"money movement attributes after eight elements",
       [] {
         auto m = TeBayRCM_MoneyMovementDetailType::Make();
         // Set in reverse on purpose: the output has id before parentId, so the order comes from
         // the class's table and not from the calls.
         m->parentId()->SetValue("p1");
         m->id()->SetValue("m1");
         m->type_()->set_REFUND();
         m->paypalTransactionId()->SetValue("T");
         return m;
       },
       "<R id=\"m1\" parentId=\"p1\"><type>REFUND</type><paypalTransactionId>T</paypalTransactionId></R>"},
      {"an appeal's id",
       [] {
         auto a = TeBayRCM_AppealType::Make();
         a->id()->SetValue("a7");
         a->decision()->set_SELLER_WINS();
         return a;
       },
       "<R id=\"a7\"><decision>SELLER_WINS</decision></R>"},
      {"references by idref",
       [] {
         auto r = TeBayRCM_Anonymous2Type::Make();
         // With only an attribute set the element has no content and is written in its short form.
         r->idref()->SetValue("m1");
         return r;
       },
       "<R idref=\"m1\"/>"},
      {"money with its closed currency code",
       [] {
         auto m = TeBayRCM_Money::Make();
         // A whole number is written with one decimal, 10 as "10.0".
         m->SetValue(10);
         m->currencyCode()->set_GBP();
         return m;
       },
       "<R currencyCode=\"GBP\">10.0</R>"},
      {"the keyword-named property keeps its name",
       [] {
         auto g = TeBayBPM_CategoryGroup::Make();
         // default is a C++ keyword, so the accessor needs the underscore, while the element is
         // still written as "default".
         g->default_()->SetValue(true);
         g->name_()->SetValue("ALL");
         return g;
       },
       "<R><default>true</default><name>ALL</name></R>"},
      {"service definition and shipping option names are elements",
       [] {
         auto d = TeBayBPM_ServiceDefinition::Make();
         d->name_()->SetValue("Standard");
         return d;
       },
       "<R><name>Standard</name></R>"},
      {"a shipping option's name",
       [] {
         auto o = TeBayBPM_AdditionalServiceShippingOption::Make();
         o->name_()->SetValue("COD");
         // False is a value and not null, so the element is written.
         o->value()->SetValue(false);
         return o;
       },
       "<R><name>COD</name><value>false</value></R>"},
  };
  for (const XmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TXWSDLClass> obj = c.build();
    std::string written = Write(*obj, "R");
    EXPECT_EQ(written, kDecl + c.xml);
    // The static type is only the base class, so ClassName supplies the actual class to read into.
    std::unique_ptr<TXWSDLClass> back = Read(obj->ClassName(), written);
    // Comparing the second text with the first shows anything the reader dropped or put into
    // another property.
    EXPECT_EQ(Write(*back, "R"), written);
  }
  // Read through the typed accessors of the escaped and the keyword-named properties.
  auto group = Read("TeBayBPM_CategoryGroup", "<g><default>true</default><name>N</name></g>");
  EXPECT_TRUE(As<TeBayBPM_CategoryGroup>(group.get())->default_()->Value());
  EXPECT_EQ(As<TeBayBPM_CategoryGroup>(group.get())->name_()->Value(), "N");
  auto movement = Read("TeBayRCM_MoneyMovementDetailType", "<m id=\"1\" parentId=\"0\"><type>PAYOUT</type></m>");
  auto* m = As<TeBayRCM_MoneyMovementDetailType>(movement.get());
  // The two attributes have different values, so a swap of id and parentId would be noticed.
  EXPECT_EQ(m->id()->Value(), "1");
  EXPECT_EQ(m->parentId()->Value(), "0");
  EXPECT_TRUE(m->type_()->is_PAYOUT());
}

}  // namespace
}  // namespace orvo::postorder_test
