// Platform notifications: a SOAP envelope whose body holds a Trading response, read into new
// request and response objects of the call it answers.
#include <orvo/apis/trading/trading_client.h>
#include <orvo/platform/rtl/tick.h>
#include <orvo/platform/xml/utf.h>

namespace orvo {

namespace {

bool EndsWithResponse(std::string_view name) {
  return name.size() > 8 && SameTextAscii(name.substr(name.size() - 8), "Response");
}

// The document in the envelope's body: from the first element to the end of the body; empty
// when the envelope holds none. Comments and processing instructions before it are skipped.
std::string_view BodyDocument(std::string_view text) {
  constexpr std::string_view kOpen = "<soapenv:Body>", kClose = "</soapenv:Body>";
  size_t b = text.find(kOpen);
  if (b == std::string_view::npos) return {};
  text.remove_prefix(b + kOpen.size());
  size_t e = text.find(kClose);
  if (e == std::string_view::npos) return {};
  text = text.substr(0, e);
  for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<')) {
    std::string_view rest = text.substr(lt);
    if (rest.substr(0, 4) == "<!--") {
      size_t end = rest.find("-->");
      if (end == std::string_view::npos) return {};
      text = rest.substr(end + 3);
    } else if (rest.substr(0, 2) == "<?") {
      size_t end = rest.find("?>");
      if (end == std::string_view::npos) return {};
      text = rest.substr(end + 2);
    } else {
      return rest;
    }
  }
  return {};
}

}  // namespace

std::string TCustomeBayTrading::InitFromEbayNotificationXML(std::string_view utf8Text) {
  RaiseBusy();
  uint32_t start = GetTickCount();
  struct Duration {
    TCustomeBayTrading* self;
    uint32_t start;
    ~Duration() { self->FRequestDuration = TicksSince(start, GetTickCount()); }
  } duration{this, start};
  std::string_view doc = BodyDocument(utf8Text);
  if (doc.empty() || doc.find('>') == std::string_view::npos) return {};
  size_t nameEnd = doc.find_first_of(" \t\r\n/>", 1);
  std::string_view name = doc.substr(1, nameEnd - 1);
  // Both classes are found and checked before anything of the component changes.
  const ClassInfo* responseClass = nullptr;
  const ClassInfo* requestClass = nullptr;
  std::string_view stem;
  if (EndsWithResponse(name)) {
    stem = name.substr(0, name.size() - 8);
    responseClass = ClassRegistry::Find("TeBayT_" + std::string(stem) + "Response");
    requestClass = ClassRegistry::Find("TeBayT_" + std::string(stem) + "Request");
  }
  if (!responseClass || !requestClass || !responseClass->InheritsFrom(&TeBayT_AbstractResponseType::kClassInfo) ||
      !requestClass->InheritsFrom(&TeBayT_AbstractRequestType::kClassInfo))
    throw EClassNotFound("Class TeBayT_" + std::string(name) + " not found: the notification holds no Trading response");
  // The busy state keeps calls away while the objects change.
  setBusy(true);
  struct Idle {
    TCustomeBayTrading* self;
    ~Idle() { self->setBusy(false); }
  } idle{this};
  ReleaseRequestObject();
  SetRequestObject(TXWSDLClass::CreateByClass(*requestClass, this));
  ReleaseResponseObject();
  TXWSDLClass* response = TXWSDLClass::CreateByClass(*responseClass, this);
  SetResponseObject(response);
  TORVOXml().XWSDLObjectFromWideString(response, xml::Utf8ToUtf16(doc));
  return std::string(stem);
}

std::string TCustomeBayTrading::InitFromEbayNotificationXML(std::u16string_view text) {
  RaiseBusy();
  return InitFromEbayNotificationXML(xml::Utf16ToUtf8(text));
}

std::string TCustomeBayTrading::InitFromEbayNotificationXML(TStream& xmlStream) {
  RaiseBusy();
  TMemoryStream utf8;
  try {
    TORVOXml().XMLStreamToXMLStream(xmlStream, utf8, true, "UTF-8", false);
  } catch (const std::exception&) {
    return {};
  }
  return InitFromEbayNotificationXML(utf8.View());
}

}  // namespace orvo
