// The tables the design-time tests expect: the components of each package in palette and editor
// order.
#pragma once

#include <string>
#include <vector>

namespace orvo {

inline const std::vector<std::string> kPackage1Palette = {
    "TeBayFinding",  "TeBayShopping",      "TeBayTrading",  "TeBayProduct",     "TeBayProductMeta",  "TeBayBestMatch",
    "TeBayMerchandising", "TeBayFeedback", "TeBayClientAlert", "TeBayBulkData", "TeBayFileTransfer", "TeBayMerchantData"};
inline const std::vector<std::string> kPackage1Editors = {
    "TeBayFinding", "TeBayShopping", "TeBayBestMatch",   "TeBayMerchandising", "TeBayFeedback", "TeBayTrading",
    "TeBayProduct", "TeBayProductMeta", "TeBayClientAlert", "TeBayFileTransfer", "TeBayBulkData", "TeBayMerchantData"};
inline const std::vector<std::string> kPackage2 = {"TeBayResolutionCaseMgt", "TeBayReturnMgt", "TeBayBusinessPoliciesMgt",
                                            "TeBayRelatedItemsMgt"};

}  // namespace orvo
