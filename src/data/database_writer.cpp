// Writing databases back as XML in the engine's layout, and saving them,
// plain or protected, without ever leaving a half-written file.
//
// Attribute values are escaped so that the reader gives them back exactly:
//   \  -> \\        "  -> &quot;      &  -> &amp;
//   line feed -> \n   carriage return -> \r   tab -> \t
//   "![CDATA[" -> "!\|[CDATA[" (the reader drops a backslash pair it does not
//   know, and would otherwise take the pattern for a CDATA section anywhere)
// A node's last parameter named DATA or CDATA becomes the node's text when
// the reader gives that text back unchanged; otherwise it is written as an
// attribute like any other parameter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/name_hash.h"
#include "data/data_manager.h"
#include "data/file_access.h"
#include "data/protected_file.h"
#include "data/report.h"
#include "data/xml_reader.h"

namespace DataManager {
namespace {

constexpr size_t kInitialBuffer = 16384;
constexpr size_t kMostAhead = size_t(32) << 20;
constexpr uint32_t kDataHash = ZTBase::NameHash("DATA"), kCdataHash = ZTBase::NameHash("CDATA");

// Most appends are a few bytes: two overlapping fixed-size copies cost less
// than a call to memcpy.
__attribute__((always_inline)) inline void CopyShort(char *to, const char *from, size_t n) {
  if (n >= 8 && n <= 16) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 16) {
    memcpy(to, from, n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A growable text buffer. Appends write through a cursor into the string's
// own storage; the string is cut to what was written at the end. It starts
// at 16 KB and, when an append does not fit, grows to twice the size needed,
// or to what the rest of the current run of items will take at the rate of
// those written so far (Expect/Done), plus an eighth. A large database is so
// usually placed once, instead of being copied and cleared at every doubling.
class TextBuffer {
 public:
  TextBuffer() {
    text_.resize(kInitialBuffer);
    cursor_ = text_.data();
    limit_ = cursor_ + text_.size();
  }
  size_t size() const { return size_t(cursor_ - text_.data()); }
  // `total` items follow, written one after the other.
  void Expect(size_t total) {
    run_start_ = size();
    run_total_ = total;
    run_done_ = 0;
  }
  void Done(size_t done) { run_done_ = done; }

  // `n` bytes at the end, for the caller to fill.
  __attribute__((always_inline)) char *Claim(size_t n) {
    if (size_t(limit_ - cursor_) < n) Grow(n);
    char *at = cursor_;
    cursor_ += n;
    return at;
  }
  __attribute__((always_inline)) void Append(const char *bytes, size_t n) {
    if (size_t(limit_ - cursor_) < n) Grow(n);
    CopyShort(cursor_, bytes, n);
    cursor_ += n;
  }
  template <size_t N>
  void Append(const char (&literal)[N]) {
    Append(literal, N - 1);
  }
  void AppendText(const char *text) { Append(text, strlen(text)); }
  void Append(char c) {
    if (cursor_ == limit_) Grow(1);
    *cursor_++ = c;
  }
  std::string Take() {
    text_.resize(size());
    if (text_.capacity() > 2 * text_.size() + kInitialBuffer) text_.shrink_to_fit();
    cursor_ = limit_ = nullptr;
    return std::move(text_);
  }

 private:
  __attribute__((noinline)) void Grow(size_t n) {
    const size_t used = size();
    size_t size = 2 * (used + n);
    if (run_done_ > 0 && run_done_ < run_total_) {
      // At most 32 MB beyond the doubling: a run whose first items are its
      // largest would otherwise ask for far more than it takes.
      const double rest = double(used - run_start_) / double(run_done_) * double(run_total_ - run_done_);
      const double expected = std::min(double(used + n) + rest * 1.125, double(size) + double(kMostAhead));
      if (expected > double(size)) size = size_t(expected);
    }
    text_.resize(size);
    cursor_ = text_.data() + used;
    limit_ = text_.data() + text_.size();
  }

  std::string text_;
  char *cursor_ = nullptr, *limit_ = nullptr;
  size_t run_start_ = 0, run_total_ = 0, run_done_ = 0;
};

bool WriterKeyValid(const char *name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0])) return false;
  for (const char *p = name + 1; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_' && *p != '-' && *p != '.') return false;
  return true;
}

// What the reader accepts as an attribute name.
bool ReaderKeyValid(const char *name) {
  if (!*name) return false;
  for (const char *p = name; *p; ++p) {
    const char c = *p;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && p != name) && c != '-' && c != '.' && c != ':' && c != '_') return false;
  }
  return true;
}

