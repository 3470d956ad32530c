#include <orvo/base/model/xwsdl_values.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <orvo/platform/rtl/convert.h>

namespace orvo {

// ---- class objects and their scalar properties ---------------------------------------------

namespace {

template <class T>
const T& Self(const TObject& o) {
  return static_cast<const T&>(o);
}

constexpr ScalarPropInfo kTypeScalars[] = {
    {"ValueIsXML", [](const TObject& o) -> Variant { return Self<TXWSDLType>(o).ValueIsXML(); }},
    {"W3CStringValue", [](const TObject& o) -> Variant { return Self<TXWSDLType>(o).W3CStringValue(); }},
};
constexpr ScalarPropInfo kStringScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return Self<TXWSDLString>(o).GetValue(); }},
};
constexpr ScalarPropInfo kBooleanScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return Self<TXWSDLBoolean>(o).GetValue(); }},
};
constexpr ScalarPropInfo kIntScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return Self<TXWSDLInt>(o).GetValue(); }},
};
constexpr ScalarPropInfo kLongScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return Self<TXWSDLLong>(o).GetValue(); }},
};
constexpr ScalarPropInfo kSingleScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return static_cast<double>(Self<TXWSDLSingle>(o).GetValue()); }},
};
constexpr ScalarPropInfo kDoubleScalars[] = {
    {"Value", [](const TObject& o) -> Variant { return Self<TXWSDLDouble>(o).GetValue(); }},
};
constexpr ScalarPropInfo kDateTimeScalars[] = {
    {"AsLocalDateTime", [](const TObject& o) -> Variant { return VarDateTime{Self<TXWSDLDateTime>(o).GetLocalValue()}; }},
    {"AsGMTDateTime", [](const TObject& o) -> Variant { return VarDateTime{Self<TXWSDLDateTime>(o).GetGMTValue()}; }},
};

constexpr uint16_t kValueFlags = kClassComponent | kClassSchema | kClassValue | kClassAbstract;

}  // namespace

#define ORVO_VALUE_CLASS(Cls, Parent, Extra)                                                   \
  constinit const ClassInfo Cls::kClassInfo{.name = #Cls,                                        \
                                            .parent = &Parent::kClassInfo,                       \
                                            .create = &Cls::CreateInstance,                      \
                                            .flags = static_cast<uint16_t>(kValueFlags | (Extra))}
#define ORVO_VALUE_CLASS_P(Cls, Parent, Scalars)                                                 \
  constinit const ClassInfo Cls::kClassInfo{.name = #Cls,                                        \
                                            .parent = &Parent::kClassInfo,                       \
                                            .create = &Cls::CreateInstance,                      \
                                            .flags = kValueFlags,                                \
                                            .scalarCount = static_cast<uint16_t>(std::size(Scalars)), \
                                            .scalars = Scalars}

ORVO_VALUE_CLASS_P(TXWSDLType, TXWSDLClass, kTypeScalars);
ORVO_VALUE_CLASS_P(TXWSDLString, TXWSDLType, kStringScalars);
ORVO_VALUE_CLASS(TXWSDLAnyURI, TXWSDLString, 0);
ORVO_VALUE_CLASS(TXWSDLToken, TXWSDLString, 0);
ORVO_VALUE_CLASS(TXWSDLDate, TXWSDLString, 0);
ORVO_VALUE_CLASS(TXWSDLTime, TXWSDLString, 0);
ORVO_VALUE_CLASS(TXWSDLDuration, TXWSDLString, 0);
ORVO_VALUE_CLASS(TXWSDLEnum, TXWSDLString, kClassEnum);
ORVO_VALUE_CLASS_P(TXWSDLBoolean, TXWSDLType, kBooleanScalars);
ORVO_VALUE_CLASS_P(TXWSDLInt, TXWSDLType, kIntScalars);
ORVO_VALUE_CLASS(TXWSDLInteger, TXWSDLInt, 0);
ORVO_VALUE_CLASS(TXWSDLPositiveInt, TXWSDLInt, 0);
ORVO_VALUE_CLASS(TXWSDLPositiveInteger, TXWSDLInt, 0);
ORVO_VALUE_CLASS_P(TXWSDLLong, TXWSDLType, kLongScalars);
ORVO_VALUE_CLASS_P(TXWSDLSingle, TXWSDLType, kSingleScalars);
ORVO_VALUE_CLASS(TXWSDLFloat, TXWSDLSingle, 0);
ORVO_VALUE_CLASS_P(TXWSDLDouble, TXWSDLType, kDoubleScalars);
ORVO_VALUE_CLASS(TXWSDLDecimal, TXWSDLDouble, 0);
ORVO_VALUE_CLASS_P(TXWSDLDateTime, TXWSDLType, kDateTimeScalars);

