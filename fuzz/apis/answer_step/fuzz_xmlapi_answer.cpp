// The answer step of the XML API family (Trading, Shopping, Merchant Data) taken whole: the
// first byte picks the client, the rest is the answer, read into the response its root element
// names (a default one when it names none). The checks are those of answer_check.h; a crash, a
// leak, a sanitizer report or an escaping exception is a finding too.
#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/apis/shopping/shopping_client.h>
#include <orvo/apis/trading/trading_client.h>

#include "fuzz/apis/answer_step/answer_target.h"

orvo::fuzz::AnswerTarget* orvo::fuzz::StartAnswerTarget() {
  TradingUnits_Initialize();
  ShoppingUnits_Initialize();
  MerchantDataUnits_Initialize();
  return new AnswerReaders<TCustomeBayTrading, TCustomeBayShopping, TCustomeBayMerchantData>(
      TeBayT_GetItemResponse::kClassInfo, TeBayS_GetMultipleItemsResponse::kClassInfo,
      TeBayMD_AddFixedPriceItemResponse::kClassInfo);
}
