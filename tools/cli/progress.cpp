/*
 * Keeps one status line on stderr and fits other output around it. open_ records whether an
 * unfinished terminal row is showing: Say sets it, while Done, Clear and Note end or erase that
 * row and reset it. Each of them holds lock_, so lines from two threads do not mix.
 */
#include "tools/cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvo::cli {

namespace {

// The width of the terminal on stderr: asked each time, as it may be resized.
size_t TerminalColumns() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (const char* c = std::getenv("COLUMNS"); c && std::atoi(c) > 0) return static_cast<size_t>(std::atoi(c));
  return 80;
}

}  // namespace

std::string FitColumns(std::string_view line, size_t columns) {
  const size_t room = columns > 1 ? columns - 1 : 0;
  std::vector<size_t> starts;  // where each character begins
  // Bytes of the form 10xxxxxx continue a character and are not counted.
  for (size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= room) return std::string(line);
  if (room < 3) return std::string(room, '.');
  // starts[room - 3] is where the first dropped character begins, so no UTF-8 sequence is split:
  // at 80 columns room is 79, and 100 characters become 76 plus the dots.
  return std::string(line.substr(0, starts[room - 3])) + "...";
}

Progress::Progress(bool plain) : tty_(::isatty(STDERR_FILENO)), plain_(plain) {}

void Progress::Say(const std::string& line) {
  std::lock_guard guard(lock_);
  if (tty_) {
    std::fprintf(stderr, "\r\033[K%s", FitColumns(line, TerminalColumns()).c_str());
    open_ = true;
  } else if (plain_) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

void Progress::Done() {
  std::lock_guard guard(lock_);
  if (open_) std::fprintf(stderr, "\n");
  open_ = false;
}

void Progress::Clear() {
  std::lock_guard guard(lock_);
  if (open_) std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  open_ = false;
}

void Progress::Note(const std::string& line) {
  std::lock_guard guard(lock_);
  if (open_) std::fprintf(stderr, "\n");
  open_ = false;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace orvo::cli