#undef ORVO_VALUE_CLASS
#undef ORVO_VALUE_CLASS_P

// ---- TXWSDLType -----------------------------------------------------------------------------

namespace {

// The region whose tree a document is being read into on this thread.
__attribute__((tls_model("initial-exec"))) thread_local MemoryRegion* tReadRegion = nullptr;

}  // namespace

TXWSDLReadTexts::TXWSDLReadTexts(const TXWSDLClass& root) noexcept : previous_(tReadRegion) {
  tReadRegion = &root.TreeRegion();
}

TXWSDLReadTexts::~TXWSDLReadTexts() { tReadRegion = previous_; }

void TXWSDLType::FreeText() noexcept {
  if (HasCountedBlock()) {
    char* block = BlockText() - sizeof(CountedPlace);
    CountedPlace place;
    std::memcpy(&place, block, sizeof place);
    TreeRegion().FreeCounted(block, place);
  } else {
    TreeRegion().Free(Head(), sizeof(TextHead) + size_t{Head()->room});
  }
  text_ = 0;
}

TXWSDLType::~TXWSDLType() {
  if (HasBlock()) FreeText();
}

void TXWSDLType::Clear() {
  UserFlags() = static_cast<uint16_t>((UserFlags() | kFlagIsNull) & ~kFlagValueIsXML);
  if (!HasBlock()) {
    text_ = 0;
    return;
  }
  // The text of a read goes, so that its chunk can serve the next read whole.
  if (HasCountedBlock())
    FreeText();
  else
    Head()->size = 0;
}

void TXWSDLType::RaiseIsNull() const {
  if (IsNull()) throw Exception(std::string(ClassName()) + " is Null");
}

std::string TXWSDLType::GetW3CValue() const {
  RaiseIsNull();
  return std::string(RawText());
}

static_assert(std::endian::native == std::endian::little && sizeof(void*) == 8,
              "a value's text word keeps a short text's bytes before its length byte");

void TXWSDLType::StoreInline(std::string_view text) noexcept {
  // Built aside first: the text may lie in the word.
  uint64_t w = 0;
  if (!text.empty()) {
    std::memcpy(&w, text.data(), text.size());
    w |= kInlineText | uint64_t{text.size()} << 56;
  }
  text_ = w;
}

void TXWSDLType::StoreText(std::string_view trimmed) {
  if (trimmed.size() > UINT32_MAX) throw EArgumentError("A value text of 4 GB or more cannot be stored");
  const auto n = static_cast<uint32_t>(trimmed.size());
  if (HasBlock() && n <= Room()) {
    // The text may be a part of the old one (a value set from its own text).
    if (n) std::memmove(BlockText(), trimmed.data(), n);
    if (HasCountedBlock())
      text_ = (text_ & kAddressBits) | (uint64_t{n} + 1) << 48;
    else
      Head()->size = n;
  } else if (n <= kInlineRoom) {
    // Only without a block: every block has room for more.
    StoreInline(trimmed);
  } else {
    MemoryRegion& region = TreeRegion();
    char* fresh;
    uint64_t word;
    // The whole block is the text's room, so that a text that grows a little next time stays in it.
    if (tReadRegion == &region && n <= kMaxCountedSize && sizeof(CountedPlace) + n <= MemoryRegion::kMaxCounted) {
      uint32_t place;
      char* block = static_cast<char*>(region.AllocateCounted(sizeof(CountedPlace) + n, place));
      const auto at = static_cast<CountedPlace>(place);
      std::memcpy(block, &at, sizeof at);
      fresh = block + sizeof(CountedPlace);
      word = reinterpret_cast<uintptr_t>(fresh) | (uint64_t{n} + 1) << 48;
    } else {
      const size_t bytes = sizeof(TextHead) + size_t{n};
      auto* head = static_cast<TextHead*>(region.Allocate(bytes));
      head->size = n;
      head->room = static_cast<uint32_t>(std::min<size_t>(MemoryRegion::BlockSize(bytes) - sizeof(TextHead), UINT32_MAX & ~7u));
      fresh = reinterpret_cast<char*>(head + 1);
      word = reinterpret_cast<uintptr_t>(fresh);
    }
    // The word keeps 48 bits of address: user space on the machines served has no more.
    if ((reinterpret_cast<uintptr_t>(fresh) & ~kAddressBits) != 0) throw std::bad_alloc();
    std::memcpy(fresh, trimmed.data(), n);
    if (HasBlock()) FreeText();
    text_ = word;
  }
  UserFlags() &= static_cast<uint16_t>(~kFlagIsNull);
  MarkChanged();
}

