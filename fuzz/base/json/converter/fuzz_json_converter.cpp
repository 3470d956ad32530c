// Converts the input as a JSON answer into an XML document with a fixed root and reads that
// into a Client Alerts answer. The failures: a crash, a leak, a sanitizer report, any exception
// of the converter (it reads from memory, so no stream error can occur), a document libxml2
// does not parse, another root, or an element below the root that is not named after a member
// name of the input (nlohmann's own reading of the input gives those names): no input may
// create an element of its own. The reader's exceptions are an allowed answer.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/base/json/orvo_json.h>
#include <orvo/base/xml/orvo_xml.h>
#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/utf.h>

namespace {

using namespace orvo;

constexpr std::string_view kRoot = "GetUserAlertsResponse";

// Gathers every member name of the first JSON value, as far as it can be read.
struct NameCollector : nlohmann::json_sax<nlohmann::json> {
  std::set<std::string> names;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t& name) override {
    names.insert(name);
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::set<std::string> MemberNames(std::string_view input) {
  std::string converted;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(input[i]); };
  if (input.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    try {
      converted = xml::Utf16ToUtf8(xml::Utf16LeBytesToString(input.substr(2)));
    } catch (const xml::EncodingError&) {
      return {};
    }
    input = converted;
  }
  NameCollector collector;
  try {
    nlohmann::json::sax_parse(input.begin(), input.end(), &collector, nlohmann::json::input_format_t::json, false);
  } catch (const nlohmann::json::exception&) {
  }
  return std::move(collector.names);
}

bool NamedAfterMembers(const xmlNode* element, const std::set<std::string>& names) {
  for (const xmlNode* c = element->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (!names.contains(reinterpret_cast<const char*>(c->name)) || !NamedAfterMembers(c, names)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    eBayClientAlertAPI_Initialize();
    return true;
  }();
  (void)started;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TMemoryStream in;
  in.Assign(input);
  const std::string doc = JsonStreamToUTF8XMLString(in, kRoot);

  xmlDocPtr tree = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "converted.xml", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!tree) std::abort();
  const xmlNode* root = xmlDocGetRootElement(tree);
  const bool rootOk = root && std::string_view(reinterpret_cast<const char*>(root->name)) == kRoot;
  const bool namesOk = rootOk && NamedAfterMembers(root, MemberNames(input));
  xmlFreeDoc(tree);
  if (!rootOk || !namesOk) std::abort();

  auto response = TeBayCA_GetUserAlertsResponseType::Make();
  TMemoryStream converted;
  converted.Assign(doc);
  TORVOXml reader;
  reader.SetValueElementIsValue(true);
  try {
    reader.XMLStreamToXWSDLObject(response.get(), converted, nullptr);
  } catch (const Exception&) {
  }
  return 0;
}
