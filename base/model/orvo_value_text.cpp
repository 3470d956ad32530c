/*
 * Maps value classes to kinds and schema names, finds near names for suggestions, and checks
 * whether a text suits a value. ValueTextFits ties these together: it takes the kind from the
 * value's class, tries the parser of that kind, and on failure words the reason with
 * SchemaTypeName and DidYouMean. No function here keeps state between calls, but list names depend
 * on what the class registry holds at that moment.
 */
#include <orvo/base/model/orvo_value_text.h>

#include <algorithm>

#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_stream.h>
#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

// Descendants count as their base, so a generated enumeration gives kEnum. The first match wins,
// and a class matching none of the tests, even one that is no value class, gives kString.
TValueKind ValueKindOf(const ClassInfo& cls) noexcept {
  if (cls.InheritsFrom(&TXWSDLStream::kClassInfo)) return TValueKind::kBinary;
  if (cls.InheritsFrom(&TXWSDLBoolean::kClassInfo)) return TValueKind::kBoolean;
  if (cls.InheritsFrom(&TXWSDLInt::kClassInfo)) return TValueKind::kInt;
  if (cls.InheritsFrom(&TXWSDLLong::kClassInfo)) return TValueKind::kLong;
  if (cls.InheritsFrom(&TXWSDLSingle::kClassInfo)) return TValueKind::kFloat;
  if (cls.InheritsFrom(&TXWSDLDouble::kClassInfo)) return TValueKind::kDouble;
  if (cls.InheritsFrom(&TXWSDLDateTime::kClassInfo)) return TValueKind::kDateTime;
  if (cls.InheritsFrom(&TXWSDLEnum::kClassInfo)) return TValueKind::kEnum;
  return TValueKind::kString;
}

const char* ValueKindName(TValueKind kind) noexcept {
  switch (kind) {
    case TValueKind::kBoolean: return "boolean";
    case TValueKind::kInt: return "int";
    case TValueKind::kLong: return "long";
    case TValueKind::kFloat: return "float";
    case TValueKind::kDouble: return "double";
    case TValueKind::kDateTime: return "dateTime";
    case TValueKind::kEnum: return "enumeration";
    case TValueKind::kBinary: return "base64Binary";
    // Leaves the switch so that the return below serves kString and also a number outside the
    // enumeration.
    case TValueKind::kString: break;
  }
  return "string";
}

std::string SchemaTypeName(const ClassInfo& cls) {
  std::string_view n = cls.name;
  // Tested before the prefix is cut, or a generated list would be named after itself instead of
  // its items. Only the class's own elementClass is read, not a parent's. An item class that is
  // not registered keeps its full name: "list of TeBayT_ItemType" rather than "list of ItemType".
  if (cls.Has(kClassArray) && cls.elementClass) {
    const ClassInfo* item = ClassRegistry::Find(cls.elementClass);
    return "list of " + (item ? SchemaTypeName(*item) : std::string(cls.elementClass));
  }
  // Cuts at the first underscore only, so "TeBayT_A_B" gives "A_B".
  if (size_t us = n.find('_'); us != std::string_view::npos) return std::string(n.substr(us + 1));
  // The run-time's own value classes: TXWSDLString is "string", TXWSDLSingle "float".
  if (n.starts_with("TXWSDL") && n.size() > 6) {
    if (n == "TXWSDLSingle") return "float";
    std::string kind(n.substr(6));
    // Only the first letter is lowered: "DateTime" becomes "dateTime". The cast matters because
    // tolower is undefined for negative char values.
    kind[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(kind[0])));
    return kind;
  }
  return std::string(n);
}

namespace {

// The edit distance of two names, letter case ignored, a swap of two neighbours counting one.
size_t NameDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // Three rows of the distance table are enough: `before` is row i-2, `prev` row i-1 and `cur` the
  // row being filled.
  std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
      // For "Itme" against "Item", at i = j = 4, before[2] is 0 ("It" equals "It"), so the swap
      // costs 1 where two replacements would cost 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        cur[j] = std::min(cur[j], before[j - 2] + 1);
    }
    // Rotates the rows; `cur` is left with the oldest one, which the next round overwrites
    // completely.
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  // The last row filled is in `prev` after the rotation. For an empty `a` it is still the starting
  // row, giving the length of `b`.
  return prev[b.size()];
}

}  // namespace