void TXWSDLType::StoreTableText(std::string_view entry) {
  const auto at = reinterpret_cast<uintptr_t>(entry.data());
  if (entry.size() <= kInlineRoom || entry.size() > 0xFF || (at & ~kAddressBits) != 0) return StoreText(entry);
  if (HasBlock()) FreeText();
  text_ = at | uint64_t{entry.size()} << 48 | kTableText;
  UserFlags() &= static_cast<uint16_t>(~kFlagIsNull);
  MarkChanged();
}

void TXWSDLType::SetW3CValue(std::string_view text) {
  RefuseIfAbsent();
  StoreText(TrimView(text));
}

void TXWSDLType::SetValueIsXML(bool v) {
  RefuseIfAbsent();
  if (v)
    UserFlags() |= kFlagValueIsXML;
  else
    UserFlags() &= static_cast<uint16_t>(~kFlagValueIsXML);
  MarkChanged();
}

Variant XWSDLAsVariant(const TXWSDLType& obj, std::string_view propName) {
  if (obj.IsNull()) return {};
  return GetScalarProp(obj, propName);
}

// ---- typed values ---------------------------------------------------------------------------

namespace {
template <class V, class T, class Get>
bool TryGet(const T& obj, V& v, V def, Get get) {
  if (obj.IsNull()) {
    v = def;
    return false;
  }
  v = get();
  return true;
}
}  // namespace

bool TXWSDLString::TryGetValue(std::string& v, std::string_view def) const {
  std::string d(def);
  return TryGet(*this, v, d, [&] { return GetValue(); });
}
std::string TXWSDLString::TryGetValue(std::string_view def) const { return IsNull() ? std::string(def) : GetValue(); }

bool TXWSDLBoolean::GetValue() const {
  std::string t = GetW3CValue();
  return t == "1" || SameTextAscii(t, "true");
}
void TXWSDLBoolean::SetValue(bool v) { SetW3CValue(v ? "true" : "false"); }
bool TXWSDLBoolean::TryGetValue(bool& v, bool def) const { return TryGet(*this, v, def, [&] { return GetValue(); }); }
bool TXWSDLBoolean::TryGetValue(bool def) const { return IsNull() ? def : GetValue(); }

int32_t TXWSDLInt::GetValue() const { return StrToInt(GetW3CValue()); }
void TXWSDLInt::SetValue(int32_t v) { SetW3CValue(std::to_string(v)); }
bool TXWSDLInt::TryGetValue(int32_t& v, int32_t def) const { return TryGet(*this, v, def, [&] { return GetValue(); }); }
int32_t TXWSDLInt::TryGetValue(int32_t def) const { return IsNull() ? def : GetValue(); }

int64_t TXWSDLLong::GetValue() const { return StrToInt64(GetW3CValue()); }
void TXWSDLLong::SetValue(int64_t v) { SetW3CValue(std::to_string(v)); }
bool TXWSDLLong::TryGetValue(int64_t& v, int64_t def) const { return TryGet(*this, v, def, [&] { return GetValue(); }); }
int64_t TXWSDLLong::TryGetValue(int64_t def) const { return IsNull() ? def : GetValue(); }

float TXWSDLSingle::GetValue() const { return static_cast<float>(StrToFloat(GetW3CValue())); }
void TXWSDLSingle::SetValue(float v) { SetW3CValue(WithDecimalPoint(FloatToStrShortest(v))); }
bool TXWSDLSingle::TryGetValue(float& v, float def) const { return TryGet(*this, v, def, [&] { return GetValue(); }); }
float TXWSDLSingle::TryGetValue(float def) const { return IsNull() ? def : GetValue(); }