// Bytes an attribute value cannot hold as they are.
struct EscapedBytes {
  bool special[256] = {};
  constexpr EscapedBytes() {
    for (unsigned char c : {'\\', '"', '&', '\n', '\r', '\t', '!', '\0'}) special[c] = true;
  }
};
constexpr EscapedBytes kEscaped;

// Whether any of the eight bytes in `x` lies strictly between `low` and
// `high` (both at most 128): the classic word-at-a-time range test.
constexpr uint64_t kOnes = ~uint64_t(0) / 255;
constexpr bool HasBetween(uint64_t x, uint64_t low, uint64_t high) {
  return ((kOnes * (127 + high) - (x & kOnes * 127)) & ~x & ((x & kOnes * 127) + kOnes * (127 - low)) & kOnes * 128) !=
         0;
}
constexpr bool HasByte(uint64_t x, uint8_t c) {
  const uint64_t v = x ^ (kOnes * c);
  return ((v - kOnes) & ~v & kOnes * 128) != 0;
}
// False only when none of the bytes needs an escape. Tab, line feed and
// carriage return lie in 9..13; '!', '"' and '&' in 0x21..0x26; the few
// other bytes of those ranges only send a value to the exact scan.
constexpr bool MayNeedEscape(uint64_t x) {
  return HasBetween(x, 8, 14) || HasBetween(x, 0x20, 0x27) || HasByte(x, '\\');
}
uint64_t Load64(const char *p) {
  uint64_t x;
  memcpy(&x, p, 8);
  return x;
}
uint64_t Load32(const char *p) {
  uint32_t x;
  memcpy(&x, p, 4);
  return x;
}
// Eight bytes at a time over the value's own bytes only: the last word
// overlaps the one before, and short values are read as overlapping halves.
bool MayNeedEscape(const char *value, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (MayNeedEscape(Load64(value + i))) return true;
    return MayNeedEscape(Load64(value + n - 8));
  }
  if (n >= 4) return MayNeedEscape(Load32(value) | Load32(value + n - 4) << 32);
  for (size_t i = 0; i < n; ++i)
    if (kEscaped.special[uint8_t(value[i])]) return true;
  return false;
}

// Appends the escaped value of `length` bytes; returns its written length.
// Most values need no escape and are appended whole.
size_t AppendEscaped(TextBuffer &out, const char *value, size_t length) {
  if (!MayNeedEscape(value, length)) {
    out.Append(value, length);
    return length;
  }
  size_t written = 0;
  const char *run = value;
  const char *p = value;
  for (;; ++p) {
    while (!kEscaped.special[uint8_t(*p)]) ++p;  // NUL is special too
    if (!*p) break;
    const char *replacement = nullptr;
    switch (*p) {
      case '\\': replacement = "\\\\"; break;
      case '"': replacement = "&quot;"; break;
      case '&': replacement = "&amp;"; break;
      case '\n': replacement = "\\n"; break;
      case '\r': replacement = "\\r"; break;
      case '\t': replacement = "\\t"; break;
      default:  // '!'
        if (strncmp(p, "![CDATA[", 8) == 0) replacement = "!\\|";
        break;
    }
    if (!replacement) continue;
    out.Append(run, size_t(p - run));
    written += size_t(p - run);
    const size_t n = strlen(replacement);
    out.Append(replacement, n);
    written += n;
    run = p + 1;
  }
  out.Append(run, size_t(p - run));
  return written + size_t(p - run);
}

