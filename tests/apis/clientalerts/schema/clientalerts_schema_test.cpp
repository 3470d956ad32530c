// The generated Client Alerts schema unit: counts, ids and registration, the calls, its open
// enumerations and their tables, the alert event class and the two attributes.
#include <set>

#include "apis/clientalerts/eBayClientAlertAPI.h"
#include "tests/apis/schema_unit_rows.h"

namespace orvo {
namespace {

using namespace schema_rows;

// Checks the schema unit's class tables against expected rows: counts, ids, registration order,
// calls, enumeration texts, and which properties count when an object is asked whether it is null.
// The fixture starts the unit before each test and stops it afterwards, so the class registry is
// filled while a test body runs. Some tests walk the registry by the prefix TeBayCA_ and compare
// what they find; others create single objects and set values on them. The count row and the list
// of declared lists below are shared by the helper checks of the first test.
class ClientAlertsSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { eBayClientAlertAPI_Initialize(); }
  void TearDown() override { eBayClientAlertAPI_Finalize(); }
};

// The numbers depend on each other: 14 scalars, 1 simple type, 19 enumerations and 61 complex
// types make the 95 types, and these with the 7 registered lists make 102 registrations. A type
// and its list take two ids, so 95 types fill 7500 to 7689. A change to the schema usually means
// changing several of these together.
const UnitCounts kClientAlerts = {.prefix = "TeBayCA_", .base = 7500, .types = 95, .scalars = 14, .simple = 1,
                                  .simpleWithAttributes = 1, .enumerations = 19, .enumerationValues = 321,
                                  .enumerationsOpen = true, .complex = 61, .elementClasses = 8, .properties = 380,
                                  .attributeProperties = 2, .registeredLists = 7, .registrations = 102};

// The unit's list macro applies a row macro to its declared lists. Here it yields table rows, and
// below it yields compile-time checks, so both work from the same set.
const std::vector<TypeAndList> kDeclared = {ORVO_EBAYCLIENTALERTAPI_LISTS(ORVO_TYPE_AND_LIST)};

// Requires the enumerator name of each declared list to be an alias of the common template, not a
// class of its own; a mismatch stops the build.
#define ORVO_CHECK_ENUMERATOR(T) static_assert(std::is_same_v<T##_Enumerator, TXWSDLArray_EnumeratorOf<T>>);
ORVO_EBAYCLIENTALERTAPI_LISTS(ORVO_CHECK_ENUMERATOR)
#undef ORVO_CHECK_ENUMERATOR

TEST_F(ClientAlertsSchemaTest, UnitHasItsCountsIdBlockAndRegistrationOrder) {
  CheckCounts(kClientAlerts);
  CheckBlock(kClientAlerts, kDeclared);
  // The last type and the seven lists are given by name; their number has to agree with
  // registeredLists in the count row.
  CheckRegistration(kClientAlerts, "WatchedItemEndingSoonEventType",
                    {"ErrorType_Array", "ClientAlertsEventType_Array", "ChannelContentType_Array",
                     "ClientAlertsEventTypeCodeType_Array", "ChannelDescriptorType_Array",
                     "ClientAlertsTransactionType_Array", "ErrorParameterType_Array"},
                    kDeclared);
  // The fixture has already started the unit when this runs, so the starts and stops made here
  // come on top of that one.
  CheckInitialisationIsCounted(kClientAlerts, eBayClientAlertAPI_Initialize, eBayClientAlertAPI_Finalize);
  EXPECT_STREQ(eBayClientAlertAPI_SchemaVersion, "963");
}

TEST_F(ClientAlertsSchemaTest, ClassesHaveTheirNamesAndIds) {
  // Types have even ids and their lists the odd id after them. TeBayCA_AmountType at 7534 is thus
  // at position 17 counted from zero: (7534 - 7500) / 2.
  const struct {
    const ClassInfo* cls;
    const char* name;
    uint16_t id;
  } cases[] = {
      {&TeBayCA_string::kClassInfo, "TeBayCA_string", 7500},
      {&TeBayCA_string_Array::kClassInfo, "TeBayCA_string_Array", 7501},
      {&TeBayCA_base64Binary::kClassInfo, "TeBayCA_base64Binary", 7526},
      {&TeBayCA_AbstractRequestType::kClassInfo, "TeBayCA_AbstractRequestType", 7528},
      {&TeBayCA_AmountType::kClassInfo, "TeBayCA_AmountType", 7534},
      // Every call element right after its type, although its name sorts first.
      {&TeBayCA_GetPublicAlertsRequestType::kClassInfo, "TeBayCA_GetPublicAlertsRequestType", 7604},
      {&TeBayCA_GetPublicAlertsRequest::kClassInfo, "TeBayCA_GetPublicAlertsRequest", 7606},
      {&TeBayCA_LogoutResponse::kClassInfo, "TeBayCA_LogoutResponse", 7658},
      {&TeBayCA_WatchedItemEndingSoonEventType::kClassInfo, "TeBayCA_WatchedItemEndingSoonEventType", 7688},
      {&TeBayCA_WatchedItemEndingSoonEventType_Array::kClassInfo, "TeBayCA_WatchedItemEndingSoonEventType_Array",
       7689},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.cls->name, c.name);
    EXPECT_EQ(c.cls->rttiId, c.id) << c.name;
  }
  // Having a class description and an id does not put a list in the registry.
  // TeBayCA_WatchedItemEndingSoonEventType_Array has id 7689 above but is not among the seven
  // registered lists, and a lookup by name finds just what was registered.
  for (const char* found : {"TeBayCA_ErrorType_Array", "TeBayCA_ClientAlertsEventTypeCodeType_Array"})
    EXPECT_NE(ClassRegistry::Find(found), nullptr) << found;
  for (const char* missing : {"TeBayCA_SimpleUserType_Array", "TeBayCA_ErrorType_Enumerator"})
    EXPECT_EQ(ClassRegistry::Find(missing), nullptr) << missing;
  EXPECT_EQ(TeBayCA_ChannelDescriptorType_Array::Make()->GetElementClassName(), "TeBayCA_ChannelDescriptorType");
}

