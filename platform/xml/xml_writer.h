// XML text output: a streaming writer with the exact output form of this system.
//
// The form: an optional byte-order mark; when asked, the declaration
// <?xml version="1.0" encoding="NAME" standalone="yes"?> with the name as given and nothing
// after it (standalone left out when asked); no indentation or added whitespace; an element
// without content as <a/> (or, when asked, <a></a>). Text
// escapes & < > and writes CR as &#13; (a reader would turn a raw CR into LF); attribute values
// escape & < > " and write tab, CR and LF as &#9; &#13; &#10;.
// A character the target encoding cannot represent is written as a decimal character
// reference in text and attribute values; elsewhere (names, comments, processing
// instructions) it raises EncodingError, as do invalid UTF-8 and characters XML cannot hold
// (controls other than tab, CR and LF; U+FFFE, U+FFFF).
//
// Encodings, names compared without regard to ASCII case: "UTF-8" ("UTF8"); "UTF-16"
// ("UTF16", "UTF-16LE"), little-endian; "UTF-16BE"; "ISO-8859-1" ("ISO8859-1", "ISO_8859-1",
// "Latin1"); "US-ASCII" ("ASCII"); "windows-1252" ("cp1252"). A byte-order mark exists for the
// UTF encodings only (EF BB BF, FF FE, FE FF). Any other name raises EncodingError.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/platform/xml/errors.h>

namespace orvo::xml {

struct WriteOptions {
  bool xmlDeclaration = true;
  std::string encoding = "UTF-8";
  bool byteOrderMark = false;
  // Comments are dropped unless asked for, as the reader-driven writer this replaces did.
  bool comments = false;
  // The declaration carries standalone="yes".
  bool standalone = true;
  // An element without content is written as <a/>; otherwise as a start and an end tag.
  bool emptyElementTags = true;
};

// Receives output bytes in pieces, in order.
using WriteFunction = std::function<void(std::string_view bytes)>;

bool IsKnownEncoding(std::string_view name) noexcept;
// Whether `name` is an XML name without colon (what elements created in a Document must be).
bool IsNcName(std::string_view name) noexcept;

// Names handed to the writer must be valid XML names; the writer checks their encoding only.
class XmlWriter {
 public:
  // Without a sink the output is gathered and returned by Finish(); with one it goes out in
  // pieces of about 64 KB. Writes the byte-order mark and the declaration as asked.
  explicit XmlWriter(const WriteOptions& options, WriteFunction sink = {});
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void StartElement(std::string_view qName);
  // Only between StartElement and the element's first content.
  void NamespaceDeclaration(std::string_view prefix, std::string_view uri);
  void Attribute(std::string_view qName, std::string_view value);
  void EndElement(std::string_view qName);
  void Characters(std::string_view text);
  void ProcessingInstruction(std::string_view target, std::string_view data);
  void Comment(std::string_view text);

  // A name of printable ASCII only, which every encoding writes as it is: a caller that names
  // elements from a fixed table checks each name once and then writes it without a scan. The
  // plain forms write what StartElement, EndElement and an element of one text write.
  static bool IsPlainName(std::string_view name) noexcept;
  void StartPlainElement(std::string_view plainName) {
    char* out = Room(plainName.size() + 2);
    if (startTagOpen_) *out++ = '>';
    *out++ = '<';
    Copy(out, plainName);
    startTagOpen_ = true;
    ++depth_;
  }
  void EndPlainElement(std::string_view plainName) {
    if (depth_ == 0) RefuseEndTag();
    --depth_;
    if (startTagOpen_ && emptyElementTags_) {
      Append("/>");
    } else {
      char* out = Room(plainName.size() + 4);
      if (startTagOpen_) *out++ = '>';
      out[0] = '<';
      out[1] = '/';
      CopyBytes(out + 2, plainName.data(), plainName.size());
      out[plainName.size() + 2] = '>';
      size_ = static_cast<std::size_t>(out - data_.get()) + plainName.size() + 3;
    }
    startTagOpen_ = false;
    MaybeFlush();
  }
  // <name>text</name>, or the empty element when the text is empty.
  void PlainTextElement(std::string_view plainName, std::string_view text);

  // The tags of a plain name, made once (by a caller that names elements from a fixed table),
  // each in a block of a fixed size that the writer copies whole, without a loop or a branch
  // on the name's length. A name too long for the blocks is written as the plain forms above
  // write it.
  class PlainTag {
   public:
    static constexpr std::size_t kBlock = 32;
    PlainTag() noexcept = default;
    explicit PlainTag(std::string_view plainName) noexcept : name_(plainName) {
      fits_ = plainName.size() + 3 <= kBlock;
      if (!fits_) return;
      std::memset(start_, 0, kBlock);
      std::memset(end_, 0, kBlock);
      start_[0] = '<';
      std::memcpy(start_ + 1, plainName.data(), plainName.size());
      start_[plainName.size() + 1] = '>';
      end_[0] = '<';
      end_[1] = '/';
      std::memcpy(end_ + 2, plainName.data(), plainName.size());
      end_[plainName.size() + 2] = '>';
    }
    std::string_view Name() const noexcept { return name_; }