// Text the reader hands back unchanged as a node's text item.
bool DataTextReadsBack(const char *text) {
  bool content = false;
  for (const char *p = text; *p; ++p) {
    if (*p == '"' || *p == '<' || *p == '>') return false;
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') content = true;
  }
  const size_t n = strlen(text);
  return content && n < ZTData::kXmlTokenSize && !strstr(text, "![CDATA[");
}

bool CdataTextReadsBack(const char *text) { return !strstr(text, "]]>") && !(text[0] == '<' && text[1] != '!'); }

// What follows an attribute: its text and length.
struct Separator {
  const char *text;
  size_t length;
};
constexpr Separator kNothing{"", 0}, kSpace{" ", 1}, kNextLine{"\n\t\t ", 4}, kLastLine{"\n\t\t", 3};

class Writer {
 public:
  explicit Writer(const DMDatabase *database) : database_(database) {}

  std::string Write(bool *reads_back) {
    out_.Append("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<root>\n");
    for (const DMArray *array : database_->arrays) WriteArray(array);
    out_.Append("</root>\n");
    if (reads_back) *reads_back = reads_back_;
    return out_.Take();
  }

 private:
  void WriteArray(const DMArray *array) {
    out_.Append("\n\t<array");
    size_t token = 6;  // what the reader's tag token holds: "<array" ... ">"
    if (array->id) {
      out_.Append(" id=\"");
      token += 6 + AppendEscaped(out_, array->id, strlen(array->id));
      out_.Append('"');
    }
    for (const DMParameter &p : array->parameters)
      token += WriteAttribute(p, kPositions, array->id, array->id, true, kNothing);
    out_.Append(">\n");
    CheckTag(token + 1, int(array->parameters.size()) + (array->id ? 1 : 0));
    out_.Expect(array->nodes.size());
    for (size_t i = 0; i < array->nodes.size(); ++i) {
      WriteNode(array, array->nodes[i]);
      out_.Done(i + 1);
    }
    out_.Append("\t</array>\n");
  }

  void WriteNode(const DMArray *array, const DMNode *node) {
    const auto &ps = node->parameters;
    // The text item, if the last parameter can be one.
    const DMParameter *text = nullptr;
    if (!ps.empty()) {
      const DMParameter &last = ps.back();
      const char *value = last.value ? last.value : "";
      if ((last.name_hash == kDataHash && strcmp(last.name, "DATA") == 0 && DataTextReadsBack(value)) ||
          (last.name_hash == kCdataHash && strcmp(last.name, "CDATA") == 0 && CdataTextReadsBack(value)))
        text = &last;
    }
    const size_t attributes = ps.size() - (text ? 1 : 0);
    const bool one_per_line = ps.size() > size_t(database_->write_threshold);
    out_.Append("\t\t<node ");
    size_t token = 5;  // "<node"
    for (size_t i = 0; i < attributes; ++i) {
      const Separator &separator = !one_per_line ? kSpace : i + 1 < attributes ? kNextLine : kLastLine;
      token += WriteAttribute(ps[i], i, node->id, array->id, false, separator);
    }
    if (!text) {
      out_.Append("/>\n");
    } else {
      out_.Append('>');
      if (strcmp(text->name, "CDATA") == 0) {
        out_.Append("<![CDATA[");
        out_.AppendText(text->value ? text->value : "");
        out_.Append("]]>");
      } else {
        out_.AppendText(text->value ? text->value : "");
      }
      out_.Append("</node>\n");
    }
    CheckTag(token + 2, int(attributes));
  }