TEST_F(ClientAlertsSchemaTest, CallsTakeTheTypesNotTheirElements) {
  CheckCalls(eBayClientAlertAPI_Calls,
             {{"GetPublicAlerts", &TeBayCA_GetPublicAlertsRequestType::kClassInfo,
               &TeBayCA_GetPublicAlertsResponseType::kClassInfo},
              {"GetUserAlerts", &TeBayCA_GetUserAlertsRequestType::kClassInfo,
               &TeBayCA_GetUserAlertsResponseType::kClassInfo},
              {"Login", &TeBayCA_LoginRequestType::kClassInfo, &TeBayCA_LoginResponseType::kClassInfo},
              {"Logout", &TeBayCA_LogoutRequestType::kClassInfo, &TeBayCA_LogoutResponseType::kClassInfo}});
  // Pairs each element class with the type it must derive from directly.
  const struct {
    const ClassInfo* element;
    const ClassInfo* type;
  } elements[] = {
      {&TeBayCA_GetPublicAlertsRequest::kClassInfo, &TeBayCA_GetPublicAlertsRequestType::kClassInfo},
      {&TeBayCA_GetPublicAlertsResponse::kClassInfo, &TeBayCA_GetPublicAlertsResponseType::kClassInfo},
      {&TeBayCA_GetUserAlertsRequest::kClassInfo, &TeBayCA_GetUserAlertsRequestType::kClassInfo},
      {&TeBayCA_GetUserAlertsResponse::kClassInfo, &TeBayCA_GetUserAlertsResponseType::kClassInfo},
      {&TeBayCA_LoginRequest::kClassInfo, &TeBayCA_LoginRequestType::kClassInfo},
      {&TeBayCA_LoginResponse::kClassInfo, &TeBayCA_LoginResponseType::kClassInfo},
      {&TeBayCA_LogoutRequest::kClassInfo, &TeBayCA_LogoutRequestType::kClassInfo},
      {&TeBayCA_LogoutResponse::kClassInfo, &TeBayCA_LogoutResponseType::kClassInfo},
  };
  for (const auto& e : elements) {
    EXPECT_EQ(e.element->parent, e.type) << e.element->name;
    // The lists hold pointers to property descriptions, so equality means the very same
    // descriptions: the element class adds no property of its own.
    EXPECT_EQ(CollectObjectProps(*e.element), CollectObjectProps(*e.type)) << e.element->name;
  }
  std::vector<std::string> userAlerts;
  for (const PropInfo* p : CollectObjectProps(TeBayCA_GetUserAlertsRequest::kClassInfo)) userAlerts.push_back(p->name);
  // The inherited MessageID comes before the properties of the request type itself.
  EXPECT_EQ(userAlerts, (std::vector<std::string>{"MessageID", "SessionID", "SessionData", "Version"}));
}

