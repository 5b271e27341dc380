/*
 * Keeps a Game.ini text as a vector of lines without their line ends. It also keeps the byte-order
 * mark, the line end and whether a final newline was present, all found by Parse, so that Text()
 * rebuilds every line nothing was set on byte for byte. Each lookup goes through FindSection, then
 * FindKey within that section's lines, then KeyOf to split the line again. Nothing is cached, so
 * each Get, Has or Set scans from the top. Set edits lines_ in place, and the caller writes Text()
 * back out.
 */
#include "IniFile.h"

#include <cctype>
#include <climits>

namespace Framework {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Only ASCII bytes are case-folded; a byte of 128 or more must match exactly, so UTF-8 names
// compare byte for byte. Example: "net" matches "Net", and names of different lengths never match.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 128 && y < 128 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// "[Name]" (anything after the bracket is ignored) gives Name; other lines give false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    // Without a closing bracket the rest of the line is the name: "[Net" gives "Net".
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    // Comments starting with ';' and section headers are not keys. A line without '=' is skipped,
    // so it neither ends a section nor hides a key.
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

void IniFile::Parse(const std::string& input) {
    lines_.clear();
    std::string text = input;
    // The mark is removed before splitting so that it does not become part of the first line, and
    // it is remembered so that Text() writes it back.
    bom_ = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (bom_) text.erase(0, 3);
    // One CRLF anywhere makes every line end CRLF on output.
    newline_ = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // "a\nb" gives lines a and b with no final newline, and "a\n" gives one line "a" with one.
    // Empty text counts as ending in a newline, so a document built from nothing by Set ends in
    // one.
    finalNewline_ = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

bool IniFile::FindSection(const std::string& section, size_t& begin, size_t& end) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Only the first section with the name is used; a later duplicate is never searched.
        if (!SectionName(lines_[i], name) || !SameName(name, section)) continue;
        begin = i + 1;
        end = begin;
        while (end < lines_.size() && !SectionName(lines_[end], name)) ++end;
        return true;
    }
    return false;
}

long IniFile::FindKey(const std::string& key, size_t begin, size_t end) const {
    std::string k, v;
    for (size_t i = begin; i < end; ++i)
        if (KeyOf(lines_[i], k, v) && SameName(k, key)) return long(i);
    return -1;
}

std::string IniFile::GetText(const std::string& section, const std::string& key) const {
    size_t begin, end;
    if (!FindSection(section, begin, end)) return "";
    long line = FindKey(key, begin, end);
    if (line < 0) return "";
    std::string k, value;
    KeyOf(lines_[size_t(line)], k, value);
    return value;
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
    size_t begin, end;
    return FindSection(section, begin, end) && FindKey(key, begin, end) >= 0;
}

int32_t IniFile::GetInt(const std::string& section, const std::string& key, int32_t def) const {
    size_t begin, end;
    if (!FindSection(section, begin, end)) return def;
    long line = FindKey(key, begin, end);
    if (line < 0) return def;
    std::string k, value;
    KeyOf(lines_[size_t(line)], k, value);
    size_t i = 0;
    bool negative = false;
    // Example: "-42x" reads 42 and stops at the x, giving -42. "x" gives 0, not def, because the
    // key exists.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        // Capping at 2^32 keeps n from overflowing on long digit runs while staying beyond both
        // int32 limits, so "-99999999999" still ends as INT32_MIN.
        if (n > (1LL << 32)) n = 1LL << 32;  // saturate well beyond int32 and keep going
    }
    if (negative) n = -n;
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int32_t(n);
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    size_t begin, end;
    if (!FindSection(section, begin, end)) {
        // A blank line separates the new section from the one before, unless the document already
        // ends in a blank line.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
        lines_.push_back("[" + section + "]");
        lines_.push_back(key + "=" + value);
        // The new key is now the last line, and it gets a line end like the rest of the file.
        finalNewline_ = true;
        return;
    }
    long line = FindKey(key, begin, end);
    if (line >= 0) {
        // Keep the key's own spelling, as the file's author wrote it.
        std::string k, v;
        KeyOf(lines_[size_t(line)], k, v);
        // Only this line changes, and any spacing it had around '=' is not kept.
        lines_[size_t(line)] = k + "=" + value;
        return;
    }
    size_t at = end;
    while (at > begin && Trim(lines_[at - 1]).empty()) --at;  // before trailing blank lines
    lines_.insert(lines_.begin() + long(at), key + "=" + value);
    // When the key lands at the very end of the document it becomes the last line, which then gets
    // a line end.
    if (at == lines_.size() - 1) finalNewline_ = true;
}

std::string IniFile::Text() const {
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        // Line ends go between lines. After the last line one goes only when the read text ended
        // in one or a Set appended a last line.
        if (i + 1 < lines_.size() || finalNewline_) out += newline_;
    }
    return out;
}

}  // namespace Framework