  // name="value" between prefix and separator; returns the bytes it adds to
  // the reader's token (a space, the name, =", the value and "). A value that
  // was never set is written, and read back, as an empty one.
  size_t WriteAttribute(const DMParameter &p, size_t position, const char *node_id, const char *array_id,
                        bool space_before, const Separator &separator) {
    // A database shares one copy of each name: a name seen valid before
    // needs no second look, and its length is known. Nodes of an array
    // mostly repeat the names of the one before at the same positions.
    SeenName &seen = position < kPositions ? by_position_[position]
                                           : valid_names_[reinterpret_cast<uintptr_t>(p.name) % kValidNames];
    size_t name_length;
    if (seen.name == p.name) {
      name_length = seen.length;
    } else {
      name_length = strlen(p.name);
      if (WriterKeyValid(p.name))
        seen = SeenName{p.name, name_length};
      else
        ReportKey(p, node_id, array_id);
    }
    const char *value = p.value ? p.value : "";
    size_t value_length = strlen(value);
    if (!MayNeedEscape(value, value_length)) {
      // The whole attribute in one piece, with one check for room.
      char *at = out_.Claim(size_t(space_before) + name_length + 2 + value_length + 1 + separator.length);
      if (space_before) *at++ = ' ';
      CopyShort(at, p.name, name_length);
      at += name_length;
      *at++ = '=';
      *at++ = '"';
      CopyShort(at, value, value_length);
      at += value_length;
      *at++ = '"';
      CopyShort(at, separator.text, separator.length);
    } else {
      if (space_before) out_.Append(' ');
      out_.Append(p.name, name_length);
      out_.Append("=\"");
      value_length = AppendEscaped(out_, value, value_length);
      out_.Append('"');
      out_.Append(separator.text, separator.length);
    }
    return 1 + name_length + 2 + value_length + 1;
  }

  void ReportKey(const DMParameter &p, const char *node_id, const char *array_id) {
    if (!WriterKeyValid(p.name))
      ZTData::Report(
          "DMDatabase: invalid value key '%s' in node '%s' of array '%s'. Key names need to start with a-z or A-Z.",
          p.name, node_id ? node_id : "null", array_id ? array_id : "null");
    if (!ReaderKeyValid(p.name)) reads_back_ = false;
  }

  // The reader keeps 16383 bytes of a tag and 512 attributes.
  void CheckTag(size_t token, int attributes) {
    if (token >= ZTData::kXmlTokenSize || attributes > ZTData::kXmlMaxAttributes) reads_back_ = false;
  }

  struct SeenName {
    const char *name;
    size_t length;
  };
  // Prime, so names stored next to each other take different entries.
  static constexpr size_t kValidNames = 251;
  SeenName valid_names_[kValidNames] = {};
  static constexpr size_t kPositions = 16;
  SeenName by_position_[kPositions] = {};
  const DMDatabase *database_;
  TextBuffer out_;
  bool reads_back_ = true;
};

}  // namespace

std::string WriteDatabase(const DMDatabase *database, bool *reads_back) {
  if (!database) {
    if (reads_back) *reads_back = false;
    return std::string();
  }
  return Writer(database).Write(reads_back);
}

bool SaveDatabase(const DMDatabase *database, const char *path, bool protect) {
  if (!database || !path) return false;
  bool reads_back = true;
  std::string text = WriteDatabase(database, &reads_back);
  if (!reads_back) {
    // Saving it would lose data the next time it is read: keep the old file.
    ZTData::Report("DMDatabase: '%s' holds values that would not read back. Not saved.", path);
    return false;
  }
  if (protect) {
    std::string file;
    if (!ZTData::ProtectText(text.data(), text.size(), file)) {
      ZTData::Report("DMDatabase: '%s' is too large to protect. Not saved.", path);
      return false;
    }
    text.swap(file);
  }
  switch (ZTData::Files().WriteFileAtomically(path, text.data(), text.size())) {
    case ZTData::WriteStatus::Ok: return true;
    case ZTData::WriteStatus::OpenFailed: ZTData::Report("Unable to open file '%s' for writing.", path); return false;
    case ZTData::WriteStatus::WriteFailed:
      ZTData::Report("Unable to write file '%s'. The previous file is kept.", path);
      return false;
  }
  return false;
}

bool SaveLeaderboardsDatabase(const DMDatabase *database, bool protect) {
  return SaveDatabase(database, kLeaderboardsPath, protect);
}

}  // namespace DataManager