// The 19 enumerations in declaration order: id, value count, first and last value.
TEST_F(ClientAlertsSchemaTest, EnumerationsHaveTheirTablesInDeclarationOrder) {
  // The counts in this table add up to 321, the enumerationValues of the count row, so a value
  // added to one enumeration changes both places.
  const struct {
    const ClassInfo* cls;
    uint16_t id;
    int count;
    const char* first;
    const char* last;
  } cases[] = {
      {&TeBayCA_AckCodeType::kClassInfo, 7532, 4, "Success", "PartialFailure"},
      {&TeBayCA_BestOfferStatusCodeType::kClassInfo, 7544, 9, "Pending", "All"},
      {&TeBayCA_BestOfferTypeCodeType::kClassInfo, 7546, 3, "BuyerBestOffer", "SellerCounterOffer"},
      {&TeBayCA_ChannelTypeCodeType::kClassInfo, 7556, 1, "Item", "Item"},
      {&TeBayCA_ClientAlertsEventTypeCodeType::kClassInfo, 7562, 27, "PriceChange", "ItemListed"},
      {&TeBayCA_CommentTypeCodeType::kClassInfo, 7578, 5, "Positive", "IndependentlyWithdrawn"},
      {&TeBayCA_CurrencyCodeType::kClassInfo, 7582, 175, "AFA", "ATS"},
      {&TeBayCA_ErrorClassificationCodeType::kClassInfo, 7590, 2, "RequestError", "SystemError"},
      {&TeBayCA_FeedbackRatingStarCodeType::kClassInfo, 7598, 13, "None", "SilverShooting"},
      {&TeBayCA_MessageTypeCodeType::kClassInfo, 7660, 8, "AskSellerQuestion", "ContactMyBidder"},
      {&TeBayCA_QuestionTypeCodeType::kClassInfo, 7666, 5, "General", "CustomizedSubject"},
      {&TeBayCA_SellerBusinessCodeType::kClassInfo, 7670, 3, "Undefined", "Commercial"},
      {&TeBayCA_SellerLevelCodeType::kClassInfo, 7672, 7, "Bronze", "None"},
      {&TeBayCA_SeverityCodeType::kClassInfo, 7674, 2, "Warning", "Error"},
      {&TeBayCA_ShippingCarrierCodeType::kClassInfo, 7676, 12, "UPS", "Seur"},
      {&TeBayCA_SiteCodeType::kClassInfo, 7680, 26, "US", "Russia"},
      {&TeBayCA_SortOrderCodeType::kClassInfo, 7682, 2, "Ascending", "Descending"},
      {&TeBayCA_TradingRoleCodeType::kClassInfo, 7684, 2, "Buyer", "Seller"},
      {&TeBayCA_UserStatusCodeType::kClassInfo, 7686, 15, "Unknown", "UnconfirmedExpress"},
  };
  // Collected in registry order, which lets the comparison by index below prove the order as well
  // as the membership.
  std::vector<const ClassInfo*> declared;
  for (const ClassInfo* c : Registered("TeBayCA_"))
    if (c->Has(kClassEnum)) declared.push_back(c);
  // Must stop the test on a difference, because the loop uses one index for both arrays.
  ASSERT_EQ(declared.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.cls->name);
    EXPECT_EQ(declared[i], c.cls);
    EXPECT_EQ(c.cls->rttiId, c.id);
    auto obj = New(*c.cls);
    auto* e = static_cast<TXWSDLEnum*>(obj.get());
    EXPECT_TRUE(e->IsCustomValueAllowed());
    // Must stop the test too: the last entry is read at count - 1 and would lie outside a shorter
    // table.
    ASSERT_EQ(e->EnumCount(), c.count);
    EXPECT_STREQ(e->EnumValue(0), c.first);
    EXPECT_STREQ(e->EnumValue(c.count - 1), c.last);
    // A set drops repeated texts, so a size below the count reveals a duplicate in the table.
    std::set<std::string_view> distinct;
    for (int k = 0; k < e->EnumCount(); ++k) distinct.insert(e->EnumValue(k));
    EXPECT_EQ(static_cast<int>(distinct.size()), c.count);
  }
  // Indexes start at zero. The currency table has 175 entries, so 173 is the last but one, just
  // before ATS at 174.
  EXPECT_EQ(TeBayCA_CurrencyCodeType_Enum[125], std::string_view("USD"));
  EXPECT_EQ(TeBayCA_CurrencyCodeType_Enum[173], std::string_view("ZWD"));
  EXPECT_EQ(TeBayCA_ClientAlertsEventTypeCodeType_Enum[2], std::string_view("OutBid"));
  EXPECT_EQ(TeBayCA_SiteCodeType_Enum[5], std::string_view("Belgium_French"));
  EXPECT_EQ(TeBayCA_SiteCodeType_Enum[14], std::string_view("eBayMotors"));
}

