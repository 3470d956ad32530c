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
                             "--transport", "--timeout", "--retries", "--loopback", "--paginate", "--max-pages",
                             "--list", "--verbose"})
    EXPECT_NE(call.out.find(option), std::string::npos) << option;
  Outcome v = home.Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "orvo 4.68\n");
  // --retries is the number of attempts, as the library takes it.
  EXPECT_NE(call.out.find("the number of attempts of a request"), std::string::npos) << call.out;
}

// `orvo help` is the help of the program or of a command; call and bulk show examples.
TEST(Discovery, HelpCommandAndExamples) {
  Home home;
  struct {
    std::vector<std::string> args;
    const char* holds;  // a part of the help
  } rows[] = {
      {{"help"}, "Usage: orvo [OPTIONS] SUBCOMMAND"},
      {{"help", "call"}, "Examples:\n  orvo call shopping GetSingleItem ItemID=110012345678 --loopback\n"},
      {{"help", "bulk"}, "Examples:\n  orvo bulk run feed.xml --type AddFixedPriceItem --loopback --poll 1\n"},
      {{"help", "bulk", "run"}, "--poll"},
      {{"help", "session", "check"}, "--section"},
      {{"call", "--help"}, "  orvo call trading AddItem --json request.json"},
      {{"bulk", "--help"}, "Ctrl-C stops a run (exit status 130)"},
  };
  for (const auto& r : rows) {
    Outcome o = home.Run(r.args);
    EXPECT_EQ(o.status, 0) << r.args.back() << ": " << o.err;
    EXPECT_NE(o.out.find(r.holds), std::string::npos) << r.args.back() << "\n" << o.out;
  }
  EXPECT_EQ(home.Run({"help"}).out, home.Run({"--help"}).out);
  EXPECT_EQ(home.Run({"help", "bulk", "run"}).out, home.Run({"bulk", "run", "--help"}).out);
  // The completion's helper is not listed.
  EXPECT_EQ(home.Run({"--help"}).out.find("__complete"), std::string::npos);
}

// The man page as man shows it: "****" is four stars (scdoc reads ** as bold), and the lines of
// the pairs example stand at one indentation.
TEST(Discovery, TheManPageRendersAsWritten) {
  Home home;
  const std::string scd = std::string(ORVO_SOURCE_DIR) + "/tools/cli/orvo.1.scd";
  std::string cmd = "scdoc < '" + scd + "' | groff -man -Tascii -P-c -P-b -P-u 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string page;
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p)) page += buf;
  const int rc = p ? ::pclose(p) : -1;
  if (rc != 0 || page.empty()) GTEST_SKIP() << "scdoc or groff is not there";
  // Joined lines, so that a word hyphenated at a line's end does not hide what is looked for.
  std::string flat;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') {
      while (i + 1 < page.size() && page[i + 1] == ' ') ++i;
      if (!flat.empty() && flat.back() == '-') flat.pop_back();
      else flat += ' ';
    } else {
      flat += page[i];
    }
  }
  EXPECT_NE(flat.find("credentials replaced by **** in every form"), std::string::npos) << page;
  std::vector<size_t> indents;
  for (const char* line : {"ItemID=110012345678", "Pagination.EntriesPerPage=2", "itemFilter(0).name=MaxPrice",
                           "itemFilter(0).value(1)=25", "Item.StartPrice.currencyID=USD"}) {
    size_t at = page.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    indents.push_back(at - page.rfind('\n', at) - 1);
  }
  for (size_t indent : indents) EXPECT_EQ(indent, indents.front()) << page.substr(page.find("ItemID=110012345678") - 20, 300);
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

