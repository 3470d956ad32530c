// The discovery commands: the services, their operations from the call tables, and the classes
// from the run-time class model.
#include <cstdio>
#include <memory>

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/orvo_value_text.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_values.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tools/cli/command.h"
#include "tools/cli/services.h"

namespace orvo::cli {

namespace {

// The text of a schema value's type, for describe.
std::string TypeOf(const ClassInfo& cls) {
  // The array flag is tested first, so an array class is described by its elements. The element
  // type is a class name looked up in the registry and described by this same function, so an
  // array of arrays reads "list of list of ...". A name the registry does not hold is printed as
  // it stands, and an array with no element name gives "list of ?".
  if (cls.Has(kClassArray)) {
    const ClassInfo* elem = cls.elementClass ? ClassRegistry::Find(cls.elementClass) : nullptr;
    return "list of " + (elem ? TypeOf(*elem) : std::string(cls.elementClass ? cls.elementClass : "?"));
  }
  if (cls.Has(kClassValue)) {
    TValueKind k = ValueKindOf(cls);
    if (k == TValueKind::kEnum) return std::string("enumeration ") + cls.name;
    std::string kind = ValueKindName(k);
    std::string_view n = cls.name;
    // A value class whose name starts with TXWSDL shows the kind alone. Another keeps its class
    // name in parentheses, so that the name can be given to describe in turn.
    return n.starts_with("TXWSDL") ? kind : kind + " (" + std::string(n) + ")";
  }
  return cls.name;
}

// The enumeration values of a class, read from its absent stand-in (nothing is made for it).
std::string EnumValues(const ClassInfo& cls) {
  // The cast gives null for a class that is no enumeration, and the result is then an empty text.
  auto* e = DynCast<TXWSDLEnum>(&TXWSDLClass::Absent(cls));
  if (!e) return {};
  std::string values;
  for (int32_t i = 0; i < e->EnumCount(); ++i) values += (i ? ", " : "") + std::string(e->EnumValue(i));
  // Values A and B with custom text allowed read "A, B, or any text"; with no listed values the
  // result is "(any text)" without a leading comma.
  if (e->IsCustomValueAllowed()) values += values.empty() ? "(any text)" : ", or any text";
  return values;
}

int Describe(const std::string& serviceName, const std::string& className) {
  const Service& svc = ServiceNamed(serviceName);
  // The component is not used again below, but it is made before the class is looked up and held
  // until the function returns.
  auto component = svc.make();  // starts the service's units
  const ClassInfo& cls = ClassNamed(svc, className);
  std::printf("%s", cls.name);
  if (cls.parent && cls.parent->Has(kClassSchema)) std::printf(" : %s", cls.parent->name);
  std::printf("\n");
  // ValueKindOf is asked only of classes with the value flag, here and below, so the flag test has
  // to stay in front of it.
  if (cls.Has(kClassEnum) || (cls.Has(kClassValue) && ValueKindOf(cls) == TValueKind::kEnum)) {
    std::printf("  values: %s\n", EnumValues(cls).c_str());
  } else if (cls.Has(kClassArray)) {
    std::printf("  %s\n", TypeOf(cls).c_str());
  }
  for (const PropInfo* p : CollectObjectProps(cls)) {
    // Properties whose type is outside the schema model are left out of the listing.
    if (!p->type->Has(kClassSchema)) continue;
    std::string_view name = TORVOXml::propNameToNodeName(p->name);
    std::string type = TypeOf(*p->type);
    std::printf("  %-36s %s%s\n", std::string(name).c_str(), type.c_str(),
                (p->flags & kPropAttribute) ? " (attribute)" : "");
    const ClassInfo* valueCls = p->type;
    // For a list, the values worth showing are those of its elements. The registry may not know
    // the element class, so the pointer is tested again before use.
    if (valueCls->Has(kClassArray) && valueCls->elementClass) valueCls = ClassRegistry::Find(valueCls->elementClass);
    if (valueCls && valueCls->Has(kClassValue) && ValueKindOf(*valueCls) == TValueKind::kEnum)
      std::printf("  %-36s   values: %s\n", "", EnumValues(*valueCls).c_str());
  }
  return kExitOk;
}

}  // namespace

void AddDiscoveryCommands(CLI::App& app, Commands& commands) {
  struct Options {
    bool namesOnly = false, pagedOnly = false;
    std::string service, className;
  };
  // The parser writes into these fields after this function has returned. The command lambdas hold
  // the shared pointer by value, which keeps the fields alive as long as the commands table. The
  // subcommands share fields such as service and namesOnly, which works because one subcommand is
  // parsed per run.
  auto o = std::make_shared<Options>();

  auto* services = app.add_subcommand("services", "list the services");
  services->add_flag("--names", o->namesOnly, "names only, one a line");
  commands.push_back({services, [o] {
                        for (const Service& s : Services()) {
                          if (o->namesOnly) std::printf("%s\n", s.name);
                          else std::printf("%-20s %s\n", s.name, s.title);
                        }
                        return kExitOk;
                      }});

  auto* operations = app.add_subcommand("operations", "list a service's operations");
  operations->add_option("service", o->service, "the service (orvo services)")->required();
  operations->add_flag("--names", o->namesOnly, "names only, one a line");
  operations->add_flag("--paged", o->pagedOnly, "only the paged calls (those orvo call --paginate walks)");
  operations->footer("A paged call is marked (paged), with the lists it pages where it pages several (orvo call "
                     "--paginate --list LIST walks one).");
  commands.push_back({operations, [o] {
                        const Service& svc = ServiceNamed(o->service);
                        auto component = svc.make();
                        for (const Call& c : svc.Calls()) {
                          const TPagedCalls paged = PagedCallsOf(*c.request);
                          // This filter comes before the names-only branch, so --paged and --names
                          // combine into the bare names of the paged calls.
                          if (o->pagedOnly && paged.count == 0) continue;
                          if (o->namesOnly) {
                            std::printf("%s\n", c.name.c_str());
                            continue;
                          }
                          std::string mark;
                          if (paged.count > 0) {
                            const std::string lists = PagedLists(paged);
                            // An empty list text gives the plain mark; otherwise the lists follow
                            // it, as in "(paged: A, B)" if PagedLists returns "A, B".
                            mark = lists.empty() ? "  (paged)" : "  (paged: " + lists + ")";
                          }
                          std::printf("%-44s %s -> %s%s\n", c.name.c_str(), c.request->name, c.response->name,
                                      mark.c_str());
                        }
                        return kExitOk;
                      }});

  auto* describe = app.add_subcommand("describe", "a class's properties, their types and values");
  describe->add_option("service", o->service, "the service")->required();
  describe->add_option("class", o->className, "a class (TeBayS_ItemType, ItemType) or an operation (its request)")
      ->required();
  commands.push_back({describe, [o] { return Describe(o->service, o->className); }});
}

}  // namespace orvo::cli