double TXWSDLDouble::GetValue() const { return StrToFloat(GetW3CValue()); }
void TXWSDLDouble::SetValue(double v) { SetW3CValue(WithDecimalPoint(FloatToStrInvariant(v))); }
bool TXWSDLDouble::TryGetValue(double& v, double def) const { return TryGet(*this, v, def, [&] { return GetValue(); }); }
double TXWSDLDouble::TryGetValue(double def) const { return IsNull() ? def : GetValue(); }

// ---- TXWSDLDateTime -------------------------------------------------------------------------

namespace {

bool Digits(std::string_view s, size_t pos, size_t n, int& out) noexcept {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

bool TXWSDLDateTime::ParseW3CDateTime(std::string_view s, TDateTime& gmt) noexcept {
  // YYYY-MM-DDThh:mm:ss[.f+][Z|(+|-)hh:mm]
  // Only years 0001 to 9999 fit a date-time value, so the year has exactly four digits.
  size_t p = 0;
  DateTimeParts t;
  if (!Digits(s, p, 4, t.year)) return false;
  p = 4;
  if (p >= s.size() || s[p++] != '-' || !Digits(s, p, 2, t.month)) return false;
  p += 2;
  if (p >= s.size() || s[p++] != '-' || !Digits(s, p, 2, t.day)) return false;
  p += 2;
  if (p >= s.size() || s[p++] != 'T' || !Digits(s, p, 2, t.hour)) return false;
  p += 2;
  if (p >= s.size() || s[p++] != ':' || !Digits(s, p, 2, t.minute)) return false;
  p += 2;
  if (p >= s.size() || s[p++] != ':' || !Digits(s, p, 2, t.second)) return false;
  p += 2;
  if (p < s.size() && s[p] == '.') {
    ++p;
    size_t f = p;
    int ms = 0, scale = 100;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      ms += (s[p] - '0') * scale;
      scale /= 10;
      ++p;
    }
    if (p == f) return false;
    t.millisecond = ms;  // further digits are below the millisecond and dropped
  }
  int offsetMin = 0;
  if (p < s.size()) {
    if (s[p] == 'Z') {
      ++p;
    } else if (s[p] == '+' || s[p] == '-') {
      int sign = s[p] == '-' ? -1 : 1;
      int oh, om;
      // Offsets run from -14:00 to +14:00.
      if (!Digits(s, p + 1, 2, oh) || p + 3 >= s.size() || s[p + 3] != ':' || !Digits(s, p + 4, 2, om) || om > 59 ||
          oh * 60 + om > 14 * 60)
        return false;
      offsetMin = sign * (oh * 60 + om);
      p += 6;
    } else {
      return false;
    }
  }
  if (p != s.size()) return false;
  TDateTime v;
  if (!TryEncodeDateTime(t, v)) return false;
  // An offset may carry the time past the years a date-time holds (9999-12-31T23:00-14:00).
  TDateTime shifted = MsToDateTime(DateTimeToMs(v) - int64_t{offsetMin} * 60000);
  DateTimeParts check;
  if (!TryDecodeDateTime(shifted, check)) return false;
  gmt = shifted;
  return true;
}

std::string TXWSDLDateTime::FormatW3CDateTime(TDateTime gmt) {
  DateTimeParts t;
  if (!TryDecodeDateTime(gmt, t)) return {};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return buf;
}

TDateTime TXWSDLDateTime::GetGMTValue() const {
  std::string text = GetW3CValue();
  TDateTime v = 0;
  return ParseW3CDateTime(text, v) ? v : 0;
}

void TXWSDLDateTime::SetGMTValue(TDateTime v) {
  std::string text = FormatW3CDateTime(v);
  if (text.empty())
    throw EConvertError("'" + DateTimeText(v) + "' is not a valid date-time value: outside the years 0001 to 9999");
  SetW3CValue(text);
}

TDateTime TXWSDLDateTime::GetLocalValue() const {
  TDateTime gmt = GetGMTValue();
  return gmt - TimeZoneBiasAtGMT(gmt) / 1440.0;
}

void TXWSDLDateTime::SetLocalValue(TDateTime v) {
  DateTimeParts parts;
  const TDateTime gmt = v + TimeZoneBiasAtLocal(v) / 1440.0;
  // Named as given: the local value, even where only its zone's offset carries it out.
  if (!TryDecodeDateTime(gmt, parts))
    throw EConvertError("'" + DateTimeText(v) + "' is not a valid date-time value: outside the years 0001 to 9999 in GMT");
  SetGMTValue(gmt);
}

bool TXWSDLDateTime::TryGetGMTValue(TDateTime& v, TDateTime def) const {
  return TryGet(*this, v, def, [&] { return GetGMTValue(); });
}
TDateTime TXWSDLDateTime::TryGetGMTValue(TDateTime def) const { return IsNull() ? def : GetGMTValue(); }
bool TXWSDLDateTime::TryGetLocalValue(TDateTime& v, TDateTime def) const {
  return TryGet(*this, v, def, [&] { return GetLocalValue(); });
}
TDateTime TXWSDLDateTime::TryGetLocalValue(TDateTime def) const { return IsNull() ? def : GetLocalValue(); }

// ---- TXWSDLDuration -------------------------------------------------------------------------

namespace {

uint16_t Fit16(uint64_t v) {
  if (v > 0xFFFF) throw EConvertError("Duration part " + std::to_string(v) + " does not fit 16 bits");
  return static_cast<uint16_t>(v);
}

// The longest run of decimal digits ending just before the first `letter`; 0 when none.
uint16_t NumberBefore(std::string_view part, char letter) {
  size_t at = part.find(letter);
  if (at == std::string_view::npos) return 0;
  size_t b = at;
  while (b > 0 && part[b - 1] >= '0' && part[b - 1] <= '9') --b;
  if (b == at) return 0;
  uint64_t v = 0;
  for (size_t i = b; i < at; ++i) {
    v = v * 10 + static_cast<uint64_t>(part[i] - '0');
    if (v > 0xFFFFFFFFull) throw EConvertError("Duration part does not fit 16 bits");
  }
  return Fit16(v);
}

}  // namespace

TDurationParts TXWSDLDuration::CrackDurationParts(std::string_view text) {
  TDurationParts r;
  std::string up = UpperAscii(text);
  std::string_view date = up, time;
  size_t t = up.find('T');
  if (t != std::string::npos) {
    date = TrimView(std::string_view(up).substr(0, t));
    time = TrimView(std::string_view(up).substr(t + 1));
  }
  if (!date.empty() && date.front() == '-') {
    r.Sign = 1;
    date.remove_prefix(1);
  }
  if (date.empty() || date.front() != 'P') throw Exception("Unknown W3C Duration Format");
  r.Year = NumberBefore(date, 'Y');
  r.Month = NumberBefore(date, 'M');
  r.Day = NumberBefore(date, 'D');
  r.Hour = NumberBefore(time, 'H');
  r.Minute = NumberBefore(time, 'M');
  size_t sAt = time.find('S');
  if (sAt != std::string_view::npos) {
    size_t b = sAt;
    while (b > 0 && ((time[b - 1] >= '0' && time[b - 1] <= '9') || time[b - 1] == '.')) --b;
    std::string_view secText = time.substr(b, sAt - b);
    // Whole seconds, then the fraction's digits read as decimal digits: the first three are the
    // milliseconds, further ones (below a millisecond) are dropped. A binary float would lose a
    // millisecond here ("4.17" is 4.16999...).
    size_t dot = secText.find('.');
    std::string_view whole = secText.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : secText.substr(dot + 1);
    if (fraction.find('.') != std::string_view::npos)
      throw EConvertError("'" + std::string(secText) + "' is not a valid duration seconds value");
    uint64_t seconds = 0;
    for (char c : whole) {
      seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
      if (seconds > 65535) throw EConvertError("Duration part does not fit 16 bits");
    }
    unsigned ms = 0;
    for (size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
    r.Second = static_cast<uint16_t>(seconds);
    r.MilliSecond = static_cast<uint16_t>(ms);
  }
  return r;
}

std::string TXWSDLDuration::BuildDurationString(const TDurationParts& p) {
  std::string s = p.Sign ? "-P" : "P";
  if (p.Year) s += std::to_string(p.Year) + "Y";
  if (p.Month) s += std::to_string(p.Month) + "M";
  if (p.Day) s += std::to_string(p.Day) + "D";
  s += "T";
  if (p.Hour) s += std::to_string(p.Hour) + "H";
  if (p.Minute) s += std::to_string(p.Minute) + "M";
  s += std::to_string(p.Second);
  if (p.MilliSecond) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(p.MilliSecond));
    s += buf;
  }
  s += "S";
  return s;
}

