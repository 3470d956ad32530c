// The answer step of the XML API family (Trading, Shopping, Merchant Data) taken whole: the
// first byte picks the client, the rest is the answer, read into the response its root element
// names (a default one when it names none). The checks are those of answer_check.h; a crash, a
// leak, a sanitizer report or an escaping exception is a finding too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/apis/shopping/shopping_client.h>
#include <orvo/apis/trading/trading_client.h>

#include "answer_check.h"

namespace {

using namespace orvo;
using orvo::fuzz::AnswerReader;

struct Clients {
  AnswerReader<TCustomeBayTrading> trading{TeBayT_GetItemResponse::kClassInfo};
  AnswerReader<TCustomeBayShopping> shopping{TeBayS_GetMultipleItemsResponse::kClassInfo};
  AnswerReader<TCustomeBayMerchantData> merchantData{TeBayMD_AddFixedPriceItemResponse::kClassInfo};
};

Clients* clients = nullptr;

template <class R>
void Read(R& reader, std::string_view answer) {
  reader.Read(answer, reader.ResponseClassFor(answer));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TradingUnits_Initialize();
  ShoppingUnits_Initialize();
  MerchantDataUnits_Initialize();
  clients = new Clients;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: Read(clients->trading, answer); break;
    case 1: Read(clients->shopping, answer); break;
    default: Read(clients->merchantData, answer); break;
  }
  return 0;
}
