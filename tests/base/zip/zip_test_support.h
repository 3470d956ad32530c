// Helpers of the ZIP tests: little-endian fields, raw deflate, and archives built byte by byte
// so that every field can be set to a damaged value.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/base/zip/orvo_zip.h>

namespace orvo::ziptest {

inline uint16_t U16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8);
}
inline uint32_t U32(std::string_view s, size_t at) {
  return static_cast<uint32_t>(U16(s, at)) | static_cast<uint32_t>(U16(s, at + 2)) << 16;
}
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

inline uint32_t Crc(std::string_view s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Raw deflate of `s` with the given level and memory level.
inline std::string RawDeflate(std::string_view s, int level = 1, int memLevel = 9) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(s.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// One entry of a hand-built archive. Unset overrides take the true values.
struct RawEntry {
  explicit RawEntry(std::string n, std::string c = "abc", uint16_t m = 8)
      : name(std::move(n)), content(std::move(c)), method(m) {}
  RawEntry WithExtra(std::string e) const { RawEntry r = *this; r.extra = std::move(e); return r; }
  RawEntry WithData(std::string d) const { RawEntry r = *this; r.data = std::move(d); return r; }
  RawEntry WithCrc(uint32_t c) const { RawEntry r = *this; r.crc = c; return r; }
  RawEntry Described(bool signature) const {
    RawEntry r = *this;
    r.descriptor = true;
    r.descriptorSignature = signature;
    return r;
  }
  // The central record states these values, the data descriptor the true ones.
  RawEntry CentralStating(uint32_t c, uint32_t compressed, uint32_t uncompressed) const {
    RawEntry r = *this;
    r.descriptorValues = {{r.CrcValue(), r.CompressedValue(), r.UncompressedValue()}};
    r.crc = c;
    r.compressedSize = compressed;
    r.uncompressedSize = uncompressed;
    return r;
  }
  // The data descriptor states these values, the central record the true ones.
  RawEntry DescriptorStating(uint32_t c, uint32_t compressed, uint32_t uncompressed) const {
    RawEntry r = *this;
    r.descriptorValues = {{c, compressed, uncompressed}};
    return r;
  }

  std::string name;
  std::string content;
  uint16_t method;
  uint16_t flags = 0;
  std::string extra;
  std::optional<std::string> data;  // stored bytes; default: deflate or copy of the content
  std::optional<uint32_t> crc, compressedSize, uncompressedSize;
  // Sizes and CRC after the data (flag bit 3): zero in the local header, then a descriptor.
  bool descriptor = false;
  bool descriptorSignature = true;
  bool descriptorWritten = true;  // false: flag bit 3 but nothing after the data
  struct Values {
    uint32_t crc, compressed, uncompressed;
  };
  std::optional<Values> descriptorValues;  // default: those of the central record

  std::string Data() const { return data ? *data : method == 8 ? RawDeflate(content) : content; }
  uint32_t CrcValue() const { return crc ? *crc : Crc(content); }
  uint32_t CompressedValue() const { return compressedSize ? *compressedSize : static_cast<uint32_t>(Data().size()); }
  uint32_t UncompressedValue() const {
    return uncompressedSize ? *uncompressedSize : static_cast<uint32_t>(content.size());
  }
};

struct RawArchive {
  std::string prefix;  // bytes before the first local header
  std::vector<RawEntry> entries;
  bool central = true;  // write the central directory and end record
  // Added to every central record's local header offset (offsets are stream positions), not
  // to the end record's offset of the directory.
  int64_t offsetShift = 0;
  std::optional<uint32_t> centralSizeOverride;
  // A ZIP64 end record and its locator between the directory and the end record, stating the
  // directory as it is.
  bool zip64Records = false;
  // The end record's entry counts and directory offset, instead of the true ones.
  std::optional<uint16_t> endCountOverride;
  std::optional<uint32_t> endOffsetOverride;

  std::string Build() const {
    std::string out = prefix;
    std::vector<uint32_t> offsets;
    for (const RawEntry& e : entries) {
      offsets.push_back(static_cast<uint32_t>(out.size() + offsetShift));
      uint16_t flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 8 : 0));
      Put32(out, 0x04034B50);
      Put16(out, 20);
      Put16(out, flags);
      Put16(out, e.method);
      Put32(out, 0x5A8B6C21);
      Put32(out, e.descriptor ? 0 : e.CrcValue());
      Put32(out, e.descriptor ? 0 : e.CompressedValue());
      Put32(out, e.descriptor ? 0 : e.UncompressedValue());
      Put16(out, static_cast<uint16_t>(e.name.size()));
      Put16(out, static_cast<uint16_t>(e.extra.size()));
      out += e.name;
      out += e.extra;
      out += e.Data();
      if (e.descriptor && e.descriptorWritten) {
        const RawEntry::Values v =
            e.descriptorValues.value_or(RawEntry::Values{e.CrcValue(), e.CompressedValue(), e.UncompressedValue()});
        if (e.descriptorSignature) Put32(out, 0x08074B50);
        Put32(out, v.crc);
        Put32(out, v.compressed);
        Put32(out, v.uncompressed);
      }
    }
    if (!central) return out;
    size_t dirStart = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
      const RawEntry& e = entries[i];
      Put32(out, 0x02014B50);
      Put16(out, 0x031E);
      Put16(out, 20);
      Put16(out, static_cast<uint16_t>(e.flags | (e.descriptor ? 8 : 0)));
      Put16(out, e.method);
      Put32(out, 0x5A8B6C21);
      Put32(out, e.CrcValue());
      Put32(out, e.CompressedValue());
      Put32(out, e.UncompressedValue());
      Put16(out, static_cast<uint16_t>(e.name.size()));
      Put16(out, static_cast<uint16_t>(e.extra.size()));
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0);
      Put32(out, 0x81A40000);
      Put32(out, offsets[i]);
      out += e.name;
      out += e.extra;
    }
    size_t dirSize = out.size() - dirStart;
    if (zip64Records) {
      const size_t zip64End = out.size();
      auto put64 = [&](uint64_t v) {
        Put32(out, static_cast<uint32_t>(v));
        Put32(out, static_cast<uint32_t>(v >> 32));
      };
      Put32(out, 0x06064B50);
      put64(44);  // the record's size after this field
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, 0);
      Put32(out, 0);
      put64(entries.size());
      put64(entries.size());
      put64(dirSize);
      put64(dirStart);
      Put32(out, 0x07064B50);
      Put32(out, 0);
      put64(zip64End);
      Put32(out, 1);
    }
    const auto count = endCountOverride.value_or(static_cast<uint16_t>(entries.size()));
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, centralSizeOverride ? *centralSizeOverride : static_cast<uint32_t>(dirSize));
    Put32(out, endOffsetOverride.value_or(static_cast<uint32_t>(dirStart)));
    Put16(out, 0);
    return out;
  }
};

// Equality of byte strings that reports sizes and the first difference instead of the bytes.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                       << "; first difference at " << at;
}

inline std::string Inflated(const TORVOZipFile& f) {
  TMemoryStream out;
  f.GetUncompressedStream(out);
  return out.ToString();
}

inline void Load(TORVOZipArchive& zip, std::string_view bytes) {
  TMemoryStream in;
  in.Assign(bytes);
  zip.LoadFromStream(in);
}

inline std::string Saved(TORVOZipArchive& zip) {
  TMemoryStream out;
  zip.SaveToStream(out);
  return out.ToString();
}

inline void Add(TORVOZipArchive& zip, std::string_view name, std::string_view content, uint32_t attributes = 0) {
  TMemoryStream in;
  in.Assign(content);
  zip.AddFile(name, in, attributes);
}

}  // namespace orvo::ziptest
