/*
 * Checks the values a new HTTP settings object starts with, that a transport name is accepted only
 * if it names a usable transport class, and that a component created under a designing form begins
 * with neither session nor HTTP settings.
 */
#include <gtest/gtest.h>

#include "tests/base/engine/fakes.h"

namespace orvo::test {
namespace {

TEST(HTTPSettings, DefaultsAndTheTransportNameCheck) {
  TeBayHTTP http(nullptr);
  EXPECT_TRUE(http.Compression());
  EXPECT_EQ(http.LayerClassName(), "TeBayWinInetHTTPLayer");
  EXPECT_EQ(http.TimeOut(), 180);
  EXPECT_EQ(http.Retries(), 3);
  http.SetLayerClassName("tfakehttplayer");  // found in any case
  for (const char* bad : {"TNoSuchLayer", "TFix_ItemType", "TeBayHTTPLayer"}) {
    try {
      http.SetLayerClassName(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid HTTPLayer Class...");
    }
    // A refused name must leave the one set before it in place.
    EXPECT_EQ(http.LayerClassName(), "tfakehttplayer");
  }
  http.SetDesigning(true);
  // While designing, the setter stores the name unchecked, so one refused above is kept.
  http.SetLayerClassName("TNoSuchLayer");
  EXPECT_EQ(http.LayerClassName(), "TNoSuchLayer");
}

TEST(HTTPSettings, DesignerComponentsStartWithoutSettings) {
  TComponent form(nullptr);
  form.SetDesigning(true);
  auto* c = new TFakeClient(&form);  // freed with the form
  EXPECT_EQ(c->Session(), nullptr);
  EXPECT_EQ(c->HTTP(), nullptr);
  // Null selects the default session here; it does not clear the property.
  c->SetSession(nullptr);
  EXPECT_EQ(c->Session()->Name(), "DefaultSession");
}

}  // namespace
}  // namespace orvo::test