TDurationParts TXWSDLDuration::Decode() const { return CrackDurationParts(GetW3CValue()); }

void TXWSDLDuration::Decode(uint16_t& sign, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                            uint16_t& minute, uint16_t& second, uint16_t& milliSecond) const {
  TDurationParts p = Decode();
  sign = p.Sign, year = p.Year, month = p.Month, day = p.Day, hour = p.Hour, minute = p.Minute, second = p.Second,
  milliSecond = p.MilliSecond;
}

void TXWSDLDuration::Encode(const TDurationParts& p) { SetW3CValue(BuildDurationString(p)); }

void TXWSDLDuration::Encode(uint16_t sign, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                            uint16_t second, uint16_t milliSecond) {
  Encode(TDurationParts{sign, year, month, day, hour, minute, second, milliSecond});
}

namespace {

[[noreturn]] void RaiseOutsideCalendar(TDateTime dt) {
  throw EConvertError("'" + DateTimeText(dt) + "' is not a valid date-time value: outside the years 0001 to 9999");
}

}  // namespace

TDateTime TXWSDLDuration::AddToDateTime(TDateTime dt) const {
  const std::string text = GetW3CValue();
  const TDurationParts p = CrackDurationParts(text);
  DateTimeParts check;
  if (!TryDecodeDateTime(dt, check)) RaiseOutsideCalendar(dt);
  const int64_t sg = p.Sign ? -1 : 1;
  // Years, then months (calendar steps that keep the day where the month has it), then the
  // days and the time of day as fixed amounts (each part at most 65,535: far from overflowing
  // for a date-time of the calendar); each step, the last one too, stays within the calendar.
  TDateTime moved;
  bool inside = TryIncMonth(dt, sg * p.Year * 12, moved) && TryIncMonth(moved, sg * p.Month, moved);
  if (inside) {
    const int64_t ms = DateTimeToMs(moved) + sg * (int64_t{p.Day} * 86400000 + int64_t{p.Hour} * 3600000 +
                                                   int64_t{p.Minute} * 60000 + int64_t{p.Second} * 1000 + p.MilliSecond);
    moved = MsToDateTime(ms);
    inside = TryDecodeDateTime(moved, check);
  }
  if (!inside)
    throw EConvertError("'" + DateTimeText(dt) + "' moved by " + text + " leaves the years 0001 to 9999");
  return moved;
}