// Open: any text is stored (trimmed, case kept) and only an exact table entry answers its is_.
TEST_F(ClientAlertsSchemaTest, OpenEnumerationsStoreAnyText) {
  auto ack = TeBayCA_AckCodeType::Make();
  // Asking a null enumeration for its value is an error, not a plain false; the message carries
  // the class name.
  EXPECT_EQ(Raised([&] { ack->is_Success(); }), "TeBayCA_AckCodeType is Null");
  ack->set_PartialFailure();
  EXPECT_EQ(ack->Value(), "PartialFailure");
  EXPECT_TRUE(ack->is_PartialFailure());
  EXPECT_FALSE(ack->is_Failure());
  // The second row is trimmed to "Success" and matches. The third keeps its small letter and
  // matches nothing, since the comparison respects case. The last stores an empty text.
  const struct {
    const char* text;
    const char* stored;
    bool success;
  } cases[] = {{"Error", "Error", false}, {" Success ", "Success", true}, {"success", "success", false},
               {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ack->SetW3CValue(c.text);
    // Holds for the empty text as well: an empty value is still a value, and it takes Clear to
    // make the object null again.
    EXPECT_FALSE(ack->IsNull());
    EXPECT_EQ(ack->Value(), c.stored);
    EXPECT_EQ(ack->is_Success(), c.success);
    EXPECT_FALSE(ack->is_Failure() || ack->is_Warning() || ack->is_PartialFailure());
  }
  ack->Clear();
  EXPECT_TRUE(ack->IsNull());

  // A text in two tables answers in each class by its own table only.
  auto severity = TeBayCA_SeverityCodeType::Make();
  severity->SetW3CValue("Warning");
  ack->SetW3CValue("Warning");
  EXPECT_TRUE(severity->is_Warning() && ack->is_Warning());
  EXPECT_FALSE(severity->is_Error());
  // "Error" belongs to the severity table. The acknowledgement stores it all the same but does not
  // take it for its own Failure.
  ack->SetW3CValue("Error");
  EXPECT_FALSE(ack->is_Failure());
  auto star = TeBayCA_FeedbackRatingStarCodeType::Make();
  auto level = TeBayCA_SellerLevelCodeType::Make();
  star->set_None();
  // Values pass between enumeration classes as text, so None set on one class is recognised by the
  // other because both tables contain it.
  level->SetW3CValue(star->Value());
  EXPECT_TRUE(level->is_None());
  level->SetW3CValue("Yellow");
  EXPECT_FALSE(level->is_None() || level->is_Bronze());
  auto message = TeBayCA_MessageTypeCodeType::Make();
  auto event = TeBayCA_ClientAlertsEventTypeCodeType::Make();
  event->set_AskSellerQuestion();
  message->SetW3CValue(event->Value());
  EXPECT_TRUE(message->is_AskSellerQuestion());
  message->set_All();
  EXPECT_EQ(message->Value(), "All");
  auto offer = TeBayCA_BestOfferStatusCodeType::Make();
  offer->SetW3CValue(message->Value());
  EXPECT_TRUE(offer->is_All());

  // The setters must store the schema's exact spelling, with the underscore in Belgium_Dutch and
  // the small first letters of eBayMotors and iLoxx.
  auto site = TeBayCA_SiteCodeType::Make();
  site->set_Belgium_Dutch();
  EXPECT_EQ(site->Value(), "Belgium_Dutch");
  site->set_eBayMotors();
  EXPECT_TRUE(site->is_eBayMotors());
  auto carrier = TeBayCA_ShippingCarrierCodeType::Make();
  carrier->set_iLoxx();
  EXPECT_EQ(carrier->Value(), "iLoxx");
}

TEST_F(ClientAlertsSchemaTest, AnEventHoldsOneNullChildPerKindOfEvent) {
  auto event = TeBayCA_ClientAlertsEventType::Make();
  const std::vector<TXWSDLClass*> children = Children(*event);
  // 28 children are the EventType property plus 27 event properties.
  ASSERT_EQ(children.size(), 28u);
  for (TXWSDLClass* c : children) {
    // A child is reachable even though nothing was set, so code has to test IsNull and not the
    // pointer to learn whether an event is present.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsNull()) << c->ClassName();
  }
  EXPECT_TRUE(event->IsNull());
  EXPECT_EQ(children[0], event->EventType());
  // Two properties share one class here, so the class of a child does not tell which kind of event
  // it holds; the property does.
  EXPECT_EQ(event->FixedPriceEndOfTransaction()->ClassType().name, event->FixedPriceTransaction()->ClassType().name);

  // The 27 event kinds and the 27 event properties match by name ignoring case; only "OutBid"
  // and Outbid differ in case.
  const auto props = CollectObjectProps(TeBayCA_ClientAlertsEventType::kClassInfo);
  auto codes = TeBayCA_ClientAlertsEventTypeCodeType::Make();
  std::vector<std::string> caseDiffers;
  std::set<std::string> matched;
  for (int k = 0; k < codes->EnumCount(); ++k) {
    const std::string_view code = codes->EnumValue(k);
    const PropInfo* hit = nullptr;
    // Starts at 1 because property 0 is EventType itself, which is no kind of event.
    for (size_t i = 1; i < props.size(); ++i)
      if (SameTextAscii(props[i]->name, code)) hit = props[i];
    // Must stop the test, since the lines after it read the name through this pointer.
    ASSERT_NE(hit, nullptr) << code;
    matched.insert(hit->name);
    if (code != hit->name) caseDiffers.emplace_back(std::string(code) + "/" + hit->name);
  }
  // 27 codes that each found a property, and 27 different properties found, make the match one to
  // one.
  EXPECT_EQ(matched.size(), 27u);
  EXPECT_EQ(caseDiffers, std::vector<std::string>{"OutBid/Outbid"});
  // The code alone makes the event non-null, while the child it names stays null: setting the kind
  // does not fill in the event's data.
  event->EventType()->set_OutBid();
  EXPECT_FALSE(event->IsNull());
  EXPECT_TRUE(event->Outbid()->IsNull());

  // EventType is carried by ClientAlertsEventType and the 28 event classes.
  int carriers = 0;
  // Counts a property when both its name and its type fit, adding the truth value as 0 or 1. The
  // total of 29 is the event container plus 28 event classes.
  for (const ClassInfo* c : Registered("TeBayCA_"))
    for (uint16_t k = 0; k < c->propCount; ++k)
      carriers += std::string_view(c->props[k].name) == "EventType" &&
                  c->props[k].type == &TeBayCA_ClientAlertsEventTypeCodeType::kClassInfo;
  EXPECT_EQ(carriers, 29);
}

TEST_F(ClientAlertsSchemaTest, TwoPropertiesAreAttributesAndNeitherCountsForNull) {
  std::vector<std::string> attributes;
  for (const ClassInfo* c : Registered("TeBayCA_")) {
    if (c->Has(kClassArray)) continue;
    // Whether a property is an attribute is asked of an object, not of the class description, so
    // an instance of each class that is not a list is made.
    auto obj = New(*c);
    for (uint16_t k = 0; k < c->propCount; ++k)
      if (obj->PropertyIsAttribute(c->props[k].name))
        attributes.push_back(std::string(c->name) + "." + c->props[k].name);
  }
  // The names come in registration order, and their number agrees with attributeProperties in the
  // count row.
  EXPECT_EQ(attributes,
            (std::vector<std::string>{"TeBayCA_AmountType.currencyID", "TeBayCA_ErrorParameterType.ParamID"}));
  auto parameter = TeBayCA_ErrorParameterType::Make();
  EXPECT_EQ(parameter->AttributeList(), std::vector<std::string>{"ParamID"});
  EXPECT_FALSE(parameter->PropertyIsAttribute("Value"));
  // An attribute alone leaves the object null even when it has a value; setting the Value property
  // changes that.
  parameter->ParamID()->SetValue("0");
  EXPECT_TRUE(parameter->IsNull());
  parameter->Value()->SetValue("ItemID");
  EXPECT_FALSE(parameter->IsNull());
  auto amount = TeBayCA_AmountType::Make();
  // The same rule for a simple type: a currency without an amount is null, and the amount of 5.5
  // makes it non-null.
  amount->currencyID()->set_USD();
  EXPECT_TRUE(amount->IsNull());
  amount->SetValue(5.5);
  EXPECT_FALSE(amount->IsNull());
  auto response = TeBayCA_AbstractResponseType::Make();
  // Asking for the list yields an empty one, and an empty list does not make the response
  // non-null.
  EXPECT_EQ(response->Errors()->Count(), 0);
  EXPECT_TRUE(response->IsNull());
}

TEST_F(ClientAlertsSchemaTest, SomeClassesAreTheTypeOfNoProperty) {
  std::set<const ClassInfo*> used;
  for (const ClassInfo* c : Registered("TeBayCA_"))
    for (uint16_t k = 0; k < c->propCount; ++k) {
      const ClassInfo* t = c->props[k].type;
      // A property typed as a list counts as a use of the list's element class, so a type that
      // appears in lists alone is not reported as unused.
      used.insert(t->Has(kClassArray) ? &ClassRegistry::Get(t->elementClass) : t);
    }
  std::set<std::string> unused;
  for (const ClassInfo* c : Registered("TeBayCA_")) {
    // Lists are left out because the set above holds their element classes in their place.
    if (c->Has(kClassArray) || used.count(c)) continue;
    // The call roots, their element classes and their two bases are roots of documents.
    if (c->InheritsFrom(&TeBayCA_AbstractRequestType::kClassInfo) ||
        c->InheritsFrom(&TeBayCA_AbstractResponseType::kClassInfo))
      continue;
    // Cuts off the eight characters of "TeBayCA_", so that the expected names can be written
    // without the prefix.
    unused.insert(std::string(c->name).substr(8));
  }
  EXPECT_EQ(unused, (std::set<std::string>{"CustomEventType", "ClientAlertsMemberMessageType",
                                           "ItemAddedToBidGroupEventType", "ItemRemovedFromBidGroupEventType",
                                           "SimpleUserType", "SortOrderCodeType", "decimal", "long", "time", "date",
                                           "duration", "base64Binary", "double"}));
  // Explains double in the set above: no property has it as its type, but it is still needed as
  // the base class of the amount type.
  EXPECT_EQ(TeBayCA_AmountType::kClassInfo.parent, &TeBayCA_double::kClassInfo);
}

}  // namespace
}  // namespace orvo
