// Binary schema values: content held in a memory stream with a MIME type and the name of the
// file it came from; TXWSDLBase64Binary gives it its base64 text form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl_values.h>
#include <orvo/platform/rtl/streams.h>

namespace orvo {

class TXWSDLStream : public TXWSDLType {
  ORVO_SCHEMA_ABSTRACT_CLASS(TXWSDLStream)

 public:
  ~TXWSDLStream() override;
  // Empties the content and FileName; MimeType and ValueIsXML stay.
  void Clear() override;
  // Null exactly while the content is empty.
  bool IsNull() const override { return stream_->Size() == 0; }
  virtual std::string getEncoding() const = 0;
  std::string Encoding() const { return getEncoding(); }

  TMemoryStream& Value() noexcept { return *stream_; }
  const TMemoryStream& Value() const noexcept { return *stream_; }
  const std::string& MimeType() const noexcept { return mimeType_; }
  void SetMimeType(std::string v) { mimeType_ = std::move(v); }
  const std::string& FileName() const noexcept { return fileName_; }
  void SetFileName(std::string v) { fileName_ = std::move(v); }

  // The whole file, opened for reading with writers refused; FileName then names it.
  virtual void LoadBinaryFromFile(const std::string& fileName);
  // `size` bytes from the source's position, or with 0 the whole source from its start; the
  // source's position is put back. FileName is emptied.
  virtual void LoadBinaryFromStream(TStream& source, int64_t size);
  // Writes `size` bytes of the content from its position, or with 0 the whole content from
  // its start, at the target's position; the content's position is put back.
  virtual void SaveBinaryToStream(TStream& target, int64_t size) const;
  virtual void SaveBinaryToFile(const std::string& fileName) const;
  // Replaces the content with the text's bytes.
  virtual void LoadFromString(std::string_view content);

 protected:
  explicit TXWSDLStream(TComponent* owner);

 private:
  TMemoryStream* stream_;  // owned; published as the object-typed property "Value"
  static const PropInfo kProps[1];
  std::string mimeType_;
  std::string fileName_;
};

class TXWSDLBase64Binary : public TXWSDLStream {
  ORVO_SCHEMA_CLASS_BASE(TXWSDLBase64Binary)

 public:
  std::string getEncoding() const override { return "base64"; }
  // Base64 text of the content when Encode is set, else the content's bytes as text.
  std::string GetW3CValue() const override;
  // The text is always taken as base64; invalid base64 raises EConvertError.
  void SetW3CValue(std::string_view text) override;
  bool Encode() const noexcept { return (UserFlags() & kFlagEncode) != 0; }
  void SetEncode(bool v) noexcept;

 protected:
  explicit TXWSDLBase64Binary(TComponent* owner) : TXWSDLStream(owner) { UserFlags() |= kFlagEncode; }
};

// Base64 of a whole stream in lines of 64 characters joined by CR LF, no final line break.
std::string ORVO_EncodeStreamToBase64UnicodeString(TMemoryStream& stream);
// Replaces the stream's content with the decoded text (position 0); invalid text raises
// EConvertError and leaves the stream empty.
void ORVO_DecodeBase64UnicodeStringToStream(std::string_view text, TMemoryStream& stream);
// Writes the text's bytes at the stream's position.
void XWSDLStringToStream(TStream& stream, std::string_view text);

}  // namespace orvo
