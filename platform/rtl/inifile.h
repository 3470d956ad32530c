// INI files: sections "[name]" of "key=value" lines. Sections and keys are found without
// regard to letter case; values are read trimmed, with one pair of surrounding quotes removed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/rtl/object.h>

namespace orvo {

class TCustomIniFile : public TObject {
  ORVO_DECLARE_CLASS(TCustomIniFile)

 public:
  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view def) = 0;
  // Raises EArgumentError for a section, key or value holding CR, LF or NUL (or "]" / "=", or
  // blanks at the ends of a name, where the line form cannot hold them), before anything is
  // written. A value that reading would change (blanks at its ends, a pair of surrounding
  // quotes) is written inside double quotes, so that it reads back as it was.
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual std::vector<std::string> ReadSection(std::string_view section) = 0;  // key names
  virtual std::vector<std::string> ReadSections() = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view key) = 0;
  // Writes pending changes to the backing store (no-op where writes go through at once).
  virtual void UpdateFile() = 0;

  bool SectionExists(std::string_view section);
  bool ValueExists(std::string_view section, std::string_view key);
  // A value that is not a decimal integer reads as `def`.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

  // The checks WriteString applies, for callers that must validate several values first.
  static void CheckSection(std::string_view section);
  static void CheckKey(std::string_view key);
  static void CheckValue(std::string_view value);
};

// An INI document held in memory; `FileName` is read at construction (a missing file reads
// as empty) and written by UpdateFile. Text is kept byte for byte (UTF-8 in practice). A file
// that exists but could not be read reads as empty and is never overwritten (EFOpenError);
// ReadError tells that apart from a missing file.
class TMemIniFile : public TCustomIniFile {
  ORVO_DECLARE_CLASS(TMemIniFile)

 public:
  explicit TMemIniFile(std::string fileName = {});
  ~TMemIniFile() override;
  const std::string& FileName() const noexcept { return fileName_; }
  // Gives the document another file name without reading that file (Save As): the next
  // UpdateFile writes the content to it.
  void Rename(std::string fileName);
  // The errno of a failed read of an existing file at construction; 0 when the file was read
  // or does not exist (and after Rename or SetText, which replace what the read gave).
  int ReadError() const noexcept;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  std::vector<std::string> ReadSection(std::string_view section) override;
  std::vector<std::string> ReadSections() override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void UpdateFile() override;

  // The document as text, and replacing it from text.
  std::string GetText() const;
  void SetText(std::string_view text);
  bool Modified() const noexcept { return modified_; }

 protected:
  struct Doc;
  std::unique_ptr<Doc> doc_;
  std::string fileName_;
  bool modified_ = false;
};

// An INI file whose every read and write goes to the file at once (a write re-reads it first,
// so that other writers' changes to other keys are kept; writers in one process take turns).
// The file is created at the first write.
class TIniFile : public TMemIniFile {
  ORVO_DECLARE_CLASS(TIniFile)

 public:
  explicit TIniFile(std::string fileName);
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
  std::vector<std::string> ReadSection(std::string_view section) override;
  std::vector<std::string> ReadSections() override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view key) override;

 private:
  void Reload();
};

}  // namespace orvo
