// Bulk request and response files of the Large Merchant Services, saved and loaded with the
// schema model's own operations: the order of the entries, the roots, the archive form, and
// what a load refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <orvo/apis/merchantdata/eBayMerchantDataAPI.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/base/zip/orvo_zip.h>

namespace orvo {
namespace {

// Builds bulk files in memory, saves them and compares the exact text, or loads hand-written
// documents and inspects the resulting objects. Saved and Loaded carry the text through memory
// streams, so only the archive test touches the disk. The fixture starts the unit before each test
// and finalizes it afterwards, so model objects are made inside the test bodies. Expected
// documents are pieced together from the declaration and namespace constants.
class BulkFiles : public ::testing::Test {
 protected:
  void SetUp() override { eBayMerchantDataAPI_Initialize(); }
  void TearDown() override { eBayMerchantDataAPI_Finalize(); }
};

std::string Saved(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root, kNsEBLBase);
  return out.ToString();
}

// If the load throws, the half-filled object is freed on the way out and the exception reaches the
// caller, which the refusal test depends on.
std::unique_ptr<TeBayMD_BulkDataExchangeResponses> Loaded(std::string_view document) {
  auto file = TeBayMD_BulkDataExchangeResponses::Make();
  TMemoryStream in;
  in.Assign(document);
  file->LoadFromStream(in);
  return file;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The leading space lets the attribute follow a tag name directly.
const std::string kNs = " xmlns=\"urn:ebay:apis:eBLBaseComponents\"";

TEST_F(BulkFiles, RequestFilesListTheHeaderThenEachKindInMemberOrder) {
  auto file = TeBayMD_BulkDataExchangeRequests::Make();
  // Filled in the wrong order on purpose: the EndItem entry comes first here but last in the file,
  // and the Header is set last but written first. Entries of one kind keep the order in which they
  // were added, a before b.
  file->EndItemRequest()->New()->ItemID()->SetValue("1");
  file->AddItemRequest()->New()->Item()->Title()->SetValue("a");
  file->AddItemRequest()->New()->Item()->Title()->SetValue("b");
  file->Header()->SiteID()->SetValue(77);
  file->Header()->Version()->SetValue("1255");
  EXPECT_EQ(Saved(*file, "BulkDataExchangeRequests"),
            kDeclaration + "<BulkDataExchangeRequests><Header" + kNs +
                "><SiteID>77</SiteID><Version>1255</Version></Header><AddItemRequest" + kNs +
                "><Item><Title>a</Title></Item></AddItemRequest><AddItemRequest" + kNs +
                "><Item><Title>b</Title></Item></AddItemRequest><EndItemRequest" + kNs +
                "><ItemID>1</ItemID></EndItemRequest></BulkDataExchangeRequests>");

  // The header alone; an empty root name names the root after the class.
  auto header = TeBayMD_BulkDataExchangeRequests::Make();
  header->Header()->Version()->SetValue("1255");
  EXPECT_EQ(Saved(*header, "BulkDataExchangeRequests"), kDeclaration + "<BulkDataExchangeRequests><Header" + kNs +
                                                            "><Version>1255</Version></Header></BulkDataExchangeRequests>");
  // A find result of 0 means the document begins with this text; the rest is not compared.
  EXPECT_EQ(Saved(*header, "").find(kDeclaration + "<TeBayMD_BulkDataExchangeRequests><Header"), 0u);
}

TEST_F(BulkFiles, AnArchiveHoldsTheFileAsItsOneEntry) {
  auto file = TeBayMD_BulkDataExchangeRequests::Make();
  file->AddFixedPriceItemRequest()->New()->Item()->SKU()->SetValue("S-1");
  // The process id keeps test programs running at the same time from sharing a file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("orvo-bulk-" + std::to_string(getpid()) + ".zip");
  file->SaveToZipFile(path.string(), "BulkDataExchangeRequests", kNsEBLBase);
  TORVOZipArchive zip;
  zip.LoadFromFile(path.string());
  // The entry is read after the file is gone, so the loaded archive must not need its path again.
  std::filesystem::remove(path);
  ASSERT_EQ(zip.Count(), 1);
  // The entry takes its name from the root name plus ".xml", not from the archive's own file name.
  EXPECT_EQ(zip.File(0).Name(), "BulkDataExchangeRequests.xml");
  EXPECT_EQ(zip.File(0).Method(), 8);
  TMemoryStream entry;
  zip.File(0).GetUncompressedStream(entry);
  EXPECT_EQ(entry.ToString(), Saved(*file, "BulkDataExchangeRequests"));
}

TEST_F(BulkFiles, ResponseFilesLoadWhateverTheirRootAndRefuseUnlistedValues) {
  const std::string entry = "<AddItemResponse" + kNs + "><Ack>Warning</Ack><ItemID>9</ItemID></AddItemResponse>";
  // The root's name is foreign to the model, yet both entries must reach the list.
  auto file = Loaded("<Anything" + kNs + ">" + entry + entry + "</Anything>");
  ASSERT_EQ(file->AddItemResponse()->Count(), 2);
  EXPECT_EQ(file->AddItemResponse()->Get(1)->ItemID()->Value(), "9");
  EXPECT_EQ(std::string(file->AddItemResponse()->Get(0)->ClassName()), "TeBayMD_AddItemResponseType");

  // An order report's Ack is free text; an Ack outside the four values of the open table loads.
  file = Loaded("<BulkDataExchangeResponses><OrderReport><Ack>Done-ish</Ack></OrderReport>"
                "<AddItemResponse><Ack>Maybe</Ack></AddItemResponse></BulkDataExchangeResponses>");
  EXPECT_EQ(file->OrderReport()->Ack()->Value(), "Done-ish");
  EXPECT_EQ(file->AddItemResponse()->Get(0)->Ack()->Value(), "Maybe");

  // A value outside a closed table fails the whole load.
  const std::string metric =
      "<BulkDataExchangeResponses><OrderReport><OrderArray><Order><ShippingDetails><FlatShippingDiscount>"
      "<DiscountProfile><WeightOff measurementSystem=\"%s\" unit=\"kg\">1.5</WeightOff></DiscountProfile>"
      "</FlatShippingDiscount></ShippingDetails></Order></OrderArray></OrderReport></BulkDataExchangeResponses>";
  // Each call works on its own copy of the template and swaps the two characters "%s" for the
  // value. The deduced return type is a plain string, so no reference to the local copy escapes.
  auto with = [&](std::string_view value) {
    std::string doc = metric;
    return doc.replace(doc.find("%s"), 2, value);
  };
  // Loading "Metric" first shows that the rest of the document is acceptable, so the refusal of
  // "metric" below comes from its case alone.
  EXPECT_NO_THROW(Loaded(with("Metric")));
  try {
    Loaded(with("metric"));
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "loaded";
  } catch (const EXmlReadError& e) {
    // The message is a general one; the type and the refused value are found in Reason.
    EXPECT_STREQ(e.what(), "XMLStreamToXWSDLObject : SAX Parsing Exception");
    EXPECT_NE(e.Reason().find("TeBayMD_MeasurementSystemCodeType : metric"), std::string::npos) << e.Reason();
  }
}

}  // namespace
}  // namespace orvo
