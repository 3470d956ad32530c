// Schema values: the leaves of a schema tree. A value holds its XML Schema text (trimmed) and
// a null state; the typed classes convert to and from that text, which is the wire format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_class.h>
#include <orvo/platform/rtl/datetime.h>

namespace orvo {

class TXWSDLType : public TXWSDLClass {
  ORVO_SCHEMA_CLASS_BASE(TXWSDLType)

 public:
  void Clear() override;
  bool IsNull() const override { return (UserFlags() & kFlagIsNull) != 0; }
  // The text; a null value raises "<Class> is Null".
  virtual std::string GetW3CValue() const;
  // Stores the text with characters of code 32 and below removed from both ends.
  virtual void SetW3CValue(std::string_view text);
  std::string W3CStringValue() const { return GetW3CValue(); }
  // The text is an XML fragment that the writer inserts as a node.
  bool ValueIsXML() const noexcept { return (UserFlags() & kFlagValueIsXML) != 0; }
  void SetValueIsXML(bool v);
  // Raises "<Class> is Null" when the value is null.
  void RaiseIsNull() const;
  // The stored text without the null check and without a copy (empty while null); valid until
  // the value changes.
  std::string_view RawText() const noexcept {
    const uint64_t w = text_;
    if (w >> 62 == 0) {
      if (const uint64_t counted = w >> 48) return {BlockText(), static_cast<size_t>(counted - 1)};
      return w ? std::string_view(BlockText(), Head()->size) : std::string_view();
    }
    if (w & kInlineText) return {reinterpret_cast<const char*>(&text_), static_cast<size_t>(w >> 56 & 7)};
    return {reinterpret_cast<const char*>(w & kAddressBits), static_cast<size_t>(w >> 48 & 0xFF)};
  }
  // Whether the text form (GetW3CValue) is the stored text: no class on the way overrides it.
  bool TextFormIsStored() const noexcept { return (UserFlags() & kFlagStoredText) != 0; }
  // IsNull, answered from the state without a call where the class keeps the family's null test
  // (nearly every value); for walkers that ask it of every value.
  bool IsNullByState() const {
    return (UserFlags() & kFlagQuietWhenFresh) ? (UserFlags() & kFlagIsNull) != 0 : IsNull();
  }

 protected:
  explicit TXWSDLType(TComponent* owner) : TXWSDLClass(owner) { UserFlags() |= kFlagIsNull; }
  ~TXWSDLType() override;
  void StoreText(std::string_view trimmed);
  // The longest text held in the value object itself.
  static constexpr size_t kInlineRoom = 7;
  // As StoreText, for an entry of a table that lives as long as the class: held by reference.
  void StoreTableText(std::string_view entry);

 private:
  // The text is held in one word. A text of up to 7 bytes lives in the word itself: its bytes
  // in the word's first 7 bytes, its length in the last one beside the top bit. A text that is an
  // entry of a table living as long as the class (an enumeration's value) is referenced: the
  // entry's address and its length beside bit 62. Any other text lives in the tree's region. A
  // text stored while a document is read into the tree (TXWSDLReadTexts) is a counted block of
  // the region, handed back when the value is cleared: the word holds its address and, in bits
  // 48 to 61, its size plus one; the block the place of the block in its chunk (2 bytes) and the
  // text. Any other block
  // holds the text after its size and its room (TextHead) and stays when the value is cleared.
  // Either is reused by a text that fits. (Addresses of user space take 48 bits.)
  struct TextHead {
    uint32_t size;
    uint32_t room;  // a multiple of 8
  };
  static constexpr uint64_t kInlineText = uint64_t{1} << 63;
  static constexpr uint64_t kTableText = uint64_t{1} << 62;
  static constexpr uint64_t kAddressBits = (uint64_t{1} << 48) - 1;
  static constexpr uint64_t kMaxCountedSize = 0x3FFE;  // plus one in bits 48 to 61
  using CountedPlace = uint16_t;
  bool HasBlock() const noexcept { return text_ != 0 && text_ >> 62 == 0; }
  // Of a value holding a block.
  bool HasCountedBlock() const noexcept { return (text_ >> 48) != 0; }
  char* BlockText() const noexcept { return reinterpret_cast<char*>(static_cast<uintptr_t>(text_ & kAddressBits)); }
  TextHead* Head() const noexcept { return reinterpret_cast<TextHead*>(BlockText()) - 1; }
  // The room for the text in its block: a counted block's is what its size was rounded to.
  size_t Room() const noexcept {
    if (!HasCountedBlock()) return Head()->room;
    const size_t size = (text_ >> 48) - 1;
    return std::min<size_t>(MemoryRegion::CountedBlockSize(sizeof(CountedPlace) + size) - sizeof(CountedPlace),
                            kMaxCountedSize);
  }
  void FreeText() noexcept;
  // Stores `text` in the word itself (at most kInlineRoom bytes); `text` may lie in the word.
  void StoreInline(std::string_view text) noexcept;
  uint64_t text_ = 0;
};

// While one lives, the texts stored on its thread into the tree of `root` (any object of it) are
// texts of a read: counted blocks of the tree's region, whose chunks serve texts of any size
// again once the texts in them are gone, so a kept object cleared and read again and again
// stays within its largest read whatever the sizes of its texts. The XML reader opens one around
// each document it reads.
class TXWSDLReadTexts {
 public:
  explicit TXWSDLReadTexts(const TXWSDLClass& root) noexcept;
  ~TXWSDLReadTexts();
  TXWSDLReadTexts(const TXWSDLReadTexts&) = delete;
  TXWSDLReadTexts& operator=(const TXWSDLReadTexts&) = delete;

