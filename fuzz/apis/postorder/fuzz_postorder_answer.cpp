// Feeds the input to the answer step of one of the four post-order and seller-management clients
// (the first byte picks it; the rest is the answer), with no network. Every run must end with
// a successful verdict or with an entry in the error record: a failure that leaves the record at
// "no error", a crash, a leak, a sanitizer report or an escaping exception is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_component.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/returnmgt/returnmgt_component.h>

namespace {

using namespace orvo;

// The client with its answer step in reach.
template <class C>
class Reader : public C {
 public:
  Reader() : C(nullptr) {}
  ~Reader() override { this->BeforeDestruction(); }
  bool Read(std::string_view answer) {
    setORVOError(this->FErr, 0);
    this->FXMLResponseStream->Clear();
    TMemoryStream stream;
    stream.Assign(answer);
    bool ok = this->HTTPToResponse(stream, *this->FXMLResponseStream, this->ResponseObject());
    // A successful verdict leaves entry 0 or the warning; a failed one always records why.
    if (ok ? this->FErr.EType != 0 && this->FErr.EType != 1 : this->FErr.EType == 0) __builtin_trap();
    return ok;
  }
};

struct Clients {
  Reader<TeBayReturnMgt> rm;
  Reader<TeBayResolutionCaseMgt> rcm;
  Reader<TeBayBusinessPoliciesMgt> bpm;
  Reader<TeBayRelatedItemsMgt> rim;
  Clients() {
    // Responses with the deepest trees of each service.
    rm.getUserReturns().Response();
    rcm.getEBPCaseDetail().Response();
    bpm.getSellerProfiles().Response();
    rim.findBundles().Response();
  }
};

Clients* clients = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ReturnMgtUnits_Initialize();
  ResolutionCaseMgtUnits_Initialize();
  BusinessPoliciesMgtUnits_Initialize();
  RelatedItemsMgtUnits_Initialize();
  clients = new Clients;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      clients->rm.Read(answer);
      break;
    case 1:
      clients->rcm.Read(answer);
      break;
    case 2:
      clients->bpm.Read(answer);
      break;
    default:
      clients->rim.Read(answer);
      break;
  }
  return 0;
}