void TXWSDLDuration::FromDateTimeDiff(TDateTime fromDT, TDateTime toDT) {
  // Both ends within the calendar first: the steps below count years one by one from an
  // estimate, which for an end far outside would take as many steps as years.
  DateTimeParts check;
  for (TDateTime end : {fromDT, toDT})
    if (!TryDecodeDateTime(end, check)) RaiseOutsideCalendar(end);
  TDurationParts p;
  TDateTime e = fromDT, l = toDT;
  if (fromDT > toDT) {
    p.Sign = 1;
    e = toDT;
    l = fromDT;
  }
  // Whole calendar years, then months: start from the average-length estimate and step back
  // while the step passes the end, forward while one more still fits. A step out of the
  // calendar passes every end.
  auto wholeSteps = [&](double unitDays, int monthsPerStep) {
    auto fits = [&](int64_t steps, TDateTime& to) { return TryIncMonth(e, steps * monthsPerStep, to) && to <= l; };
    int64_t n = static_cast<int64_t>(std::trunc((l - e) / unitDays));
    TDateTime to = e;
    while (n > 0 && !fits(n, to)) --n;
    while (fits(n + 1, to)) ++n;
    if (n > 0 && TryIncMonth(e, n * monthsPerStep, to)) e = to;
    return n;
  };
  const int64_t years = wholeSteps(365.25, 12);
  const int64_t months = wholeSteps(30.4375, 1);
  int64_t span = DateTimeToMs(l) - DateTimeToMs(e);
  p.Year = Fit16(static_cast<uint64_t>(years));
  p.Month = Fit16(static_cast<uint64_t>(months));
  p.Day = Fit16(static_cast<uint64_t>(span / 86400000));
  span %= 86400000;
  p.Hour = static_cast<uint16_t>(span / 3600000);
  span %= 3600000;
  p.Minute = static_cast<uint16_t>(span / 60000);
  span %= 60000;
  p.Second = static_cast<uint16_t>(span / 1000);
  p.MilliSecond = static_cast<uint16_t>(span % 1000);
  Encode(p);
}