 private:
  MemoryRegion* previous_;
};

class TXWSDLString : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLString, TXWSDLType)

 public:
  virtual std::string GetValue() const { return GetW3CValue(); }
  virtual void SetValue(std::string_view v) { SetW3CValue(v); }
  std::string Value() const { return GetValue(); }
  bool TryGetValue(std::string& v, std::string_view def) const;
  std::string TryGetValue(std::string_view def) const;
};

class TXWSDLAnyURI : public TXWSDLString {
  ORVO_SCHEMA_CLASS(TXWSDLAnyURI, TXWSDLString)
};
class TXWSDLToken : public TXWSDLString {
  ORVO_SCHEMA_CLASS(TXWSDLToken, TXWSDLString)
};
class TXWSDLDate : public TXWSDLString {
  ORVO_SCHEMA_CLASS(TXWSDLDate, TXWSDLString)
};
class TXWSDLTime : public TXWSDLString {
  ORVO_SCHEMA_CLASS(TXWSDLTime, TXWSDLString)
};

class TXWSDLBoolean : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLBoolean, TXWSDLType)

 public:
  // "true" (any case) and "1" read as true; everything else as false.
  bool GetValue() const;
  void SetValue(bool v);
  bool Value() const { return GetValue(); }
  bool TryGetValue(bool& v, bool def) const;
  bool TryGetValue(bool def) const;
};

class TXWSDLInt : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLInt, TXWSDLType)

 public:
  int32_t GetValue() const;
  void SetValue(int32_t v);
  int32_t Value() const { return GetValue(); }
  bool TryGetValue(int32_t& v, int32_t def) const;
  int32_t TryGetValue(int32_t def) const;
};
class TXWSDLInteger : public TXWSDLInt {
  ORVO_SCHEMA_CLASS(TXWSDLInteger, TXWSDLInt)
};
class TXWSDLPositiveInt : public TXWSDLInt {
  ORVO_SCHEMA_CLASS(TXWSDLPositiveInt, TXWSDLInt)
};
class TXWSDLPositiveInteger : public TXWSDLInt {
  ORVO_SCHEMA_CLASS(TXWSDLPositiveInteger, TXWSDLInt)
};

class TXWSDLLong : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLLong, TXWSDLType)

 public:
  int64_t GetValue() const;
  void SetValue(int64_t v);
  int64_t Value() const { return GetValue(); }
  bool TryGetValue(int64_t& v, int64_t def) const;
  int64_t TryGetValue(int64_t def) const;
};

class TXWSDLSingle : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLSingle, TXWSDLType)

 public:
  float GetValue() const;
  // Written as the shortest text that reads back to the same 32-bit value ("19.99", "2.0").
  void SetValue(float v);
  float Value() const { return GetValue(); }
  bool TryGetValue(float& v, float def) const;
  float TryGetValue(float def) const;
};
class TXWSDLFloat : public TXWSDLSingle {
  ORVO_SCHEMA_CLASS(TXWSDLFloat, TXWSDLSingle)
};

class TXWSDLDouble : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLDouble, TXWSDLType)

 public:
  double GetValue() const;
  // General format, 15 significant digits, "." separator, ".0" added to whole numbers.
  void SetValue(double v);
  double Value() const { return GetValue(); }
  bool TryGetValue(double& v, double def) const;
  double TryGetValue(double def) const;
};
class TXWSDLDecimal : public TXWSDLDouble {
  ORVO_SCHEMA_CLASS(TXWSDLDecimal, TXWSDLDouble)
};

class TXWSDLDateTime : public TXWSDLType {
  ORVO_SCHEMA_CLASS(TXWSDLDateTime, TXWSDLType)

