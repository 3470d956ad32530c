/*
 * Keeps a binary value in a memory stream that each object owns, and moves it between that stream
 * and files, other streams, plain strings and base64 text. The file methods open a file and hand
 * it to the stream methods. The text form of the base64 class goes through the free encode and
 * decode functions at the end, and its Encode flag matters only when text is produced. Whether a
 * value is null follows from the stream's size alone.
 */
#include <orvo/base/model/xwsdl_stream.h>

#include <cstddef>

#include <orvo/platform/rtl/base64.h>

namespace orvo {

namespace {

constexpr ScalarPropInfo kStreamScalars[] = {
    {"MimeType", [](const TObject& o) -> Variant { return static_cast<const TXWSDLStream&>(o).MimeType(); }},
    {"FileName", [](const TObject& o) -> Variant { return static_cast<const TXWSDLStream&>(o).FileName(); }},
    {"Encoding", [](const TObject& o) -> Variant { return static_cast<const TXWSDLStream&>(o).Encoding(); }},
};
constexpr ScalarPropInfo kBase64Scalars[] = {
    {"Encode", [](const TObject& o) -> Variant { return static_cast<const TXWSDLBase64Binary&>(o).Encode(); }},
};

}  // namespace

// The content stream is an object-typed published property that holds no schema object:
// walkers see it and pass over it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constinit const PropInfo TXWSDLStream::kProps[1] = {
    {"Value", &TMemoryStream::kClassInfo, offsetof(TXWSDLStream, stream_)},
};
#pragma GCC diagnostic pop

// No create function: getEncoding is pure virtual, so only derived classes can be instantiated.
constinit const ClassInfo TXWSDLStream::kClassInfo{
    .name = "TXWSDLStream",
    .parent = &TXWSDLType::kClassInfo,
    .create = nullptr,
    .flags = kClassComponent | kClassSchema | kClassValue | kClassStream | kClassAbstract,
    .props = TXWSDLStream::kProps,
    .propCount = 1,
    .scalarCount = static_cast<uint16_t>(std::size(kStreamScalars)),
    .scalars = kStreamScalars,
};

constinit const ClassInfo TXWSDLBase64Binary::kClassInfo{
    .name = "TXWSDLBase64Binary",
    .parent = &TXWSDLStream::kClassInfo,
    .create = &TXWSDLBase64Binary::CreateInstance,
    .flags = kClassComponent | kClassSchema | kClassValue | kClassStream | kClassAbstract,
    .scalarCount = static_cast<uint16_t>(std::size(kBase64Scalars)),
    .scalars = kBase64Scalars,
};

// The stream lives as long as the object, so the other methods use stream_ without a null check.
TXWSDLStream::TXWSDLStream(TComponent* owner) : TXWSDLType(owner), stream_(new TMemoryStream) {}

TXWSDLStream::~TXWSDLStream() { delete stream_; }

// The inherited Clear is not called, since it would also reset ValueIsXML; its null flag is not
// needed here.
void TXWSDLStream::Clear() {
  stream_->Clear();
  fileName_.clear();
}

void TXWSDLStream::LoadBinaryFromFile(const std::string& fileName) {
  TFileStream f(fileName, TFileMode::fmOpenReadDenyWrite);
  LoadBinaryFromStream(f, 0);
  // Set last, because LoadBinaryFromStream empties the name.
  fileName_ = fileName;
}

void TXWSDLStream::LoadBinaryFromStream(TStream& source, int64_t size) {
  RefuseIfAbsent();
  int64_t pos = source.Position();
  stream_->Clear();
  try {
    stream_->CopyFrom(source, size);
  } catch (...) {
    // The old content is already gone at this point; only the source's position is restored.
    source.SetPosition(pos);
    throw;
  }
  source.SetPosition(pos);
  fileName_.clear();
}

void TXWSDLStream::SaveBinaryToStream(TStream& target, int64_t size) const {
  int64_t pos = stream_->Position();
  try {
    // With the position at 10 and size 5, bytes 10 to 14 are written and the position returns to
    // 10.
    target.CopyFrom(*stream_, size);
  } catch (...) {
    stream_->SetPosition(pos);
    throw;
  }
  stream_->SetPosition(pos);
}

void TXWSDLStream::SaveBinaryToFile(const std::string& fileName) const {
  TFileStream f(fileName, TFileMode::fmCreate);
  SaveBinaryToStream(f, 0);
}

void TXWSDLStream::LoadFromString(std::string_view content) {
  RefuseIfAbsent();
  stream_->Clear();
  XWSDLStringToStream(*stream_, content);
}

std::string TXWSDLBase64Binary::GetW3CValue() const {
  // Empty content counts as null, so it raises here instead of giving an empty text.
  RaiseIsNull();
  auto& s = const_cast<TMemoryStream&>(Value());
  s.SetPosition(0);
  std::string text = Encode() ? ORVO_EncodeStreamToBase64UnicodeString(s) : s.ToString();
  s.SetPosition(0);
  return text;
}

void TXWSDLBase64Binary::SetW3CValue(std::string_view text) {
  RefuseIfAbsent();
  ORVO_DecodeBase64UnicodeStringToStream(text, Value());
  Value().SetPosition(0);
}

void TXWSDLBase64Binary::SetEncode(bool v) noexcept {
  if (v)
    UserFlags() |= kFlagEncode;
  else
    UserFlags() &= static_cast<uint16_t>(~kFlagEncode);
}

std::string ORVO_EncodeStreamToBase64UnicodeString(TMemoryStream& stream) {
  stream.SetPosition(0);
  if (stream.Size() == 0) return {};
  // For 49 bytes the conversion gives 64 + 2 + 4 + 2 = 72 characters, of which 70 are kept.
  std::string text = Base64EncodeLines(stream.Memory(), static_cast<size_t>(stream.Size()));
  // The conversion ends every line with CR LF; the last one is dropped.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

void ORVO_DecodeBase64UnicodeStringToStream(std::string_view text, TMemoryStream& stream) {
  // Cleared before decoding, so that a throw from Base64Decode leaves the stream empty and a value
  // held in it null.
  stream.Clear();
  std::vector<uint8_t> bytes = Base64Decode(text);
  // The copy below writes straight into the stream's memory, so the size must be set first.
  stream.SetSize(static_cast<int64_t>(bytes.size()));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), stream.Memory());
  stream.SetPosition(0);
}

void XWSDLStringToStream(TStream& stream, std::string_view text) { stream.WriteText(text); }

}  // namespace orvo
