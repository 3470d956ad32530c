// The four generated units against their schema tables: family counts, ids, registration order
// and look-up by name.
#include <algorithm>
#include <map>

#include "tests/apis/postorder/postorder_support.h"

namespace orvo::postorder_test {
namespace {

// Compares the class tables of four generated units with figures, ids and names written out by
// hand. Macros expand each unit's class and list tables into vectors of ClassInfo pointers, which
// also reach lists the registry does not know; kUnits ties each vector to its expected numbers,
// and most checks loop over it. What the registry holds comes from Registered() and
// ClassRegistry::Find and is checked against those vectors. The units must be loaded before a test
// runs, which is left to the environment added here: googletest owns it and calls its SetUp before
// the first test.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);

// Each table entry becomes +1, so "0 TABLE(ORVO_COUNT)" reads 0 +1 +1 and so on; the leading 0
// keeps the expression valid for an empty table.
#define ORVO_COUNT(T) +1
// Checked at compile time, so a list whose GetEnumerator returns another type breaks the build,
// not a test. declval supplies the list without creating one.
#define ORVO_ENUMERATOR_OF_LIST(T) \
  static_assert(std::is_same_v<decltype(std::declval<T##_Array&>().GetEnumerator()), std::unique_ptr<T##_Enumerator>>);
ORVO_EBAYRETURNMGTAPI_LISTS(ORVO_ENUMERATOR_OF_LIST)
ORVO_EBAYRESOLUTIONCASEMGTAPI_LISTS(ORVO_ENUMERATOR_OF_LIST)
ORVO_EBAYBUSINESSPOLICIESMGTAPI_LISTS(ORVO_ENUMERATOR_OF_LIST)
ORVO_EBAYRELATEDITEMSMGTAPI_LISTS(ORVO_ENUMERATOR_OF_LIST)

// Every class of a unit with an id (types and lists, registered or not).
#define ORVO_INFO(T) &T::kClassInfo,
#define ORVO_LIST_INFO(T) &T##_Array::kClassInfo,
const std::vector<const ClassInfo*> kRMClasses{ORVO_EBAYRETURNMGTAPI_CLASSES(ORVO_INFO)
                                                   ORVO_EBAYRETURNMGTAPI_LISTS(ORVO_LIST_INFO)};
// Types come first and lists after them, so a vector is not in id order; a check that needs id
// order has to sort a copy.
const std::vector<const ClassInfo*> kRCMClasses{ORVO_EBAYRESOLUTIONCASEMGTAPI_CLASSES(ORVO_INFO)
                                                    ORVO_EBAYRESOLUTIONCASEMGTAPI_LISTS(ORVO_LIST_INFO)};
const std::vector<const ClassInfo*> kBPMClasses{ORVO_EBAYBUSINESSPOLICIESMGTAPI_CLASSES(ORVO_INFO)
                                                    ORVO_EBAYBUSINESSPOLICIESMGTAPI_LISTS(ORVO_LIST_INFO)};
const std::vector<const ClassInfo*> kRIMClasses{ORVO_EBAYRELATEDITEMSMGTAPI_CLASSES(ORVO_INFO)
                                                    ORVO_EBAYRELATEDITEMSMGTAPI_LISTS(ORVO_LIST_INFO)};

// The expected figures of one unit. The rows are filled by position and most fields are ints, so a
// field added in the middle shifts the later numbers without a compile error.
struct UnitCase {
  const char* prefix;
  const std::vector<const ClassInfo*>* classes;
  uint16_t base;
  // Only lists is counted from the table by ORVO_COUNT; enumerators is a literal in each row. Both
  // have to equal types, since every type has one list and one enumerator.
  int lists, enumerators;  // from the unit's list table, registered or not
  // The families split the types without overlap: scalars + simple + enums + complex = types, as
  // in 16 + 6 + 17 + 57 = 96 for TeBayRM_. simpleWithAttributes is a part of simple, and values
  // sums the members of the enums.
  int types, scalars, simple, simpleWithAttributes, enums, values, complex;
  // registrations is types + registeredLists, for example 96 + 13 = 109. operations is the literal
  // that the size of the call table is compared with.
  int registeredLists, registrations, operations, attributeConstructors;
  // Taken from the call array with std::size, so it follows the generated table while operations
  // stays fixed.
  size_t calls;
};

const UnitCase kUnits[] = {
    {"TeBayRM_", &kRMClasses, 14000, 0 ORVO_EBAYRETURNMGTAPI_LISTS(ORVO_COUNT), 96, 96, 16, 6, 2, 17, 63, 57, 13, 109,
     9, 2, std::size(eBayReturnMgtAPI_Calls)},
    {"TeBayRCM_", &kRCMClasses, 18000, 0 ORVO_EBAYRESOLUTIONCASEMGTAPI_LISTS(ORVO_COUNT), 132, 132, 16, 5, 3, 28, 229,
     83, 11, 143, 16, 7, std::size(eBayResolutionCaseMgtAPI_Calls)},
    {"TeBayBPM_", &kBPMClasses, 14500, 0 ORVO_EBAYBUSINESSPOLICIESMGTAPI_LISTS(ORVO_COUNT), 75, 75, 15, 7, 2, 3, 77,
     50, 14, 89, 9, 2, std::size(eBayBusinessPoliciesMgtAPI_Calls)},
    {"TeBayRIM_", &kRIMClasses, 17000, 0 ORVO_EBAYRELATEDITEMSMGTAPI_LISTS(ORVO_COUNT), 50, 50, 15, 6, 2, 3, 7, 26,
     11, 61, 7, 2, std::size(eBayRelatedItemsMgtAPI_Calls)},
};

// A class of the four units by name, registered or not.
const ClassInfo* UnitClass(std::string_view name) {
  // A linear search over the vectors instead of a registry look-up, because the registry returns
  // null for a list that is not registered.
  for (const UnitCase& u : kUnits)
    for (const ClassInfo* c : *u.classes)
      if (name == c->name) return c;
  // An unknown name gives null, so callers have to test the result before they dereference it.
  return nullptr;
}

// A scalar derives directly from a TXWSDL value class, while the other value types have a parent
// with a different name prefix. The flags are tested first, so parent is dereferenced for non-enum
// value classes only.
bool IsScalar(const ClassInfo* c) {
  return c->Has(kClassValue) && !c->Has(kClassEnum) && std::string_view(c->parent->name).starts_with("TXWSDL");
}

// Looks for an attribute name among the class's own properties. It stops at the first match, so a
// class with two attributes, such as TeBayRCM_MoneyMovementDetailType, still counts once; an
// attribute whose property is not in this class's own table does not count.
bool DeclaresAttribute(const ClassInfo* c) {
  for (uint16_t i = 0; i < c->propCount; ++i)
    for (uint16_t k = 0; k < c->attrCount; ++k)
      if (std::string_view(c->props[i].name) == c->attrs[k]) return true;
  return false;
}

TEST(PostOrderModel, UnitsHaveTheCountsOfTheirSchemas) {
  for (const UnitCase& u : kUnits) {
    SCOPED_TRACE(u.prefix);
    std::vector<const ClassInfo*> registered = Registered(u.prefix);
    // Reset for each unit, as the vectors and expected figures are per unit.
    int types = 0, scalars = 0, simple = 0, withAttrs = 0, enums = 0, values = 0, complex = 0, lists = 0, ctors = 0;
    for (const ClassInfo* c : registered) {
      // Lists are tallied apart and skipped, so types and the families below cover non-list
      // classes only.
      if (c->Has(kClassArray)) {
        ++lists;
        continue;
      }
      ++types;
      // The bool adds 1 for a class that declares an attribute of its own and 0 otherwise.
      ctors += DeclaresAttribute(c);
      // The order of the branches matters: enums are taken out first, then scalars, so the plain
      // kClassValue test further down is left with the simple types.
      if (c->Has(kClassEnum)) {
        ++enums;
        // The member count is asked of an instance. The temporary object lives until the end of
        // the statement, so the raw pointer from get() is still valid during the call.
        values += As<TXWSDLEnum>(New(c->name).get())->EnumCount();
      } else if (IsScalar(c)) {
        ++scalars;
      } else if (c->Has(kClassValue)) {
        ++simple;
        withAttrs += c->attrCount > 0;
      } else {
        ++complex;
      }
    }
    EXPECT_EQ(types, u.types);
    EXPECT_EQ(scalars, u.scalars);
    EXPECT_EQ(simple, u.simple);
    EXPECT_EQ(withAttrs, u.simpleWithAttributes);
    EXPECT_EQ(enums, u.enums);
    EXPECT_EQ(values, u.values);
    EXPECT_EQ(complex, u.complex);
    EXPECT_EQ(lists, u.registeredLists);
    EXPECT_EQ(static_cast<int>(registered.size()), u.registrations);
    EXPECT_EQ(u.lists, u.types);
    EXPECT_EQ(u.enumerators, u.types);
    EXPECT_EQ(static_cast<int>(u.calls), u.operations);
    EXPECT_EQ(ctors, u.attributeConstructors);
  }
  // The four call tables together: 9 + 16 + 9 + 7 = 41.
  EXPECT_EQ(std::size(eBayReturnMgtAPI_Calls) + std::size(eBayResolutionCaseMgtAPI_Calls) +
                std::size(eBayBusinessPoliciesMgtAPI_Calls) + std::size(eBayRelatedItemsMgtAPI_Calls),
            41u);
  // Resolution Case Management's attribute properties, in the order their classes list them.
  struct {
    // A row with an empty list states that the class has no attributes, although some of these
    // classes have a name or type property that looks like one.
    const char* cls;
    std::vector<std::string> attrs;
  } attributes[] = {
      {"TeBayRCM_Amount", {"currencyId"}},       {"TeBayRCM_ErrorParameter", {"_name"}},
      {"TeBayRCM_Money", {"currencyCode"}},      {"TeBayRCM_Anonymous1Type", {"idref"}},
      {"TeBayRCM_Anonymous2Type", {"idref"}},    {"TeBayRCM_AppealType", {"id"}},
      {"TeBayRCM_MoneyMovementDetailType", {"id", "parentId"}}, {"TeBayRCM_Address", {}},
      {"TeBayBPM_CategoryGroup", {}},             {"TeBayRM_CaseIdType", {}},
  };
  for (const auto& a : attributes) {
    const ClassInfo& c = Cls(a.cls);
    // Compares names and order at once; with attrCount 0 the range is empty and equals {}.
    EXPECT_EQ(std::vector<std::string>(c.attrs, c.attrs + c.attrCount), a.attrs) << a.cls;
  }
  // The attribute properties come after the element properties.
  EXPECT_STREQ(Cls("TeBayRCM_AppealType").props[5].name, "id");
  // Eight elements fill indexes 0 to 7, so the two attributes sit at 8 and 9.
  EXPECT_STREQ(Cls("TeBayRCM_MoneyMovementDetailType").props[8].name, "id");
  EXPECT_STREQ(Cls("TeBayRCM_MoneyMovementDetailType").props[9].name, "parentId");
}

// One envelope type with its id in each unit. The type name has no prefix; the test puts the
// unit's prefix in front.
struct IdCase {
  const char* type;
  uint16_t rm, rcm, bpm, rim;
};

// The envelope, identical in the four units; each list has the type's id + 1.
const IdCase kEnvelope[] = {
    {"AckValue", 14032, 18032, 14530, 17030},           {"BaseRequest", 14050, 18056, 14534, 17034},
    {"BaseResponse", 14052, 18060, 14538, 17036},       {"ErrorCategory", 14062, 18114, 14564, 17062},
    {"ErrorData", 14064, 18116, 14566, 17064},          {"ErrorMessage", 14066, 18118, 14568, 17066},
    {"ErrorParameter", 14068, 18120, 14570, 17068},     {"ErrorSeverity", 14070, 18122, 14572, 17070},
    {"ExtensionType", 14074, 18132, 14574, 17072},      {"GetVersionRequest", 14092, 18146, 14586, 17082},
    {"GetVersionResponse", 14094, 18148, 14588, 17084},
};

TEST(PostOrderModel, ClassesHaveTheirIds) {
  for (const IdCase& c : kEnvelope) {
    const std::pair<std::string, uint16_t> ids[] = {{"TeBayRM_", c.rm}, {"TeBayRCM_", c.rcm}, {"TeBayBPM_", c.bpm},
                                                    {"TeBayRIM_", c.rim}};
    for (const auto& [prefix, id] : ids) {
      std::string name = prefix + c.type;
      // The id is checked in the static table here and on a created object in the next check, so
      // an object that reports another class's id is caught too.
      EXPECT_EQ(Cls(name).rttiId, id) << name;
      EXPECT_EQ(New(name)->getRTTIID(), id) << name;
      // UnitClass is needed because many envelope lists, TeBayRM_AckValue_Array among them, are
      // not registered.
      const ClassInfo* list = UnitClass(name + "_Array");
      // ASSERT ends the test here, as the next statement dereferences the pointer.
      ASSERT_NE(list, nullptr) << name;
      // CreateByClass works from the ClassInfo and needs no registration; its raw result goes into
      // a unique_ptr so that it is freed. AckValue in TeBayRM_ is 14032, its list 14033.
      EXPECT_EQ(std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(*list, nullptr))->getRTTIID(), id + 1) << name;
    }
  }
  // These rows include the last list of each unit, which fixes the end of its block: 96 types from
  // 14000 end at 14000 + 2 * 96 - 1 = 14191.
  const std::pair<const ClassInfo*, uint16_t> further[] = {
      {&TeBayRM_string::kClassInfo, 14000},
      {&TeBayRM_string_Array::kClassInfo, 14001},
      {&TeBayRM_UserFilterType::kClassInfo, 14190},
      {&TeBayRM_UserFilterType_Array::kClassInfo, 14191},
      {&TeBayRM_EnumerationDetailType::kClassInfo, 14034},
      {&TeBayRM_ActivityDetailType::kClassInfo, 14036},
      {&TeBayRM_ReturnStatusInputType_Array::kClassInfo, 14163},
      {&TeBayRCM_IsoCurrencyCode::kClassInfo, 18154},
      {&TeBayRCM_IsoCurrencyCode_Array::kClassInfo, 18155},
      {&TeBayRCM_UploadDocumentsResponse_Array::kClassInfo, 18263},
      {&TeBayBPM_IsoCurrencyCode::kClassInfo, 14594},
      {&TeBayBPM_IsoCurrencyCode_Array::kClassInfo, 14595},
      {&TeBayBPM_SellerProfile::kClassInfo, 14598},
      {&TeBayBPM_ShippingPolicyInfo::kClassInfo, 14636},
      {&TeBayBPM_ShippingRateType_Array::kClassInfo, 14649},
      {&TeBayRIM_DiscountTypeEnum::kClassInfo, 17060},
      {&TeBayRIM_DiscountTypeEnum_Array::kClassInfo, 17061},
      {&TeBayRIM_UpdateBundleStatusResponse_Array::kClassInfo, 17099},
  };
  for (const auto& [cls, id] : further) EXPECT_EQ(cls->rttiId, id) << cls->name;
}

TEST(PostOrderModel, EachUnitFillsItsIdBlockOnce) {
  for (const UnitCase& u : kUnits) {
    SCOPED_TRACE(u.prefix);
    std::vector<uint16_t> ids;
    for (const ClassInfo* c : *u.classes) {
      ids.push_back(c->rttiId);
      // A type has an even offset, its list the odd one after it.
      EXPECT_EQ(c->Has(kClassArray), (c->rttiId - u.base) % 2 == 1) << c->name;
    }
    // The vectors hold types before lists, so the ids have to be sorted before they can be
    // compared with a running number.
    std::sort(ids.begin(), ids.end());
    // Two ids for each type, its own and its list's; for TeBayRIM_ that is 100.
    ASSERT_EQ(static_cast<int>(ids.size()), 2 * u.types);
    // Matching base + i at each index rules out gaps and duplicates together: a second 17004 would
    // stand where 17005 is due.
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], u.base + i);
  }
}

// The registered lists of each unit, in the order the units register them.
const std::vector<std::string> kRegisteredLists[] = {
    {"TeBayRM_string_Array", "TeBayRM_ActivityOptionType_Array", "TeBayRM_ExtensionType_Array",
     "TeBayRM_ErrorParameter_Array", "TeBayRM_ErrorData_Array", "TeBayRM_ItemizedRefundDetailType_Array",
     "TeBayRM_MetadataCodeType_Array", "TeBayRM_MetaDataCodeResultType_Array", "TeBayRM_ReturnSummaryType_Array",
     "TeBayRM_ReturnResponseHistoryType_Array", "TeBayRM_ShipmentType_Array", "TeBayRM_ReturnItemType_Array",
     "TeBayRM_ReturnStatusInputType_Array"},
    {"TeBayRCM_ExtensionType_Array", "TeBayRCM_AppealType_Array", "TeBayRCM_CaseSummaryType_Array",
     "TeBayRCM_CaseStatusInputType_Array", "TeBayRCM_CaseType_Array", "TeBayRCM_EBPCaseResponseHistoryType_Array",
     "TeBayRCM_EBPCaseDocumentInfoType_Array", "TeBayRCM_ErrorParameter_Array", "TeBayRCM_ErrorData_Array",
     "TeBayRCM_MoneyMovementDetailType_Array", "TeBayRCM_UploadDocumentInfoType_Array"},
    {"TeBayBPM_string_Array", "TeBayBPM_long_Array", "TeBayBPM_token_Array", "TeBayBPM_ExtensionType_Array",
     "TeBayBPM_CategoryGroup_Array", "TeBayBPM_ConsolidationJob_Array", "TeBayBPM_ErrorParameter_Array",
     "TeBayBPM_ErrorData_Array", "TeBayBPM_ProfileType_Array", "TeBayBPM_PaymentProfile_Array",
     "TeBayBPM_SellerProfileResponseStatus_Array", "TeBayBPM_ReturnPolicyProfile_Array",
     "TeBayBPM_ShippingPolicyInfoService_Array", "TeBayBPM_ShippingPolicyProfile_Array"},
    {"TeBayRIM_string_Array", "TeBayRIM_long_Array", "TeBayRIM_ExtensionType_Array",
     "TeBayRIM_RelatedProductGroup_Array", "TeBayRIM_Bundle_Array", "TeBayRIM_BundleFilter_Array",
     "TeBayRIM_BundleStatus_Array", "TeBayRIM_BundleStatusMap_Array", "TeBayRIM_ErrorParameter_Array",
     "TeBayRIM_ErrorData_Array", "TeBayRIM_RelatedProduct_Array"},
};

TEST(PostOrderModel, TypesRegisterInIdOrderThenTheUsedLists) {
  for (size_t k = 0; k < std::size(kUnits); ++k) {
    const UnitCase& u = kUnits[k];
    SCOPED_TRACE(u.prefix);
    std::vector<const ClassInfo*> registered = Registered(u.prefix);
    // Has to hold before the loops below, which index registered up to types.
    ASSERT_EQ(static_cast<int>(registered.size()), u.registrations);
    // Registration follows the ids in steps of two, because the odd ids belong to lists; the
    // fourth TeBayBPM_ type has 14500 + 2 * 3 = 14506.
    for (int i = 0; i < u.types; ++i) ASSERT_EQ(registered[i]->rttiId, u.base + 2 * i) << registered[i]->name;
    std::vector<std::string> lists;
    // Whatever follows the types has to be lists; their names are kept in registration order.
    for (size_t i = u.types; i < registered.size(); ++i) lists.emplace_back(registered[i]->name);
    // Row k belongs to kUnits[k], so both tables have to keep the same order of units.
    EXPECT_EQ(lists, kRegisteredLists[k]);
  }
  // Unlike types, lists do not register in id order: 14575 comes before 14545. The ids are
  // therefore compared as a sequence and not sorted.
  std::vector<uint16_t> bpm;
  for (const ClassInfo* c : Registered("TeBayBPM_"))
    if (c->Has(kClassArray)) bpm.push_back(c->rttiId);
  EXPECT_EQ(bpm, (std::vector<uint16_t>{14501, 14513, 14525, 14575, 14545, 14553, 14571, 14567, 14605, 14601, 14627,
                                        14623, 14639, 14641}));
}

TEST(PostOrderModel, LookupFindsTypesAndUsedListsOnly) {
  // These lists exist as classes, but they are absent from kRegisteredLists.
  for (const char* name : {"TeBayRCM_CaseIdType_Array", "TeBayBPM_Amount_Array", "TeBayRIM_Discount_Array",
                           "TeBayBPM_DeliveryEstimate_Array"})
    EXPECT_EQ(ClassRegistry::Find(name), nullptr) << name;
  // Runs over types and lists alike, so neither T_Enumerator nor T_Array_Enumerator may be found.
  for (const UnitCase& u : kUnits)
    for (const ClassInfo* c : *u.classes)
      EXPECT_EQ(ClassRegistry::Find(std::string(c->name) + "_Enumerator"), nullptr) << c->name;
  EXPECT_EQ(ClassRegistry::Find("TeBayRM_getReturnDetailRequest"), &TeBayRM_getReturnDetailRequest::kClassInfo);
  // An unregistered list still makes its items: their class is registered.
  auto unregistered = TeBayBPM_DeliveryEstimate_Array::Make();
  // New appends the item and returns a plain pointer to it, which is why Last gives the same
  // address below.
  TeBayBPM_DeliveryEstimate* item = unregistered->New();
  EXPECT_EQ(item->ClassName(), "TeBayBPM_DeliveryEstimate");
  EXPECT_EQ(unregistered->Last(), item);
  // The temporary list lives until the end of the statement, long enough to be asked for its
  // element class.
  EXPECT_EQ(TeBayRIM_string_Array::Make()->GetElementClassName(), "TeBayRIM_string");
  EXPECT_EQ(TeBayRM_ReturnStatusInputType_Array::Make()->GetElementClassName(), "TeBayRM_ReturnStatusInputType");
  EXPECT_EQ(TeBayRCM_ErrorData_Array::Make()->GetElementClassName(), "TeBayRCM_ErrorData");
}

TEST(PostOrderModel, ASecondStartUpRegistersNothing) {
  // The units are already loaded at this point, so the size is that of a full registry.
  size_t before = ClassRegistry::All().size();
  ReturnMgtUnits_Initialize();
  ResolutionCaseMgtUnits_Initialize();
  BusinessPoliciesMgtUnits_Initialize();
  RelatedItemsMgtUnits_Initialize();
  EXPECT_EQ(ClassRegistry::All().size(), before);
  // Each extra Initialize is matched by one Finalize, in reverse order. A missing or surplus one
  // would leave the load count wrong for whatever runs later.
  RelatedItemsMgtUnits_Finalize();
  BusinessPoliciesMgtUnits_Finalize();
  ResolutionCaseMgtUnits_Finalize();
  ReturnMgtUnits_Finalize();
  // The first load is still open, so giving back the second one must not remove a class.
  EXPECT_EQ(ClassRegistry::All().size(), before);
  EXPECT_NE(ClassRegistry::Find("TeBayRIM_Bundle"), nullptr);
}

}  // namespace
}  // namespace orvo::postorder_test
