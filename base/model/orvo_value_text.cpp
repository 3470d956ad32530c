#include <orvo/base/model/orvo_value_text.h>

#include <orvo/base/model/xwsdl_stream.h>
#include <orvo/platform/rtl/base64.h>
#include <orvo/platform/rtl/convert.h>

namespace orvo {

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
    case TValueKind::kString: break;
  }
  return "string";
}

namespace {

bool Refuse(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool IsBase64(std::string_view t) {
  try {
    (void)Base64Decode(t);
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
      const auto& e = static_cast<const TXWSDLEnum&>(value);
      if (e.IsCustomValueAllowed()) return true;
      std::string values;
      for (int32_t i = 0; i < e.EnumCount(); ++i) {
        if (text == e.EnumValue(i)) return true;
        if (i) values += ", ";
        values += e.EnumValue(i);
      }
      return Refuse(why, "not a value of " + std::string(value.ClassName()) + ": " + shown + " (one of " + values + ")");
    }
    case TValueKind::kBinary:
      return IsBase64(t) || Refuse(why, "not base64: " + shown);
  }
  return true;
}

}  // namespace orvo
