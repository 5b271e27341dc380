#pragma once
// Reader and writer of INI text (Game.ini) by these rules: section and key names compare
// case-insensitively, lines end in CRLF or LF, a UTF-8 byte-order mark is tolerated, and the first
// section and the first key of a name win. A write changes only its own line (or adds the key or
// the section) and keeps every other line, comment and unknown key byte for byte. Text only:
// reading and replacing the file are the platform's (Platform::ReadFile, ReplaceFile).

#include <cstdint>
#include <string>
#include <vector>

namespace Framework {

class IniFile {
  public:
    /// Parses text as the content of a file, replacing the document.
    void Parse(const std::string& text);

    /// The value of section/key: the default when the key is missing, otherwise the signed
    /// decimal integer at the start of the value (0 without digits), saturated to int32.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def) const;
    /// The value of section/key as written (trimmed as GetInt reads it); empty when missing.
    std::string GetText(const std::string& section, const std::string& key) const;
    /// Whether section/key is written at all (an empty value included).
    bool Has(const std::string& section, const std::string& key) const;
    /// Sets section/key to value, adding the section or the key as needed.
    void Set(const std::string& section, const std::string& key, const std::string& value);

    /// The document as file content, with the line ends and byte-order mark it was read with.
    std::string Text() const;

  private:
    /// Index of the first line of section's body and one past its last line; -1 when absent.
    bool FindSection(const std::string& section, size_t& begin, size_t& end) const;
    /// Index of key's line within [begin, end), or -1.
    long FindKey(const std::string& key, size_t begin, size_t end) const;

    std::vector<std::string> lines_;  // without their line ends
    std::string newline_ = "\n";
    bool bom_ = false;
    bool finalNewline_ = true;
};

}  // namespace Framework
