// `orvo __complete`, hidden: the words the bash completion offers that only the class model
// knows, one a line. Its questions:
//   paths SERVICE OPERATION WORD   request paths that continue WORD ("Item." gives "Item.Title="),
//                                  or the values of a closed enumeration after "PATH="
//   classes SERVICE                what describe takes: the operations and the class names
//                                  without the service's prefix (lists left out)
//   session-keys                   the keys --set takes, as "Key="
//   job-types                      what bulk run --type takes: the entries of a request file
//   lists SERVICE OPERATION        what call --list takes: the lists a paged call pages
#include <cstdio>
#include <memory>

#include <orvo/apis/merchantdata/merchantdata_client.h>
#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tools/cli/command.h"
#include "tools/cli/services.h"

namespace orvo::cli {

namespace {

bool StartsWithFolded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && SameTextAscii(text.substr(0, start.size()), start);
}

std::vector<const PropInfo*> SchemaProps(const ClassInfo& cls) {
  std::vector<const PropInfo*> props;
  for (const PropInfo* p : CollectObjectProps(cls))
    if (p->type->Has(kClassSchema)) props.push_back(p);
  return props;
}

// The service's units are started.
void Paths(const Call& call, std::string_view word) {
  if (size_t eq = word.find('='); eq != std::string_view::npos) {
    const std::string_view path = word.substr(0, eq), typed = word.substr(eq + 1);
    try {
      const ClassInfo& cls = PNVCheckPath(*call.request, path);
      std::unique_ptr<TXWSDLClass> value(TXWSDLClass::CreateByClass(cls, nullptr));
      auto* e = DynCast<TXWSDLEnum>(value.get());
      if (!e) return;
      for (int32_t i = 0; i < e->EnumCount(); ++i)
        if (std::string_view(e->EnumValue(i)).starts_with(typed))
          std::printf("%.*s=%s\n", static_cast<int>(path.size()), path.data(), e->EnumValue(i));
    } catch (const EPnvReadError&) {
    }
    return;
  }
  const size_t dot = word.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? std::string_view{} : word.substr(0, dot);
  const std::string_view partial = dot == std::string_view::npos ? word : word.substr(dot + 1);
  const std::string lead = base.empty() ? std::string() : std::string(base) + ".";
  const ClassInfo* holder = call.request;
  try {
    if (!base.empty()) holder = &PNVCheckPath(*call.request, base);
  } catch (const EPnvReadError&) {
    return;
  }
  for (const PropInfo* p : SchemaProps(*holder)) {
    std::string_view name = TORVOXml::propNameToNodeName(p->name);
    if (!StartsWithFolded(name, partial)) continue;
    const ClassInfo* type = p->type;
    std::string path = lead + std::string(name);
    if (type->Has(kClassArray)) {
      path += "(0)";
      type = type->elementClass ? ClassRegistry::Find(type->elementClass) : nullptr;
      if (!type) continue;
    }
    if (type->Has(kClassValue)) {
      std::printf("%s=\n", path.c_str());
      if (!SchemaProps(*type).empty()) std::printf("%s.\n", path.c_str());  // its attributes
    } else {
      std::printf("%s.\n", path.c_str());
    }
  }
}

void Classes(const Service& svc) {
  auto component = svc.make();
  for (const Call& c : svc.Calls()) std::printf("%s\n", c.name.c_str());
  const size_t prefix = ClassPrefix(svc).size();
  for (const ClassInfo* cls : ServiceClasses(svc))
    if (!std::string_view(cls->name).ends_with("_Array")) std::printf("%s\n", cls->name + prefix);  // lists aside
}

void SessionKeys() {
  std::printf("SiteID=\n");
#define ORVO_KEY(P) std::printf("%s=\n", IniKeyOf(#P).c_str());
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_KEY)
#undef ORVO_KEY
}

// The entries a request file holds: its lists "<Call>Request".
void JobTypes() {
  MerchantDataUnits_Initialize();
  for (const PropInfo* p : SchemaProps(TeBayMD_BulkDataExchangeRequests::kClassInfo)) {
    std::string_view name = p->name;
    if (p->type->Has(kClassArray) && name.ends_with("Request"))
      std::printf("%.*s\n", static_cast<int>(name.size() - 7), name.data());
  }
  MerchantDataUnits_Finalize();
}

}  // namespace

void AddCompletionCommand(CLI::App& app, Commands& commands) {
  auto words = std::make_shared<std::vector<std::string>>();
  auto* complete = app.add_subcommand("__complete", "words for the bash completion");
  complete->group("");  // not listed in the help
  complete->add_option("words", *words, "the question and its words");
  commands.push_back({complete, [words] {
                        const std::vector<std::string>& w = *words;
                        const std::string kind = w.empty() ? std::string() : w[0];
                        // A question that cannot be answered has no words: completion stays quiet.
                        try {
                          if (kind == "paths" && w.size() >= 3) {
                            const Service& svc = ServiceNamed(w[1]);
                            auto component = svc.make();  // starts its units
                            Paths(CallNamed(svc, w[2]), w.size() > 3 ? w[3] : std::string());
                          } else if (kind == "classes" && w.size() >= 2) {
                            Classes(ServiceNamed(w[1]));
                          } else if (kind == "session-keys") {
                            SessionKeys();
                          } else if (kind == "job-types") {
                            JobTypes();
                          } else if (kind == "lists" && w.size() >= 3) {
                            const Service& svc = ServiceNamed(w[1]);
                            auto component = svc.make();
                            const TPagedCalls rows = PagedCallsOf(*CallNamed(svc, w[2]).request);
                            for (int32_t i = 0; i < rows.count; ++i)
                              if (*rows.rows[i].lane) std::printf("%s\n", rows.rows[i].lane);
                          }
                        } catch (const Misuse&) {
                        }
                        return kExitOk;
                      }});
}

}  // namespace orvo::cli
