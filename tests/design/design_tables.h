// The tables the design-time tests expect: the components of each package in palette and editor
// order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace orvo {

// Components of package 1 whose service clients are not built yet: their rows join the package
// when they are, and leave this list then.
inline const std::vector<std::string> kNotYetBuilt = {"TeBayProduct",  "TeBayProductMeta",  "TeBayFeedback",
                                                     "TeBayClientAlert", "TeBayBulkData", "TeBayFileTransfer",
                                                     "TeBayMerchantData"};

inline std::vector<std::string> Built(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return std::ranges::find(kNotYetBuilt, n) != kNotYetBuilt.end(); });
  return names;
}

inline const std::vector<std::string> kPackage1Palette = {
    "TeBayFinding",  "TeBayShopping",      "TeBayTrading",  "TeBayProduct",     "TeBayProductMeta",  "TeBayBestMatch",
    "TeBayMerchandising", "TeBayFeedback", "TeBayClientAlert", "TeBayBulkData", "TeBayFileTransfer", "TeBayMerchantData"};
inline const std::vector<std::string> kPackage1Editors = {
    "TeBayFinding", "TeBayShopping", "TeBayBestMatch",   "TeBayMerchandising", "TeBayFeedback", "TeBayTrading",
    "TeBayProduct", "TeBayProductMeta", "TeBayClientAlert", "TeBayFileTransfer", "TeBayBulkData", "TeBayMerchantData"};
inline const std::vector<std::string> kPackage2 = {"TeBayResolutionCaseMgt", "TeBayReturnMgt", "TeBayBusinessPoliciesMgt",
                                            "TeBayRelatedItemsMgt"};

}  // namespace orvo