   private:
    friend class XmlWriter;
    std::string_view name_;
    bool fits_ = false;
    // Set where the name fits (a tag made for none is not written from them).
    char start_[kBlock];  // "<name>"
    char end_[kBlock];    // "</name>"
  };
  // As StartPlainElement, EndPlainElement, PlainTextElement and EndPlainTextElement for the
  // tag's name.
  void StartPlainElement(const PlainTag& tag) {
    if (!tag.fits_) return StartPlainElement(tag.name_);
    char* out = Room(PlainTag::kBlock + 1);
    if (startTagOpen_) *out++ = '>';
    std::memcpy(out, tag.start_, PlainTag::kBlock);
    size_ = static_cast<std::size_t>(out - data_.get()) + tag.name_.size() + 1;
    startTagOpen_ = true;
    ++depth_;
  }
  void EndPlainElement(const PlainTag& tag) {
    if (!tag.fits_) return EndPlainElement(tag.name_);
    if (depth_ == 0) RefuseEndTag();
    --depth_;
    if (startTagOpen_ && emptyElementTags_) {
      Append("/>");
    } else {
      char* out = Room(PlainTag::kBlock + 1);
      if (startTagOpen_) *out++ = '>';
      std::memcpy(out, tag.end_, PlainTag::kBlock);
      size_ = static_cast<std::size_t>(out - data_.get()) + tag.name_.size() + 3;
    }
    startTagOpen_ = false;
    MaybeFlush();
  }
  void PlainTextElement(const PlainTag& tag, std::string_view text);
  void EndPlainTextElement(const PlainTag& tag, std::string_view text);
  // As Attribute, for a plain name.
  void PlainAttribute(std::string_view plainName, std::string_view value);
  // As Characters(text) and then EndPlainElement(plainName).
  void EndPlainTextElement(std::string_view plainName, std::string_view text);

  // Ends the output; every element must be closed. Returns the bytes when there is no sink.
  std::string Finish();
  // As Finish, the bytes left in the writer (valid while it lives) for a caller that copies
  // them on anyway.
  std::string_view FinishInPlace();
  // Whether the output is gathered as it is written, in one block (no sink, not UTF-16).
  bool GathersBlock() const noexcept {
    return !sink_ && encoding_ != Encoding::kUtf16Le && encoding_ != Encoding::kUtf16Be;
  }
  // As Finish where the writer GathersBlock: the block that holds the bytes handed over,
  // `capacity` bytes from malloc (null when nothing was written), the caller's to free with
  // std::free from then on.
  struct Block {
    char* bytes;
    std::size_t size;
    std::size_t capacity;
  };
  Block FinishAndRelease();

  // A place in the output to which Rollback takes it back: what was written after it goes, and
  // the writer is in the state it had there (an open start tag is open again). While a mark is
  // held nothing passes to the sink. Marks nest; each ends with Rollback or Keep.
  struct Mark {
    std::size_t size;
    std::size_t depth;
    bool startTagOpen;
  };
  Mark Hold() noexcept {
    ++held_;
    return {size_, depth_, startTagOpen_};
  }
  void Rollback(const Mark& m) noexcept {
    size_ = m.size;
    depth_ = m.depth;
    startTagOpen_ = m.startTagOpen;
    --held_;
  }
  void Keep(const Mark&) noexcept { --held_; }

  enum class Encoding : uint8_t { kUtf8, kUtf16Le, kUtf16Be, kLatin1, kAscii, kWindows1252 };

 private:
  enum class Context : uint8_t { kText, kAttribute, kRaw };
  // Writes `s` escaped as `context` asks.
  template <Context context>
  void Put(std::string_view s);
  void PutNonAscii(const char*& p, const char* end, Context context);
  template <Context context>
  void PutSteps(std::string_view s);
  // Room for `n` more bytes at the end of the output; the caller writes them and Copy or
  // Append counts them in.
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void Grow(std::size_t n);
  // Writes `text` and then `</name>` at `out`, both as they are; answers the end.
  static char* TextAndEndTag(char* out, std::string_view text, std::string_view name) noexcept;
  // Copies `n` bytes; the short pieces most names and values are without a call.
  static void CopyBytes(char* out, const char* from, std::size_t n) noexcept {
    if (n <= 16) {
      // Two pieces of a power of two, overlapping in the middle.
      if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(out, &a, 8);
        std::memcpy(out + n - 8, &b, 8);
      } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(out, &a, 4);
        std::memcpy(out + n - 4, &b, 4);
      } else if (n > 0) {
        out[0] = from[0];
        out[n / 2] = from[n / 2];
        out[n - 1] = from[n - 1];
      }
    } else {
      std::memcpy(out, from, n);
    }
  }
  void Copy(char* out, std::string_view s) noexcept {
    CopyBytes(out, s.data(), s.size());
    size_ = static_cast<std::size_t>(out - data_.get()) + s.size();
  }
  void Append(std::string_view s) { Copy(Room(s.size()), s); }
  void Append(char c) {
    *Room(1) = c;
    ++size_;
  }
  void CloseStartTag() {
    if (startTagOpen_) {
      Append('>');
      startTagOpen_ = false;
    }
  }
  void MaybeFlush() {
    if (held_ == 0 && size_ >= kFlushSize &&
        (sink_ || encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be)) {
      Flush();
    }
  }
  void Flush();
  void Finished();
  [[noreturn]] static void RefuseEndTag();
  void RequireStartTag(const char* what) const;

  static constexpr std::size_t kFlushSize = 64 * 1024;
  Encoding encoding_;
  bool comments_;
  bool emptyElementTags_;
  bool startTagOpen_ = false;
  bool finished_ = false;
  std::size_t depth_ = 0;
  std::size_t held_ = 0;  // marks held
  // Output bytes, or for UTF-16 the UTF-8 text still to convert: size_ of capacity_ bytes, grown
  // with realloc (which moves large blocks without a copy).
  struct Free {
    void operator()(char* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::string out_;  // UTF-16 bytes gathered when there is no sink
  WriteFunction sink_;
};

}  // namespace orvo::xml