// ---- TXWSDLEnum -----------------------------------------------------------------------------

namespace {

// Per thread, the entry of a table matched last, in a few slots chosen by the table's address.
struct EntryHint {
  const char* const* table;
  int32_t index;
};
thread_local EntryHint tEntryHints[32];

// Open enumerations of more entries than this are not searched for a text (their texts are
// held as any other): the search would cost the reader more than the memory it saves.
constexpr int32_t kOpenSearch = 16;

// Whether the entry is exactly `text`, without measuring the entry first.
bool IsEntry(const char* entry, std::string_view text) noexcept {
  for (const char c : text) {
    if (*entry == '\0' || *entry != c) return false;
    ++entry;
  }
  return *entry == '\0';
}

}  // namespace

// An enumeration object is a string object: its table is its class's.
static_assert(sizeof(TXWSDLEnum) == sizeof(TXWSDLString));

void TXWSDLEnum::SetEnumArray(const char* const* first, int32_t size, bool customValue) {
  RefuseIfAbsent();
  const EnumClassData bound{first, first ? std::clamp<int32_t>(size, 0, 0xFFFF) : 0, customValue};
  // The class's own table bound again needs no binding of the object.
  const EnumClassData& cls = ClassEnumTable(ClassType());
  if (cls.values == bound.values && cls.count == bound.count && cls.open == bound.open) {
    UserFlags() &= static_cast<uint16_t>(~kFlagOwnEnumTable);
    SetOwnEnumTable(nullptr);
    return;
  }
  SetOwnEnumTable(&bound);  // on failure the object keeps the table it had
  UserFlags() |= kFlagOwnEnumTable;
}

const EnumClassData& TXWSDLEnum::ClassEnumTable(const ClassInfo& cls) noexcept {
  static constexpr EnumClassData kNone{};
  // A class of a program derived from an enumeration class states no table of its own.
  for (const ClassInfo* c = &cls; c && c != &kClassInfo; c = c->parent)
    if (c->classData) return *static_cast<const EnumClassData*>(c->classData);
  return kNone;
}

const EnumClassData& TXWSDLEnum::EnumTableSlow() const noexcept {
  if (UserFlags() & kFlagOwnEnumTable) return *OwnEnumTable();
  return ClassEnumTable(ClassType());
}

void TXWSDLEnum::SetW3CValue(std::string_view text) {
  // An open enumeration takes any text; one that is an entry of a short table is held by
  // reference all the same (a text held in the word needs no search).
  const EnumClassData& bound = EnumTable();
  const bool open = bound.open;
  if (open && (text.size() <= kInlineRoom || bound.count > kOpenSearch)) return TXWSDLString::SetW3CValue(text);
  // The entry met last in this table is tried first; then the entries are compared by their
  // first byte before any is measured: a reader stores thousands of these values, and tables
  // hold hundreds of entries.
  const char first = text.empty() ? '\0' : text[0];
  const char* const* table = bound.values;
  const int32_t count = bound.count;
  EntryHint& hint = tEntryHints[reinterpret_cast<uintptr_t>(table) / sizeof(void*) % std::size(tEntryHints)];
  const bool hinted = hint.table == table && hint.index < count;
  for (int32_t k = hinted ? -1 : 0; k < count; ++k) {
    const int32_t i = k < 0 ? hint.index : k;
    const char* entry = table[i];
    if (entry[0] == first && IsEntry(entry, text)) {
      hint = {table, i};
      RefuseIfAbsent();
      // The text is the entry itself: held by reference to the table, unless trimming changes it.
      const std::string_view trimmed = TrimView(text);
      if (trimmed.size() == text.size())
        StoreTableText(std::string_view(entry, text.size()));
      else
        StoreText(trimmed);
      return;
    }
  }
  if (open) return TXWSDLString::SetW3CValue(text);
  throw Exception(" Enum Value Undefined - " + std::string(ClassName()) + " : " + std::string(text));
}

bool TXWSDLEnum::IsEnumIndex(int32_t k) const {
  RaiseIsNull();
  return RawText() == EnumTable().values[k];
}

}  // namespace orvo