// The paged calls are marked, from the generated tables; a call that pages several lists names
// them (what call --list takes); --paged lists the paged calls alone.
TEST(Discovery, OperationsMarkThePagedCalls) {
  Home home;
  const std::string trading = home.Run({"operations", "trading"}).out;
  auto lineOf = [&](const std::string& call) {
    size_t at = trading.find("\n" + call + " ");
    return at == std::string::npos ? std::string() : trading.substr(at + 1, trading.find('\n', at + 1) - at - 1);
  };
  EXPECT_TRUE(lineOf("GetSellerList").ends_with("TeBayT_GetSellerListResponse  (paged)")) << trading;
  EXPECT_TRUE(lineOf("GetMyeBaySelling").ends_with("  (paged: ScheduledList, ActiveList, SoldList, UnsoldList)"))
      << trading;
  EXPECT_TRUE(lineOf("GetItem").ends_with("TeBayT_GetItemResponse")) << trading;
  struct {
    const char* service;
    const char* names;
  } rows[] = {
      {"trading",
       "GetAccount\nGetBestOffers\nGetFeedback\nGetItemTransactions\nGetItemsAwaitingFeedback\nGetMemberMessages\n"
       "GetMyMessages\nGetMyeBayBuying\nGetMyeBaySelling\nGetOrders\nGetSellerList\nGetSellerTransactions\n"
       "GetVeROReportStatus\n"},
      {"finding",
       "findCompletedItems\nfindItemsAdvanced\nfindItemsByCategory\nfindItemsByKeywords\nfindItemsByProduct\n"
       "findItemsIneBayStores\n"},
      {"product", "findCompatibilitiesBySpecification\nfindProducts\ngetProductCompatibilities\n"},
      {"resolutioncasemgt", "getUserCases\n"},
      {"bulkdata", ""},
      {"merchantdata", ""},
  };
  for (const auto& r : rows) {
    Outcome o = home.Run({"operations", r.service, "--paged", "--names"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, r.names) << r.service;
  }
  // findProducts pages the one search of its request: no list to name.
  Outcome product = home.Run({"operations", "product", "--paged"});
  EXPECT_NE(product.out.find("TeBayP_FindProductsResponse  (paged)\n"), std::string::npos) << product.out;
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
  EXPECT_EQ(complete("bulk status --"), "--session --section --set --transport --timeout --retries --loopback --help\n");
  EXPECT_EQ(complete("bulk summary --"), "--help\n");
  EXPECT_EQ(complete("bulk download --r"), "--responses --retries\n");
  EXPECT_EQ(complete("session check --s"), "--section --session\n");
  EXPECT_EQ(complete("session check --r"), "--renew\n");
  EXPECT_EQ(complete("call finding findItemsByK"), "findItemsByKeywords\n");
  EXPECT_EQ(complete("describe merchantdata ReviseI"),
            "ReviseInventoryStatus ReviseItem ReviseInventoryStatusRequest ReviseInventoryStatusRequestType "
            "ReviseInventoryStatusResponse ReviseInventoryStatusResponseType ReviseItemRequest ReviseItemRequestType "
            "ReviseItemResponse ReviseItemResponseType\n");
  EXPECT_EQ(complete("call shopping GetSingleItem -o ''"), "xml json pnv\n");
  EXPECT_EQ(complete("bulk s"), "status summary\n");
  EXPECT_EQ(complete("bulk run ''"), "FILE\n");
  EXPECT_EQ(complete("call trading GetSellerList --pag"), "--paginate\n");
  EXPECT_EQ(complete("call trading GetMyeBaySelling --paginate --list ''"), "ScheduledList ActiveList SoldList UnsoldList\n");
  EXPECT_EQ(complete("call trading GetMyeBaySelling --list S"), "ScheduledList SoldList\n");
  EXPECT_EQ(complete("call trading GetSellerList --list ''"), "\n");
  EXPECT_EQ(complete("call trading GetSellerList --max-pages ''"), "\n");
  EXPECT_EQ(complete("call trading GetSellerList --max-pages 3 Pagination.Entr"), "Pagination.EntriesPerPage=\n");
  EXPECT_EQ(complete("operations trading --p"), "--paged\n");
}

// The words only the class model knows: request paths (with the values of closed enumerations),
// describe's classes, --type and the keys of --set; with readline's word breaks ("=" and "("),
// each candidate is what follows the last break.
TEST(Discovery, BashCompletionOfPathsClassesTypesAndKeys) {
  Home home;
  const std::string script = std::string(ORVO_SOURCE_DIR) + "/tools/cli/orvo.bash-completion";
  orvo::testing::WriteFile(home / "complete.sh",
                           "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]};"
                           " prev=${words[cword-1]}; }\n"
                           "_filedir() { COMPREPLY=(FILE); }\n"
                           "compopt() { :; }\n"
                           "source '" + script + "'\n"
                           "[[ $BREAKS == none ]] && COMP_WORDBREAKS=''\n"
                           "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _orvo; echo \"${COMPREPLY[*]}\"\n");
  auto complete = [&](const std::string& words, bool breaks) {
    std::string cmd = "cd '" + home.dir.path().string() + "' && BREAKS=" + (breaks ? "bash" : "none") +
                      " bash complete.sh '" + std::string(ORVO_CLI_PATH) + "' " + words;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
  };
  struct {
    const char* words;
    const char* whole;    // the candidates for the whole word
    const char* broken;   // as readline takes them with bash's word breaks
  } rows[] = {
      {"call trading AddItem Item.Sta", "Item.StartPrice= Item.StartPrice.", nullptr},
      {"call trading AddItem It", "Item.", nullptr},
      {"call finding findItemsByKeywords itemF", "itemFilter(0).", nullptr},
      {"call finding findItemsByKeywords 'itemFilter(0).v'", "itemFilter(0).value(0)=", "0).value(0)="},
      {"call merchantdata EndFixedPriceItem WarningLevel=", "WarningLevel=Low WarningLevel=High", "Low High"},
      {"call merchantdata EndFixedPriceItem WarningLevel=H", "WarningLevel=High", "High"},
      {"call trading AddItem Nope.", "", ""},
      {"describe finding ItemFilt", "ItemFilter ItemFilterType", nullptr},
      {"bulk run feed.xml --type ReviseI", "ReviseInventoryStatus ReviseItem", nullptr},
      {"bulk run feed.xml --type Order", "OrderAck", nullptr},
      {"call shopping GeteBayTime --set Tok", "Token=", nullptr},
      {"call shopping GeteBayTime --set Trad", "TradingUrl=", nullptr},
      {"call shopping GeteBayTime --set ResoC", "ResoCaseMgtUrl=", nullptr},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(complete(r.words, false), std::string(r.whole) + "\n") << r.words;
    EXPECT_EQ(complete(r.words, true), std::string(r.broken ? r.broken : r.whole) + "\n") << r.words;
  }
}

}  // namespace
}  // namespace orvo::cli_test
