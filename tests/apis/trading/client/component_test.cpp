/*
 * Checks how the component hands out request and response objects, how call names are cut from
 * class names, and which session values a call needs. The component holds one request and one
 * response at a time, and a view such as AddItem() reaches that same pair: it keeps objects whose
 * class fits its call and replaces the others. The tests therefore ask through one view, then
 * another, and compare addresses. Objects set by the application pass through the same class check
 * but stay the application's own.
 */
#include <gtest/gtest.h>

#include <orvo/apis/trading/trading_component.h>

namespace orvo {
namespace {

TEST(TradingComponent, ViewsMakeTheCallsObjectsAndKeepThem) {
  TeBayTrading c;
  EXPECT_EQ(c.Request(), nullptr);
  TeBayT_AddItemRequest* req = c.AddItem().Request();
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(req->Owner(), &c);
  // Only the request was asked for, yet the response is there too: the view makes both objects of
  // its call.
  EXPECT_EQ(c.Response()->ClassName(), "TeBayT_AddItemResponse");
  EXPECT_EQ(c.AddItem().Request(), req);
  req->Item()->Title()->SetValue("kept");
  EXPECT_EQ(c.AddItem().Response(), c.Response());
  TeBayT_GetItemRequest* other = c.GetItem().Request();
  // The GetItem view has replaced the AddItem pair, so req must not be used from here on.
  EXPECT_EQ(c.Request(), other);
  EXPECT_EQ(c.Response()->ClassName(), "TeBayT_GetItemResponse");
}

TEST(TradingComponent, ApplicationObjectsAreKeptForTheirCallAndDroppedForAnother) {
  TeBayTrading c;
  auto mine = TeBayT_AddItemRequest::Make();
  // SetRequest gets a plain pointer while mine keeps ownership, which is why the object can still
  // be written to after the component has dropped it.
  c.SetRequest(mine.get());
  EXPECT_EQ(c.AddItem().Request(), mine.get());
  c.GetItem().Request();
  EXPECT_NE(c.Request(), mine.get());
  mine->Item()->Title()->SetValue("not freed");
  // A descendant of the view's class is kept.
  auto elem = TeBayT_AddItemRequest::Make();
  // The pointer's declared type is the RequestType class; the object's actual class decides
  // whether the view keeps it.
  auto* asType = static_cast<TeBayT_AddItemRequestType*>(elem.get());
  c.SetRequest(asType);
  EXPECT_EQ(c.AddItem().Request(), elem.get());
}

TEST(TradingComponent, ObjectsOfAnotherFamilyRaiseInvalidCast) {
  TeBayTrading c;
  auto foreign = TeBayT_ItemType::Make();
  c.SetResponse(reinterpret_cast<TeBayT_AbstractResponseType*>(foreign.get()));
  // SetResponse accepted the pointer without a check; the class is tested when the object is asked
  // for. The request view raises too, because of the unfit response.
  EXPECT_THROW(c.Response(), EInvalidCast);
  EXPECT_THROW(c.GetItem().Request(), EInvalidCast);
  // Locals are destroyed in reverse order, so foreign goes before c; clearing the pointer first
  // keeps c from holding a dead object.
  c.SetResponse(nullptr);
}

TEST(TradingComponent, PictureViewAndOfficialTime) {
  TeBayTrading c;
  TeBayT_EPSRequestType* eps = c.EPS().Request();
  EXPECT_EQ(eps->ClassName(), "TeBayT_EPSRequestType");
  EXPECT_TRUE(eps->Picture()->FileName()->IsNull());
  EXPECT_EQ(c.Response()->ClassName(), "TeBayT_EPSResponseType");
  EXPECT_EQ(c.GeteBayOfficialTime().Request()->ClassName(), "TeBayT_GeteBayOfficialTimeRequest");
  EXPECT_EQ(c.Version(), "4.68.1423");
  EXPECT_EQ(c.APIVersion(), "1423");
}

TEST(TradingComponent, CallNamesFromTheClassNames) {
  // The family prefix and the Request or RequestType ending are cut off. The second argument true
  // also lowers the first letter, so FindItemsByKeywords becomes findItemsByKeywords. A name
  // without such an ending gives an empty string, while a missing prefix does no harm.
  EXPECT_EQ(TeBayXmlClient::CallNameOf("TeBayT_AddItemRequest", false), "AddItem");
  EXPECT_EQ(TeBayXmlClient::CallNameOf("TeBayT_AddItemRequestType", false), "AddItem");
  EXPECT_EQ(TeBayXmlClient::CallNameOf("TeBayF_FindItemsByKeywordsRequest", true), "findItemsByKeywords");
  EXPECT_EQ(TeBayXmlClient::CallNameOf("TeBayT_ItemType", false), "");
  EXPECT_EQ(TeBayXmlClient::CallNameOf("NoPrefixRequest", false), "NoPrefix");
}

// Each of the five values, empty in turn, makes the call stop with entry 9 naming it; with all
// of them empty the first in the order is named; blanks count as set.
TEST(TradingComponent, SessionNeedsItsFiveValuesInOrder) {
  using Setter = void (TeBaySession::*)(std::string_view);
  // The order of the entries matters: it is the order of the check, so DevID is named when all
  // five are empty.
  const std::pair<const char*, Setter> values[] = {{"DevID", &TeBaySession::setDevID},
                                                   {"AppID", &TeBaySession::setAppID},
                                                   {"CertID", &TeBaySession::setCertID},
                                                   {"TradingUrl", &TeBaySession::setTradingUrl},
                                                   {"EPSURL", &TeBaySession::setEPSURL}};
  TeBayTrading c;
  c.GeteBayOfficialTime().Request();
  EXPECT_FALSE(c.IsSessionValid());
  EXPECT_FALSE(c.Call());
  EXPECT_EQ(c.Error().EStr, "EBAY Session is NOT valid : DevID is empty");
  TeBaySession* s = c.Session();
  for (const auto& [emptyName, emptySetter] : values) {
    // All five are filled again in every round, so the value emptied next is the only one missing.
    for (const auto& [name, setter] : values) (s->*setter)(" ");
    (s->*emptySetter)("");
    EXPECT_FALSE(c.IsSessionValid()) << emptyName;
    EXPECT_FALSE(c.Call()) << emptyName;
    TORVOError e = c.Error();
    EXPECT_EQ(e.EType, 6) << emptyName;
    EXPECT_EQ(e.ECode, "3") << emptyName;
    EXPECT_EQ(e.EStr, std::string("EBAY Session is NOT valid : ") + emptyName + " is empty");
  }
  for (const auto& [name, setter] : values) (s->*setter)(" ");
  EXPECT_TRUE(c.IsSessionValid());
}

}  // namespace
}  // namespace orvo
