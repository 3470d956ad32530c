// An ordered list of text lines, each with an optional attached object (not owned).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/platform/rtl/object.h>

namespace orvo {

class TStringList : public TObject {
  ORVO_DECLARE_CLASS(TStringList)

 public:
  TStringList() = default;
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // Index errors raise EListError.
  const std::string& Strings(int index) const;
  void SetStrings(int index, std::string s);
  TObject* Objects(int index) const;
  void SetObject(int index, TObject* obj);
  int Add(std::string s, TObject* obj = nullptr);
  void Insert(int index, std::string s, TObject* obj = nullptr);
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }
  // First line equal to `s` (case-sensitive), or -1.
  int IndexOf(std::string_view s) const noexcept;
  // Every line followed by CR LF, the last one too.
  std::string Text() const;
  // Replaces the lines by those of `text`, split at CR LF, LF or CR.
  void SetText(std::string_view text);

  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

 private:
  void Check(int index) const;
  std::vector<std::pair<std::string, TObject*>> items_;
};

// Splits `content` at any character of `separators` and also at CR and LF, skips the
// characters of `blanks` at the start of each piece, and appends every piece that is not
// empty to `strings`. Quote characters are ordinary characters. Returns the number of pieces
// added.
int ExtractStrings(std::string_view separators, std::string_view blanks, std::string_view content,
                   TStringList& strings);

}  // namespace orvo