 public:
  // Reads any valid xs:dateTime text (fraction of any length or none; "Z", "+hh:mm" or
  // "-hh:mm" converted to GMT; no zone read as GMT). Unreadable text gives 0.
  TDateTime GetGMTValue() const;
  // Writes "YYYY-MM-DDTHH:MM:SS.mmmZ"; a value outside years 0001 to 9999 (in GMT) raises
  // EConvertError naming it, and the value keeps what it held.
  void SetGMTValue(TDateTime v);
  // Local views use the zone offset in force at the converted instant.
  TDateTime GetLocalValue() const;
  void SetLocalValue(TDateTime v);
  TDateTime AsGMTDateTime() const { return GetGMTValue(); }
  void SetAsGMTDateTime(TDateTime v) { SetGMTValue(v); }
  TDateTime AsLocalDateTime() const { return GetLocalValue(); }
  void SetAsLocalDateTime(TDateTime v) { SetLocalValue(v); }
  bool TryGetGMTValue(TDateTime& v, TDateTime def) const;
  TDateTime TryGetGMTValue(TDateTime def) const;
  bool TryGetLocalValue(TDateTime& v, TDateTime def) const;
  TDateTime TryGetLocalValue(TDateTime def) const;

  // The text conversions on their own.
  static bool ParseW3CDateTime(std::string_view text, TDateTime& gmt) noexcept;
  // Empty outside years 0001 to 9999.
  static std::string FormatW3CDateTime(TDateTime gmt);
};

// The eight parts of a duration; `Sign` 0 is positive, anything else negative.
struct TDurationParts {
  uint16_t Sign = 0, Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  bool operator==(const TDurationParts&) const = default;
};

class TXWSDLDuration : public TXWSDLString {
  ORVO_SCHEMA_CLASS(TXWSDLDuration, TXWSDLString)

 public:
  void Decode(uint16_t& sign, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& minute,
              uint16_t& second, uint16_t& milliSecond) const;
  TDurationParts Decode() const;
  void Encode(uint16_t sign, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second, uint16_t milliSecond);
  void Encode(const TDurationParts& p);
  // `dt` moved by the value; raises EConvertError, naming `dt` and the value, when `dt` or the
  // date-time it moves to lies outside the years 0001 to 9999.
  TDateTime AddToDateTime(TDateTime dt) const;
  // Sets the value to the span from `fromDT` to `toDT`; an end outside the years 0001 to 9999
  // (infinities and NaN too) raises EConvertError naming it, and the value stays as it was.
  void FromDateTimeDiff(TDateTime fromDT, TDateTime toDT);

  // Text to parts ("Unknown W3C Duration Format" when the date part lacks "P"; a number that
  // does not fit 16 bits raises EConvertError) and parts to text.
  static TDurationParts CrackDurationParts(std::string_view text);
  static std::string BuildDurationString(const TDurationParts& p);
};

// The value table of an enumeration: its entries (not copied; they live as long as the class, or
// as the object bound to them), their count and whether other texts are taken too (open). A
// generated enumeration class names its own in ClassInfo::classData; SetEnumArray gives one
// object another.
struct EnumClassData {
  const char* const* values = nullptr;
  int32_t count = 0;
  bool open = false;
};

// A string restricted to a table of values unless the enumeration is open. The object holds no
// table: it reads its class's (ClassInfo::classData, or the nearest class above stating one),
// or the one bound to it by SetEnumArray, kept outside the object.
class TXWSDLEnum : public TXWSDLString {
  ORVO_SCHEMA_CLASS_BASE(TXWSDLEnum)

 public:
  // Binds the value table (not copied; it must outlive the object; at most 65535 values) and the
  // open flag to this object, in place of its class's. Raises Exception on an absent stand-in.
  void SetEnumArray(const char* const* first, int32_t size, bool customValue);
  // Closed: only a text exactly equal to a table entry (before trimming) is stored; others
  // raise " Enum Value Undefined - <Class> : <text>" and the value stays as it was.
  void SetW3CValue(std::string_view text) override;
  int32_t EnumCount() const noexcept { return EnumTable().count; }
  const char* EnumValue(int32_t index) const noexcept { return EnumTable().values[index]; }
  bool IsCustomValueAllowed() const noexcept { return EnumTable().open; }
  // The table in force: the object's own binding, else its class's.
  const EnumClassData& EnumTable() const noexcept {
    if (!(UserFlags() & kFlagOwnEnumTable))
      if (const void* d = ClassType().classData) return *static_cast<const EnumClassData*>(d);
    return EnumTableSlow();
  }

 protected:
  explicit TXWSDLEnum(TComponent* owner) : TXWSDLString(owner) {}
  // The set_<V> and is_<V> of a generated enumeration: the k-th table entry.
  void SetEnumIndex(int32_t k) { SetW3CValue(EnumTable().values[k]); }
  bool IsEnumIndex(int32_t k) const;

 private:
  const EnumClassData& EnumTableSlow() const noexcept;
  // The table a class states, or the nearest class above it (none: an empty table).
  static const EnumClassData& ClassEnumTable(const ClassInfo& cls) noexcept;
};

// The value of a scalar published property of a value object as a variant; null for a null
// value. An unknown property name raises EArgumentError.
Variant XWSDLAsVariant(const TXWSDLType& obj, std::string_view propName);

}  // namespace orvo
