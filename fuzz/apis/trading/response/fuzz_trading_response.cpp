// Reads the input into the Trading response its root element names (GetItemResponse when it
// names none), as the Trading client reads an answer. A completed read is written, read back and
// written again, twice: the second and third texts must be the same. (The first may differ: a
// value present but empty is written as an empty element, which reads as no value.) The
// library's exceptions are the expected answer to damaged input; crashes, leaks, sanitizer
// reports, any other exception, a written text that does not read back and a second write that
// differs from the third are the failures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/apis/trading/trading_client.h>
#include <orvo/base/xml/orvo_xml.h>

namespace {

using namespace orvo;

// The response class named by the first element of the document, if it is one.
const ClassInfo& ResponseClassOf(std::string_view text) {
  size_t lt = 0;
  while ((lt = text.find('<', lt)) != std::string_view::npos && lt + 1 < text.size() &&
         (text[lt + 1] == '?' || text[lt + 1] == '!'))
    ++lt;
  if (lt != std::string_view::npos && lt + 1 < text.size()) {
    size_t end = text.find_first_of(" \t\r\n/>", lt + 1);
    std::string_view name = text.substr(lt + 1, end == std::string_view::npos ? std::string_view::npos : end - lt - 1);
    if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    const ClassInfo* cls = ClassRegistry::Find("TeBayT_" + std::string(name));
    if (cls && cls->InheritsFrom(&TeBayT_AbstractResponseType::kClassInfo)) return *cls;
  }
  return TeBayT_GetItemResponse::kClassInfo;
}

std::unique_ptr<TXWSDLClass> Make(const ClassInfo& cls) {
  return std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(cls, nullptr));
}

std::string Write(TXWSDLClass* obj, std::string_view root) {
  TMemoryStream out;
  TORVOXml().XWSDLObjectToXMLStream(obj, out, root, kNsEBLBase, "UTF-8", false);
  return std::string(out.View());
}

// The writer's own text read into a fresh response and written again; a text of the writer's
// that does not read back, or a response read from it that does not write, is a finding.
std::string ReadAndWrite(const ClassInfo& cls, const std::string& text, std::string_view root) {
  std::unique_ptr<TXWSDLClass> back = Make(cls);
  TMemoryStream in;
  in.Assign(text);
  try {
    TORVOXml().XMLStreamToXWSDLObject(back.get(), in, nullptr);
    return Write(back.get(), root);
  } catch (const Exception&) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TradingUnits_Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ClassInfo& cls = ResponseClassOf(text);
  const std::string root = std::string(cls.name).substr(7);  // less "TeBayT_"
  std::unique_ptr<TXWSDLClass> obj = Make(cls);
  TMemoryStream in;
  in.Assign(text);
  try {
    TORVOXml().XMLStreamToXWSDLObject(obj.get(), in, nullptr);
  } catch (const Exception&) {
    return 0;
  }
  std::string first;
  try {
    first = Write(obj.get(), root);
  } catch (const Exception&) {
    __builtin_trap();  // what was read completely must be writable
  }
  const std::string second = ReadAndWrite(cls, first, root);
  const std::string third = ReadAndWrite(cls, second, root);
  if (second != third) __builtin_trap();
  return 0;
}
