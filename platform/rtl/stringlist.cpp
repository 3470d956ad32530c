/*
 * Keeps an ordered vector of string and pointer pairs, and splits or joins text on its way in and
 * out. Methods that take the position of an existing line go through Check, which throws before
 * the vector is touched. SetText and ExtractStrings both append through Add, but SetText clears
 * the list first and keeps empty lines, while ExtractStrings leaves earlier lines in place and
 * drops empty pieces.
 */
#include <orvo/platform/rtl/stringlist.h>

namespace orvo {

constinit const ClassInfo TStringList::kClassInfo{
    .name = "TStringList", .parent = &TObject::kClassInfo, .create = nullptr};

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
}

const std::string& TStringList::Strings(int index) const {
  Check(index);
  return items_[static_cast<size_t>(index)].first;
}

void TStringList::SetStrings(int index, std::string s) {
  Check(index);
  items_[static_cast<size_t>(index)].first = std::move(s);
}

TObject* TStringList::Objects(int index) const {
  Check(index);
  return items_[static_cast<size_t>(index)].second;
}

void TStringList::SetObject(int index, TObject* obj) {
  Check(index);
  items_[static_cast<size_t>(index)].second = obj;
}

int TStringList::Add(std::string s, TObject* obj) {
  items_.emplace_back(std::move(s), obj);
  return Count() - 1;
}

void TStringList::Insert(int index, std::string s, TObject* obj) {
  // An index equal to Count() is accepted here, unlike in Check, and appends.
  if (index < 0 || index > Count()) throw EListError::IndexOutOfBounds(index);
  items_.emplace(items_.begin() + index, std::move(s), obj);
}

void TStringList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].first == s) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string t;
  for (const auto& [s, o] : items_) {
    t += s;
    t += "\r\n";
  }
  return t;
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) {
      Add(std::string(text.substr(i)));
      break;
    }
    Add(std::string(text.substr(i, j - i)));
    i = j + 1;
    // CR LF counts as one break, so "a\r\nb" gives two lines, while "a\n\nb" keeps its empty
    // middle line. A break at the very end adds no further line.
    if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
}

int ExtractStrings(std::string_view separators, std::string_view blanks, std::string_view content,
                   TStringList& strings) {
  int added = 0;
  size_t i = 0;
  // With separator "," and blank " ", "a, b ,,c" gives "a", "b " and "c": blanks go only from the
  // front of a piece.
  while (i <= content.size()) {
    while (i < content.size() && blanks.find(content[i]) != std::string_view::npos) ++i;
    size_t end = i;
    while (end < content.size() && content[end] != '\r' && content[end] != '\n' &&
           separators.find(content[end]) == std::string_view::npos)
      ++end;
    if (end > i) {
      strings.Add(std::string(content.substr(i, end - i)));
      ++added;
    }
    i = end + 1;
  }
  return added;
}

}  // namespace orvo