std::vector<std::string_view> NearestNames(std::string_view name, const std::vector<std::string_view>& candidates,
                                           size_t max) {
  // A name can be off by a letter or two, more for longer names; one that begins a candidate
  // counts as one letter off.
  const size_t reach = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
  std::vector<std::pair<size_t, size_t>> near;  // distance, index
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string_view c = candidates[i];
    size_t d = NameDistance(name, c);
    // "Item" is 4 letters away from "ItemType" but counts as 1, which is within its reach of 1.
    // Names under three letters get no such help, since they begin too many candidates.
    if (name.size() >= 3 && c.size() > name.size() && SameTextAscii(c.substr(0, name.size()), name)) d = std::min<size_t>(d, 1);
    if (d <= reach) near.emplace_back(d, i);
  }
  // Must be stable: equal distances keep the order of `candidates`.
  std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string_view> out;
  for (const auto& [d, i] : near) {
    // Only the nearest: a name one letter off hides those two letters off.
    if (out.size() == max || d > near.front().first) break;
    // A candidate listed twice is suggested once. The views returned point at the candidates' own
    // text, which must outlive them.
    if (std::find(out.begin(), out.end(), candidates[i]) == out.end()) out.push_back(candidates[i]);
  }
  return out;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string_view>& candidates) {
  std::vector<std::string_view> near = NearestNames(name, candidates);
  if (near.empty()) return {};
  std::string text = " (did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    // Two names read "A or B", three "A, B or C".
    if (i) text += i + 1 == near.size() ? " or " : ", ";
    text += near[i];
  }
  return text + "?)";
}

namespace {

// Enumerations of more values than this are not listed whole in a message.
constexpr int32_t kListedEnumValues = 12;

// Returns false so that a check can be written as `parsed || Refuse(...)`; the message is then
// built only on failure, and `why` stays untouched on success.
bool Refuse(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool IsBase64(std::string_view t) {
  try {
    (void)Base64Decode(t);
    // Only a conversion error means "not base64"; any other exception goes on to the caller.
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

bool ValueTextFits(const TXWSDLType& value, std::string_view text, std::string* why) {
  const std::string_view t = TrimView(text);
  const TValueKind kind = ValueKindOf(value.ClassType());
  const std::string shown(t);
  switch (kind) {
    case TValueKind::kString:
      return true;
    case TValueKind::kBoolean:
      if (t == "1" || t == "0" || SameTextAscii(t, "true") || SameTextAscii(t, "false")) return true;
      return Refuse(why, "not a boolean (true or false): " + shown);
    case TValueKind::kInt: {
      int32_t v;
      return TryStrToInt(t, v) || Refuse(why, "not an int: " + shown);
    }
    case TValueKind::kLong: {
      int64_t v;
      return TryStrToInt64(t, v) || Refuse(why, "not a long: " + shown);
    }
    case TValueKind::kFloat:
    case TValueKind::kDouble:
      try {
        (void)StrToFloat(t);
        return true;
      } catch (const EConvertError&) {
        return Refuse(why, std::string("not a number: ") + shown);
      }
    case TValueKind::kDateTime: {
      TDateTime gmt;
      if (TXWSDLDateTime::ParseW3CDateTime(t, gmt)) return true;
      return Refuse(why, "not a date and time (as 2026-12-19T12:00:00.000Z): " + shown);
    }
    case TValueKind::kEnum: {
      // The cast relies on ValueKindOf giving kEnum only to descendants of TXWSDLEnum.
      const auto& e = static_cast<const TXWSDLEnum&>(value);
      if (e.IsCustomValueAllowed()) return true;
      std::vector<std::string_view> values;
      for (int32_t i = 0; i < e.EnumCount(); ++i) {
        if (text == e.EnumValue(i)) return true;
        values.emplace_back(e.EnumValue(i));
      }
      std::string message = "not a value of " + SchemaTypeName(value.ClassType()) + ": " + shown;
      // Twelve values are still listed whole; from thirteen on the message names the nearest ones,
      // or just the number of values when none is near.
      if (values.size() <= static_cast<size_t>(kListedEnumValues)) {
        message += " (one of ";
        for (size_t i = 0; i < values.size(); ++i) message += (i ? ", " : "") + std::string(values[i]);
        message += ")";
      } else {
        std::string near = DidYouMean(t, values);
        message += near.empty() ? " (none of its " + std::to_string(values.size()) + " values is near)" : near;
      }
      return Refuse(why, std::move(message));
    }
    case TValueKind::kBinary:
      return IsBase64(t) || Refuse(why, "not base64: " + shown);
  }
  return true;
}

}  // namespace orvo
