// Progress on stderr, for the commands that take a while (a bulk job, the pages of a call): on a
// terminal one line rewritten in place, cut to the terminal's width so that it never wraps (a
// wrapped line leaves its first rows behind); elsewhere plain lines, or nothing.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace orvo::cli {

// `line` cut to fit a terminal row of `columns` (the cursor's column left free, so that the row
// never wraps), in characters of UTF-8 text; a cut line ends with "...".
std::string FitColumns(std::string_view line, size_t columns);

// The progress line. Off a terminal each line is one of its own when `plain`, else nothing is
// written. Used from two threads (the work's and the one watching for Ctrl-C) at once.
class Progress {
 public:
  explicit Progress(bool plain);
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool Terminal() const noexcept { return tty_; }
  // What is being done now.
  void Say(const std::string& line);
  // The line as it stands ends (a line end after it), so that what follows starts on a row of
  // its own.
  void Done();
  // The line is erased, the cursor at the start of its row (before other output on the same
  // terminal, or at the end of what it followed).
  void Clear();
  // A diagnostic of its own on stderr, the progress line ended first; always written.
  void Note(const std::string& line);

 private:
  const bool tty_;
  const bool plain_;
  std::mutex lock_;
  bool open_ = false;
};

}  // namespace orvo::cli
