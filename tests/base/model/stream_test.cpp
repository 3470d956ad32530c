/*
 * Checks how TFix_base64Binary takes in and gives out content: as raw bytes through strings,
 * streams and files, or as text through the W3C value. Value() exposes the content as a stream
 * with its own position, which saving must leave alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/base/model/model_env.h"

namespace orvo {
namespace {

using namespace fixture;

// Steps of 7 modulo 256 repeat only after 256 bytes, so lost or shifted bytes show; the first byte
// is zero, which catches code that stops at a terminator.
std::string Bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i * 7);
  return s;
}

TEST(BinaryValues, TextFormsBothWays) {
  auto b = TFix_base64Binary::Make();
  EXPECT_TRUE(b->IsNull());
  EXPECT_EQ(b->Encoding(), "base64");
  b->LoadFromString("abc");
  EXPECT_EQ(b->Value().ToString(), "abc");
  EXPECT_EQ(b->GetW3CValue(), "YWJj");
  b->SetEncode(false);
  EXPECT_EQ(b->GetW3CValue(), "abc");
  b->SetEncode(true);
  b->LoadFromString(Bytes(48));
  std::string t48 = b->GetW3CValue();
  // 48 bytes are 16 groups of 3, giving 64 characters: exactly one full line, with no break after
  // it.
  EXPECT_EQ(t48.size(), 64u);
  EXPECT_EQ(t48.find('\r'), std::string::npos);
  b->LoadFromString(Bytes(49));
  std::string t49 = b->GetW3CValue();
  // The 49th byte adds a line break of 2 characters and a padded group of 4, 70 in all.
  ASSERT_EQ(t49.size(), 64u + 2 + 4);
  EXPECT_EQ(t49.substr(64, 2), "\r\n");
  EXPECT_EQ(t49.substr(t49.size() - 2), "==");
  b->SetW3CValue(t49);
  EXPECT_EQ(b->Value().ToString(), Bytes(49));
  std::string noBreaks = t49;
  noBreaks.erase(64, 2);
  b->SetW3CValue(noBreaks);
  EXPECT_EQ(b->Value().ToString(), Bytes(49));
  EXPECT_THROW(b->SetW3CValue("not base64!"), EConvertError);
}

TEST(BinaryValues, StreamCopiesKeepPositions) {
  auto b = TFix_base64Binary::Make();
  TMemoryStream src;
  src.Assign("0123456789");
  src.SetPosition(4);
  // A count of 0 copies the whole source from its start, whatever its position; a positive count
  // copies from the current position. Both put the position back.
  b->LoadBinaryFromStream(src, 0);
  EXPECT_EQ(b->Value().ToString(), "0123456789");
  EXPECT_EQ(src.Position(), 4);
  b->LoadBinaryFromStream(src, 3);
  EXPECT_EQ(b->Value().ToString(), "456");
  EXPECT_EQ(src.Position(), 4);
  EXPECT_THROW(b->LoadBinaryFromStream(src, 100), EReadError);
  b->LoadFromString("xyz");
  TMemoryStream dst;
  dst.Assign("AB");
  dst.SetPosition(2);
  b->Value().SetPosition(1);
  // All of the content is written although its position is 1, and it lands at the target's
  // position, after "AB".
  b->SaveBinaryToStream(dst, 0);
  EXPECT_EQ(dst.ToString(), "ABxyz");
  EXPECT_EQ(b->Value().Position(), 1);
}

TEST(BinaryValues, FilesAndClear) {
  auto dir = std::filesystem::temp_directory_path() / ("orvo_bin_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "pic.bin").string();
  auto b = TFix_base64Binary::Make();
  b->LoadFromString(Bytes(300));
  b->SetMimeType("image/jpeg");
  b->SaveBinaryToFile(path);
  auto c = TFix_base64Binary::Make();
  c->LoadBinaryFromFile(path);
  EXPECT_EQ(c->Value().ToString(), Bytes(300));
  EXPECT_EQ(c->FileName(), path);
  EXPECT_THROW(c->LoadBinaryFromFile((dir / "missing").string()), EFOpenError);
  EXPECT_EQ(c->Value().ToString(), Bytes(300));  // unchanged when the file cannot be opened
  b->Clear();
  EXPECT_TRUE(b->IsNull());
  // Clear keeps the MIME type but, as checked below, drops the file name.
  EXPECT_EQ(b->MimeType(), "image/jpeg");
  EXPECT_EQ(c->FileName(), path);
  c->Clear();
  EXPECT_EQ(c->FileName(), "");
  std::filesystem::remove_all(dir);
}

TEST(BinaryValues, TheContentStreamIsAPropertyWalkersPassOver) {
  auto item = TFix_ItemType::Make();
  item->Picture()->LoadFromString("x");
  EXPECT_FALSE(item->IsNull());
  item->Clear();
  EXPECT_TRUE(item->Picture()->IsNull());
  RTTIEntry e(item->Picture(), item->Picture()->getRTTIID());
  ASSERT_EQ(e->PropCnt, 1);
  EXPECT_STREQ(e->PropList[0]->name, "Value");
  // The accessor returns the content stream itself, not a copy.
  EXPECT_EQ(TORVORTTICache::AsObject(e.get(), 0, item->Picture()), &item->Picture()->Value());
}

}  // namespace
}  // namespace orvo
