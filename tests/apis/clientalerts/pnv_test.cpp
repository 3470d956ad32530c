// Client Alerts requests as name-value pairs: golden texts of the four calls' requests and of a
// simple type with an attribute, the encoding of values, the separator, aborts and the request
// the writer refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <orvo/base/pnv/orvo_pnv.h>
#include "tests/apis/clientalerts/clientalerts_support.h"

namespace orvo::clientalerts_test {
namespace {

// Builds request objects and compares the text XWSDLObjectToPNV makes of them. The writer walks
// the properties, skips null ones, and puts the separator after each pair, the last one included.
// Its third argument is an optional abort flag, null where a test does not need it. Besides the
// texts, the tests check that an exception leaves the property cache balanced and that an abort
// keeps the pairs already written. The constant registers the unit's start and stop for the whole
// program.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Appends a new item to the request's list and returns it for filling; the list keeps it, so
// callers do not free it.
TeBayCA_ChannelDescriptorType* AddChannel(TeBayCA_GetPublicAlertsRequestType& r) {
  return r.ChannelDescriptor()->New();
}

// The request is made by a function, so each one is built and freed within its own turn of the
// loop.
struct Case {
  const char* what;
  std::function<std::unique_ptr<TXWSDLClass>()> make;
  std::string expected;
  const char* separator = "&";
};

TEST(NameValuePairs, GoldenTexts) {
  // Returns a maker that copies the two pointers, not the text. That holds for string literals,
  // which live as long as the program.
  auto userAlerts = [](const char* id, const char* data) {
    return [=] {
      auto r = TeBayCA_GetUserAlertsRequestType::Make();
      r->SessionID()->SetValue(id);
      r->SessionData()->SetValue(data);
      // The handle is rewrapped as a pointer to the base class so that makers of different request
      // classes fit the same function type.
      return std::unique_ptr<TXWSDLClass>(r.release());
    };
  };
  const Case cases[] = {
      {"only SessionID and SessionData set", userAlerts("S1", "D1"), "SessionID=S1&SessionData=D1&"},
      {"the inherited MessageID first",
       [] {
         auto r = TeBayCA_GetUserAlertsRequestType::Make();
         // Version is set before MessageID but comes out after it: the order follows the schema,
         // inherited properties first, not the order of the calls.
         r->Version()->SetValue("963");
         r->MessageID()->SetValue("m1");
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "MessageID=m1&Version=963&"},
      {"a channel descriptor",
       [] {
         auto r = TeBayCA_GetPublicAlertsRequestType::Make();
         r->ApplicationID()->SetValue("app-1");
         auto* d = AddChannel(*r);
         d->ChannelType()->set_Item();
         d->ChannelID()->SetValue("123");
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "ApplicationID=app-1&ChannelDescriptor(0).ChannelType=Item&ChannelDescriptor(0).ChannelID=123&"},
      {"an empty first item keeps its index",
       [] {
         auto r = TeBayCA_GetPublicAlertsRequestType::Make();
         // This item stays null and writes no pair, but it still takes index 0, so the filled one
         // after it is ChannelDescriptor(1).
         AddChannel(*r);
         AddChannel(*r)->ChannelID()->SetValue("7");
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "ChannelDescriptor(1).ChannelID=7&"},
      {"a list of values",
       [] {
         auto r = TeBayCA_GetPublicAlertsRequestType::Make();
         auto* d = AddChannel(*r);
         // A list inside a list item carries an index at both levels, as in
         // ChannelDescriptor(0).EventType(1).
         d->EventType()->New()->SetW3CValue("ItemEnded");
         d->EventType()->New()->SetW3CValue("OutBid");
         r->LastRequestTime()->SetW3CValue("2014-08-21T03:14:11.459Z");
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "ChannelDescriptor(0).EventType(0)=ItemEnded&ChannelDescriptor(0).EventType(1)=OutBid&"
       "LastRequestTime=2014-08-21T03%3A14%3A11.459Z&"},
      {"values percent-encoded", userAlerts("a b&c=d+e/f\xC3\xA9%", "AZaz09-._~"),
       "SessionID=a%20b%26c%3Dd%2Be%2Ff%C3%A9%25&SessionData=AZaz09-._~&"},
      {"an empty value", userAlerts("", "x"), "SessionID=&SessionData=x&"},
      {"a Login request", [] {
         auto r = TeBayCA_LoginRequestType::Make();
         // The three reserved characters become %3D, %2F and %2B, while the letters pass
         // unchanged.
         r->ClientAlertsAuthToken()->SetValue("tok=/+");
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "ClientAlertsAuthToken=tok%3D%2F%2B&"},
      {"nothing set", [] { return std::unique_ptr<TXWSDLClass>(TeBayCA_LogoutRequestType::Make().release()); }, ""},
      {"another separator", userAlerts("S1", "D1"), "SessionID=S1;SessionData=D1;", ";"},
      {"a simple type with an attribute, as a property and as list items",
       [] {
         auto r = TCATest_AmountsRequest::Make();
         r->Amount()->SetW3CValue("1.5");
         // This currency does not appear in the expected text: an amount held as a plain property
         // writes its value alone, whereas a list item also writes its attribute, as in
         // Amounts(0).currencyID.
         r->Amount()->currencyID()->SetW3CValue("AUD");
         auto* first = r->Amounts()->New();
         first->SetW3CValue("2.25");
         first->currencyID()->SetW3CValue("USD");
         r->Amounts()->New()->currencyID()->SetW3CValue("EUR");  // no value: only the attribute
         return std::unique_ptr<TXWSDLClass>(r.release());
       },
       "Amount=1.5&Amounts(0)=2.25&Amounts(0).currencyID=USD&Amounts(1).currencyID=EUR&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = c.make();
    EXPECT_EQ(XWSDLObjectToPNV(*request, c.separator, nullptr), c.expected);
  }
}

TEST(NameValuePairs, ElementAndTypeClassGiveTheSameText) {
  auto type = TeBayCA_GetUserAlertsRequestType::Make();
  auto element = TeBayCA_GetUserAlertsRequest::Make();
  // The element class derives from the type class, so one array of base pointers can fill both
  // alike.
  TeBayCA_GetUserAlertsRequestType* both[] = {type.get(), element.get()};
  for (TeBayCA_GetUserAlertsRequestType* r : both) {
    r->SessionID()->SetValue("S");
    r->Version()->SetValue("1");
  }
  EXPECT_EQ(XWSDLObjectToPNV(*type, "&", nullptr), "SessionID=S&Version=1&");
  EXPECT_EQ(XWSDLObjectToPNV(*element, "&", nullptr), XWSDLObjectToPNV(*type, "&", nullptr));
}

TEST(NameValuePairs, NestedObjectOutsideAListIsRefused) {
  auto r = TCATest_NestedRequest::Make();
  r->SessionID()->SetValue("S");
  EXPECT_EQ(XWSDLObjectToPNV(*r, "&", nullptr), "SessionID=S&");  // the descriptor is null
  // Setting the id makes the descriptor non-null, and from then on the writer reaches it and
  // throws.
  r->Descriptor()->ChannelID()->SetValue("1");
  try {
    XWSDLObjectToPNV(*r, "&", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "XWSDLObjectToPNVInternal TXWSDLClass Not Implemented");
  }
  // The property cache is left on that path too: the class's entry has no user.
  RTTIEntry e(r.get(), r->getRTTIID());
  // The entry e opened here is itself the one use counted; a higher number would mean the
  // exception left a use behind.
  EXPECT_EQ(e->Icpt, 1);
}

TEST(NameValuePairs, AbortEndsTheWalk) {
  auto r = TeBayCA_GetPublicAlertsRequestType::Make();
  r->ApplicationID()->SetValue("app");
  // With the flag set before the walk starts, even the filled ApplicationID is not written.
  std::atomic<bool> abort{true};
  EXPECT_EQ(XWSDLObjectToPNV(*r, "&", &abort), "");

  // Set while the first item is written: its pairs stand, the next item is not entered.
  abort = false;
  auto* first = AddChannel(*r);
  auto* id = TCATest_AbortingString::Create(first);
  id->SetValue("1");
  // Reading the value sets the flag and still returns the text, so the pair for id 1 is completed.
  id->flag = &abort;
  first->SetChannelID(id);
  // Follows the id within the same item and is missing from the result: the abort also stops the
  // rest of the current item, not just the next one.
  first->EventType()->New()->SetW3CValue("OutBid");
  AddChannel(*r)->ChannelID()->SetValue("2");
  EXPECT_EQ(XWSDLObjectToPNV(*r, "&", &abort), "ApplicationID=app&ChannelDescriptor(0).ChannelID=1&");
}

}  // namespace
}  // namespace orvo::clientalerts_test
