// Help, version and the discovery commands: the services, their operations from the call
// tables, the classes from the run-time class model.
#include <cstdio>

#include "tests/tools/cli/cli_test.h"

namespace orvo::cli_test {
namespace {

TEST(Discovery, HelpOnEveryCommandAndTheVersion) {
  Home home;
  for (std::vector<std::string> cmd : std::vector<std::vector<std::string>>{
           {}, {"services"}, {"operations"}, {"describe"}, {"call"}, {"session"}, {"session", "check"}, {"bulk"},
           {"bulk", "run"}, {"bulk", "status"}, {"bulk", "download"}, {"bulk", "abort"}, {"bulk", "summary"}}) {
    cmd.push_back("--help");
    Outcome o = home.Run(cmd);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Usage:"), std::string::npos) << o.out;
  }
  Outcome call = home.Run({"call", "--help"});
  for (const char* option : {"--xml", "--json", "--output", "--select", "--capture", "--session", "--section", "--set",
                             "--transport", "--timeout", "--retries", "--loopback"})
    EXPECT_NE(call.out.find(option), std::string::npos) << option;
  Outcome v = home.Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "orvo 4.68\n");
}

TEST(Discovery, ServicesAndTheirOperations) {
  Home home;
  Outcome names = home.Run({"services", "--names"});
  EXPECT_EQ(names.status, 0);
  EXPECT_EQ(Lines(names.out), 16u) << names.out;
  struct {
    const char* service;
    const char* line;  // one operation as listed
    size_t count;
  } rows[] = {
      {"shopping", "GetSingleItem                                TeBayS_GetSingleItemRequest -> TeBayS_GetSingleItemResponse", 8},
      {"trading", "EPS ", 82},  // the picture service, then the calls of the unit
      {"finding", "findItemsByKeywords ", 9},
      {"merchantdata", "AddFixedPriceItem ", 0},
      {"filetransfer", "uploadFile ", 2},
  };
  for (const auto& r : rows) {
    Outcome o = home.Run({"operations", r.service});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(r.line), std::string::npos) << r.service << "\n" << o.out;
    if (r.count) {
      EXPECT_EQ(Lines(o.out), r.count) << r.service;
    }
  }
  // Merchant Data's calls are the element classes of its request family with a response class:
  // the eleven the component takes (not the report and order requests of the bulk files).
  Outcome md = home.Run({"operations", "merchantdata", "--names"});
  EXPECT_EQ(md.out,
            "AddFixedPriceItem\nAddItem\nEndFixedPriceItem\nEndItem\nRelistFixedPriceItem\nRelistItem\n"
            "ReviseFixedPriceItem\nReviseInventoryStatus\nReviseItem\nVerifyAddFixedPriceItem\nVerifyAddItem\n");
}

TEST(Discovery, DescribeShowsTypesListsAndEnumerationValues) {
  Home home;
  struct {
    std::vector<std::string> args;
    std::vector<const char*> lines;
  } rows[] = {
      {{"describe", "finding", "findItemsByKeywords"},
       {"TeBayF_FindItemsByKeywordsRequest : ", "  keywords ", "  itemFilter                           list of TeBayF_ItemFilter"}},
      {{"describe", "finding", "ItemFilter"}, {"  value                                list of string"}},
      {{"describe", "merchantdata", "TeBayMD_EndFixedPriceItemRequest"},
       {"  WarningLevel                         enumeration TeBayMD_WarningLevelCodeType",
        "                                         values: Low, High"}},
      {{"describe", "trading", "AmountType"}, {"  currencyID ", " (attribute)"}},
      {{"describe", "bestmatch", "findBestMatchItemDetailsByCategory"},
       {"  entriesPerPage                       int", "  ignoreFeatured                       boolean"}},
  };
  for (const auto& r : rows) {
    Outcome o = home.Run(r.args);
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char* line : r.lines) EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
}

// The bash completion offers the services and operations the program lists (bash-completion's
// own helpers stood in for by two small functions).
TEST(Discovery, BashCompletionUsesTheProgramsTables) {
  Home home;
  const std::string script = std::string(ORVO_SOURCE_DIR) + "/tools/cli/orvo.bash-completion";
  orvo::testing::WriteFile(home / "complete.sh",
                           "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]};"
                           " prev=${words[cword-1]}; }\n"
                           "_filedir() { COMPREPLY=(FILE); }\n"
                           "source '" + script + "'\n"
                           "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _orvo; echo \"${COMPREPLY[*]}\"\n");
  auto complete = [&](const std::string& words) {
    std::string cmd = "cd '" + home.dir.path().string() + "' && bash complete.sh '" + std::string(ORVO_CLI_PATH) +
                      "' " + words;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
  };
  EXPECT_EQ(complete("call fin"), "finding\n");
  EXPECT_EQ(complete("call finding findItemsByK"), "findItemsByKeywords\n");
  EXPECT_EQ(complete("describe merchantdata Rev"), "ReviseFixedPriceItem ReviseInventoryStatus ReviseItem\n");
  EXPECT_EQ(complete("call shopping GetSingleItem -o ''"), "xml json pnv\n");
  EXPECT_EQ(complete("bulk s"), "status summary\n");
  EXPECT_EQ(complete("bulk run ''"), "FILE\n");
}

}  // namespace
}  // namespace orvo::cli_test
