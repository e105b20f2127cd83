/*
 * Reads a database XML document from memory, one item per call, writing into the document as it
 * goes. LoadFromFile or LoadFromMemory fills text_, and ReadHeader checks the leading '<' and the
 * "<?...?>" declaration, then leaves position_ just after it. Each ReadNextBlock has ScanToken cut
 * one token starting at position_ into the token buffer, or point a CDATA token straight into the
 * text, and ParseElement splits an element token into a tag and name/value pairs in block_.
 * Unchanged values and CDATA contents get a NUL written into the document where their closing
 * quote or "]]>" was. A parse error clears valid_ and moves position_ to the end, so every later
 * call returns null.
 */
#include "data/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/file_access.h"
#include "data/protected_file.h"
#include "data/report.h"

namespace ZTData {
namespace {

// One byte of the token buffer is kept for the NUL that finish writes, so a token holds at most
// 16383 bytes.
constexpr size_t kTokenLimit = kXmlTokenSize - 1;

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes allowed right after the quote that closes a value.
inline bool EndsValue(char c) { return c == '>' || c == '?' || c == '/' || IsBlank(c); }

// First occurrence of `pattern` in [from, end), or null.
const char *Find(const char *from, const char *end, const char *pattern, size_t length) {
  // A match must fit before `end`, so candidates run only up to `last`. Example: with 5 bytes and
  // a 3-byte pattern, only offsets 0, 1 and 2 are tried.
  if (end - from < ptrdiff_t(length)) return nullptr;
  const char *last = end - length;
  for (const char *p = from; p <= last; ++p) {
    // memchr jumps to the next possible first byte. After a failed memcmp, the loop's ++p moves
    // one past it.
    p = static_cast<const char *>(memchr(p, pattern[0], size_t(last - p) + 1));
    if (!p) return nullptr;
    if (memcmp(p, pattern, length) == 0) return p;
  }
  return nullptr;
}

// The value's backslash escapes, then the two entities, in place.
void DecodeValue(char *value) {
  // Two passes over the same buffer. Example: a\"b&amp;c becomes a"b&c. Because &quot; is replaced
  // before &amp;, the text &amp;quot; ends as &quot; and is not decoded a second time.
  char *out = value;
  for (const char *in = value; *in; ++in) {
    if (*in != '\\') {
      *out++ = *in;
      continue;
    }
    const char next = in[1];
    if (next == 'n')
      *out++ = '\n';
    else if (next == 'r')
      *out++ = '\r';
    else if (next == 't')
      *out++ = '\t';
    else if (next == '"')
      *out++ = '"';
    else if (next == '\\')
      *out++ = '\\';
    // An unknown pair such as \x drops both bytes. A backslash just before the NUL writes nothing
    // and does not skip the terminator.
    if (next) ++in;  // any other pair goes, and a last lone backslash too
  }
  *out = 0;
  // The output is never longer than the input, so out never passes in and the rewrite can stay in
  // place.
  auto replace_all = [value](const char *entity, size_t length, char with) {
    char *out = value;
    for (const char *in = value; *in;) {
      if (*in == '&' && strncmp(in, entity, length) == 0) {
        *out++ = with;
        in += length;
      } else {
        *out++ = *in++;
      }
    }
    *out = 0;
  };
  replace_all("&quot;", 6, '"');
  replace_all("&amp;", 5, '&');
}

// Bytes that need the scanner's rules in each state; all others are simply
// appended, which the fast paths do in runs.
struct ByteClasses {
  // A true entry stops a fast run. '!' is in both tables so the CDATA check at the top of the scan
  // loop sees every '!', and '-' is inside so a comment opener is noticed.
  bool outside[256] = {};
  bool inside[256] = {};
  constexpr ByteClasses() {
    for (unsigned char c : {'"', '<', '>', '!'}) outside[c] = true;
    for (unsigned char c : {'"', '<', '>', '!', '=', ' ', '\t', '\n', '\r', '-'}) inside[c] = true;
  }
};
constexpr ByteClasses kClasses;

// Letters and - . : _ may appear anywhere, and digits anywhere but first. "x1" passes, while "1x"
// and an empty name fail.
bool ValidAttributeName(const char *name, const char *end) {
  if (name == end) return false;
  for (const char *p = name; p < end; ++p) {
    const char c = *p;
    if (IsLetter(c) || c == '-' || c == '.' || c == ':' || c == '_') continue;
    if (IsDigit(c) && p != name) continue;
    return false;
  }
  return true;
}

}  // namespace

// block_ starts empty, so a ReadNextBlock before any load returns a consistent block (null, since
// valid_ is false).
XmlReader::XmlReader() : text_(new std::string), token_(new char[kXmlTokenSize]), runs_(new QuotedRun[kMaxQuotedRuns]) {
  token_[0] = 0;
  block_.tag = nullptr;
  block_.closing = block_.self_closing = false;
  block_.count = 0;
  block_.names[0] = nullptr;
  block_.values[0] = nullptr;
}

XmlReader::~XmlReader() = default;

// Swapping with a fresh string frees the old capacity, which clear() would keep.
void XmlReader::Forget() {
  file_name_.clear();
  encoding_.clear();
  has_encoding_ = false;
  if (!text_)
    text_.reset(new std::string);
  else
    std::string().swap(*text_);
  length_ = position_ = 0;
  valid_ = false;
}

// A protected file is unscrambled into `plain`, and only its plain bytes are checked for size and
// parsed.
bool XmlReader::LoadFromFile(const char *path) {
  Forget();
  if (!path || !*path) return false;
  file_name_ = path;
  valid_ = true;
  std::string bytes;
  if (!Files().ReadWholeFile(path, bytes)) {
    valid_ = false;
    return false;
  }
  if (IsProtectedFile(bytes.data(), bytes.size())) {
    std::string plain;
    if (!UnprotectFile(bytes.data(), bytes.size(), plain)) {
      valid_ = false;
      return false;
    }
    bytes.swap(plain);
  }
  // Reading positions are 32-bit.
  if (bytes.size() > size_t(std::numeric_limits<int32_t>::max())) {
    Report("XML document '%s' is too large to read (%llu bytes).", file_name_.c_str(),
           (unsigned long long)bytes.size());
    valid_ = false;
    return false;
  }
  text_->swap(bytes);
  length_ = uint32_t(text_->size());
  return ReadHeader();
}

// The bytes are copied. Null bytes count as an empty document, which then fails in ReadHeader on
// the missing '<'.
bool XmlReader::LoadFromMemory(const void *bytes, size_t length) {
  Forget();
  file_name_ = "FromMem";
  if (length > size_t(std::numeric_limits<int32_t>::max())) {
    Report("XML document '%s' is too large to read (%llu bytes).", file_name_.c_str(), (unsigned long long)length);
    return false;
  }
  if (!bytes) length = 0;
  if (length) text_->assign(static_cast<const char *>(bytes), length);
  length_ = uint32_t(length);
  valid_ = true;
  return ReadHeader();
}

// The string object itself changes hands, so the in-place pointers stay valid. The reader is left
// empty and invalid, and ReadNextBlock returns null until the next load.
std::unique_ptr<std::string> XmlReader::TakeText() {
  std::unique_ptr<std::string> text(std::move(text_));
  text_.reset(new std::string);
  length_ = position_ = 0;
  valid_ = false;
  return text;
}

// A UTF-8 byte order mark and leading whitespace are skipped before the '<' is required.
bool XmlReader::ReadHeader() {
  const char *text = text_->c_str();
  uint32_t p = 0;
  if (length_ >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) p = 3;
  while (p < length_ && IsBlank(text[p])) ++p;
  if (p >= length_ || text[p] != '<') {
    const char c = p < length_ ? text[p] : 0;
    // A NUL would end the message early; it is shown as a space.
    Report("First non-whitespace char in XML document needs to be '<'. First char in '%s' is #%d '%c'.",
           file_name_.c_str(), int(uint8_t(c)), c ? c : ' ');
    valid_ = false;
    return false;
  }
  const char *end = text + length_;
  // The search starts two bytes in, so the '?' of "<?" cannot pair with a following '>'. A bare
  // "<?>" does not count as a declaration.
  const char *close = p + 2 <= length_ ? Find(text + p + 2, end, "?>", 2) : nullptr;
  if (!close) {
    Report("XML document needs to start with line like <?xml versions=... ?>. File '%s' doesn't.", file_name_.c_str());
    valid_ = false;
    return false;
  }
  // The declared encoding, for the record: nothing is converted.
  if (const char *word = Find(text + p, close, "encoding", 8)) {
    // The value runs from the first '=' after the word to the next '=' or the end of the
    // declaration. Blanks are dropped, then the outer quotes are stripped. Example: encoding =
    // "UTF-8" ?> gives "UTF-8", then UTF-8.
    const char *from = word + 8;
    const char *until = Find(from, close, "encoding", 8);
    if (!until) until = close;
    if (until - from <= 511) {
      const char *equals = static_cast<const char *>(memchr(from, '=', size_t(until - from)));
      if (equals) {
        const char *stop = static_cast<const char *>(memchr(equals + 1, '=', size_t(until - equals - 1)));
        if (!stop) stop = until;
        std::string value;
        for (const char *c = equals + 1; c < stop; ++c)
          if (!IsBlank(*c)) value += *c;
        size_t first = value.find_first_not_of('"');
        size_t last = value.find_last_not_of('"');
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        if (!value.empty()) {
          encoding_ = value;
          has_encoding_ = true;
        }
      }
    }
  }
  position_ = uint32_t(close - text) + 2;
  return true;
}

// The line number is one plus the newlines before the error position. The excerpt starts one byte
// before it and holds up to 254 bytes, stopping early at a NUL, including one this reader wrote in
// place.
void XmlReader::ParseError(const char *reason, char character) {
  const char *text = text_->c_str();
  uint32_t at = position_ < length_ ? position_ : length_;
  int line = 1;
  for (const char *p = text, *end = text + at; (p = static_cast<const char *>(memchr(p, '\n', size_t(end - p)))); ++p)
    ++line;
  const uint32_t start = at > 0 ? at - 1 : 0;
  char excerpt[255];
  size_t n = 0;
  while (n < 254 && start + n < length_ && text[start + n]) {
    excerpt[n] = text[start + n];
    ++n;
  }
  excerpt[n] = 0;
  // A NUL would end the message before the excerpt; it is shown as a space.
  Report("Parsing error (%s) around line %d in XML '%s'. Unexpected character '%c' (%x) at:\n'%s'", reason, line,
         file_name_.c_str(), character ? character : ' ', unsigned(uint8_t(character)), excerpt);
  valid_ = false;
  // Moving to the end makes HasTextLeft false, so the loaders' loops stop.
  position_ = length_;
}

// Cuts the next token. States: outside a tag (text), inside a tag, inside a
// quoted value. Whitespace inside tags shrinks to single spaces so the
// element parser sees one canonical form.
bool XmlReader::ScanToken(char *&token_out, size_t &length_out, bool &cdata) {
  enum State { kOutside, kInside, kQuoted };
  // Writable because CDATA endings and in-place values get NULs written into the document.
  char *const text = &(*text_)[0];
  const uint32_t length = length_;
  uint32_t pos = position_;
  char *const token = token_.get();
  size_t n = 0;
  bool has_content = false;  // outside: anything but whitespace collected
  State state = kOutside, after_quote = kOutside;
  run_count_ = 0;
  truncated_ = false;
  // A quote that opens a value: where it sits in the token and in the text.
  auto open_quote = [&]() {
    if (n < kTokenLimit) {
      if (run_count_ < kMaxQuotedRuns) runs_[run_count_++] = QuotedRun{uint32_t(n), pos};
      token[n++] = '"';
    } else {
      truncated_ = true;
    }
  };

  auto finish = [&](uint32_t resume) {
    token[n] = 0;
    position_ = resume;
    token_out = token;
    length_out = n;
    return true;
  };
  // Appends text[pos, run) to the token, as much as its limit allows.
  auto take_run = [&](uint32_t run) {
    const size_t take = std::min<size_t>(run - pos, kTokenLimit - n);
    if (take < run - pos) truncated_ = true;
    memcpy(token + n, text + pos, take);
    n += take;
    pos = run;
  };
  auto fail = [&](uint32_t at, const char *reason, char c) {
    position_ = at;
    ParseError(reason, c);
    return false;
  };

  while (pos < length) {
    const char c = text[pos];
    // Checked before the state switch, so it applies in every state. The first ']' is overwritten
    // with a NUL, and the token is the text between the markers.
    if (c == '!' && length - pos >= 8 && memcmp(text + pos, "![CDATA[", 8) == 0) {
      const char *end = Find(text + pos + 8, text + length, "]]>", 3);
      if (!end) return fail(pos, "'![CDATA[' does not end with ']]>' pattern.", ' ');
      const uint32_t e = uint32_t(end - text);
      text[e] = 0;
      position_ = e + 3;
      // The token is the text itself now; nothing collected before applies.
      run_count_ = 0;
      token_out = text + pos + 8;
      length_out = e - (pos + 8);
      cdata = true;
      return true;
    }
    switch (state) {
      case kOutside:
        if (!kClasses.outside[uint8_t(c)]) {
          do {
            const char b = text[pos];
            // Text outside tags fails on overflow instead of being truncated.
            if (n >= kTokenLimit) return fail(pos, "buffer overrun", ' ');
            token[n++] = b;
            if (!IsBlank(b)) has_content = true;
          } while (++pos < length && !kClasses.outside[uint8_t(text[pos])]);
          break;
        }
        if (c == '"') {
          open_quote();
          has_content = true;
          after_quote = kOutside;
          state = kQuoted;
        } else if (c == '<') {
          // A '<' after non-blank text ends that text token without consuming the '<', so the next
          // call starts the tag. Blank-only text before a tag is discarded when the token is reset
          // to "<".
          if (has_content) return finish(pos);
          token[0] = '<';
          n = 1;
          run_count_ = 0;
          truncated_ = false;
          state = kInside;
        } else if (c == '>') {
          return fail(pos, "not expecting '>'", '>');
        } else {
          if (n >= kTokenLimit) return fail(pos, "buffer overrun", ' ');
          token[n++] = c;
          if (!IsBlank(c)) has_content = true;
        }
        ++pos;
        break;

      case kQuoted: {
        if (c != '"' && c != '!') {
          uint32_t run = pos;
          while (run < length && text[run] != '"' && text[run] != '!') ++run;
          take_run(run);
          break;
        }
        // A quote after one backslash stays in the value, while one after two backslashes closes
        // it: \" continues and \\" ends.
        const bool escaped = c == '"' && n >= 1 && token[n - 1] == '\\' && !(n >= 2 && token[n - 2] == '\\');
        if (n < kTokenLimit)
          token[n++] = c;
        else
          truncated_ = true;
        ++pos;
        if (c == '"' && !escaped) {
          // After a value, only '>', '?', '/' or a blank may follow. a="1"b="2" fails here.
          if (pos < length && !EndsValue(text[pos]))
            return fail(pos, "Unexpected character after value definition.", text[pos]);
          state = after_quote;
        }
        break;
      }

      case kInside: {
        // True once the token ends with "<!--". The comment is then skipped, and n -= 4 takes the
        // opener back out of the token, so nothing of it remains.
        const bool after_comment_opener =
            n > 3 && token[n - 1] == '-' && token[n - 2] == '-' && token[n - 3] == '!' && token[n - 4] == '<';
        if (!kClasses.inside[uint8_t(c)] && !after_comment_opener) {
          uint32_t run = pos + 1;
          while (run < length && !kClasses.inside[uint8_t(text[run])]) ++run;
          take_run(run);
          break;
        }
        if (c == '"') {
          open_quote();
          after_quote = kInside;
          state = kQuoted;
          ++pos;
          break;
        }
        if (after_comment_opener) {
          // A comment: skip to "-->", whose first '-' may close the opener.
          uint32_t p = pos - 1;
          for (;;) {
            if (p >= length) return fail(length, "Comment block not ended properly.", ' ');
            if (length - p >= 3) {
              if (text[p] == '-' && text[p + 1] == '-' && text[p + 2] == '>') break;
              if (text[p] == '<' && text[p + 1] == '!' && text[p + 2] == '-')
                return fail(p, "New comment block start within a comment block.", '<');
            }
            ++p;
          }
          n -= 4;
          pos = p + 3;
          break;
        }
        // Whitespace inside a tag becomes one space, with none at the start or after '<' or '='. A
        // space before '=' or before '>' or "/>" is removed. Example: <node  id = "a" > becomes
        // <node id="a">.
        char b = c;
        if (b == '\t' || b == '\n' || b == '\r') b = ' ';
        if (b == ' ') {
          if (n > 0 && token[n - 1] != ' ' && token[n - 1] != '<' && token[n - 1] != '=') {
            if (n < kTokenLimit)
              token[n++] = ' ';
            else
              truncated_ = true;
          }
          ++pos;
          break;
        }
        // Directly after '<', a second '<' or a '>' is an error.
        if (n > 0 && token[n - 1] == '<') {
          if (b == '<') return fail(pos, "not expecting another '<'", '<');
          if (b == '>') return fail(pos, "not expecting '<' yet", '>');
        } else if (b == '>') {
          if (n >= 2 && token[n - 2] == ' ' && token[n - 1] == '/') {
            token[n - 2] = '/';
            token[n - 1] = '>';
            return finish(pos + 1);
          }
          if (n >= 1 && token[n - 1] == ' ') {
            token[n - 1] = '>';
            return finish(pos + 1);
          }
        }
        if (b == '=' && n > 0 && token[n - 1] == ' ') --n;
        if (n < kTokenLimit)
          token[n++] = b;
        else
          truncated_ = true;
        ++pos;
        if (b == '>') return finish(pos);
        break;
      }
    }
  }
  // The text ran out before the token was complete: it is dropped.
  position_ = length;
  return false;
}

// The token is split by writing NULs into it, so tag, names and decoded values all point into the
// token buffer. "<a/>" sets both closing and self_closing, while "</a>" sets only closing.
bool XmlReader::ParseElement(char *token, size_t length) {
  XmlBlock &b = block_;
  char *p = token + 1;
  char *const end = token + length;  // *end is a NUL
  if (p < end && *p == '/') {
    b.closing = true;
    ++p;
  }
  char *name = p;
  while (p < end && *p != ' ' && *p != '>') ++p;
  b.tag = name;
  if (p >= end || *p == '>') {
    if (p < end && p > name && p[-1] == '/') {
      b.closing = b.self_closing = true;
      p[-1] = 0;
    }
    *p = 0;
    return true;
  }
  *p++ = 0;  // the space after the name
  bool reported_limit = false;
  char *const text = &(*text_)[0];
  int run = 0;  // the next quoted run that may open a value
  while (p < end) {
    if (*p == '>') break;
    if (*p == '/' && p + 1 < end && p[1] == '>') {
      b.closing = b.self_closing = true;
      break;
    }
    if (*p == ' ') {
      ++p;
      continue;
    }
    char *attribute = p;
    while (p < end && *p != '=') ++p;
    // An attribute name runs up to '='. A name with no '=' after it, or one failing
    // ValidAttributeName, ends the element with an error.
    if (p >= end || !ValidAttributeName(attribute, p)) {
      ParseError("Reading next block (case #1)", 0);
      return false;
    }
    *p++ = 0;
    if (p >= end || *p != '"') {
      ParseError(
          "Expecting \" character to start value definition (all values must be defined name=\"value\" with quotes).",
          p < end ? *p : 0);
      ParseError("Reading next block (case #2)", 0);
      return false;
    }
    char *value = ++p;
    bool escapes = false;
    // Uses the same one-backslash rule as the scanner to find the closing quote. p[-1] and p[-2]
    // are always inside the token because the opening quote and '=' precede the value.
    for (; p < end; ++p) {
      if (*p == '"') {
        if (!(p[-1] == '\\' && p[-2] != '\\')) break;
      } else if (*p == '\\' || *p == '&') {
        escapes = true;
      }
    }
    char *value_end = p;
    if (p < end) ++p;
    *value_end = 0;
    if (escapes) {
      DecodeValue(value);
    } else if (!truncated_) {
      // An unchanged value is the document's own bytes: hand it out there,
      // ended by a NUL in place of its closing quote (already read).
      const uint32_t quote_at = uint32_t(value - token) - 1;
      while (run < run_count_ && runs_[run].token_at < quote_at) ++run;
      if (run < run_count_ && runs_[run].token_at == quote_at) {
        const uint32_t from = runs_[run].text_at + 1, close = from + uint32_t(value_end - value);
        if (close < length_ && text[close] == '"') {
          text[close] = 0;
          value = text + from;
        }
      }
    }
    // Attributes past kXmlMaxAttributes are dropped, with one report per element.
    if (b.count < kXmlMaxAttributes) {
      b.names[b.count] = attribute;
      b.values[b.count] = value;
      ++b.count;
    } else if (!reported_limit) {
      Report("Too many blocks (%d limit) in object '%s' in xml '%s'.", kXmlMaxAttributes, b.tag, file_name_.c_str());
      reported_limit = true;
    }
  }
  return true;
}

XmlBlock *XmlReader::ReadNextBlock() {
  XmlBlock &b = block_;
  // The block is reset first, so a null return never leaves stale attributes from the previous
  // item.
  b.tag = nullptr;
  b.count = 0;
  b.closing = b.self_closing = false;
  b.names[0] = nullptr;
  if (!valid_) return nullptr;
  char *token = nullptr;
  size_t length = 0;
  bool cdata = false;
  if (!ScanToken(token, length, cdata)) return nullptr;
  // A text or CDATA token, or one starting "<!", comes back as a single pair named DATA or CDATA,
  // with the token as its value.
  if (token[0] != '<' || token[1] == '!') {
    b.count = 1;
    b.names[0] = cdata ? "CDATA" : "DATA";
    b.values[0] = token;
    return &b;
  }
  return ParseElement(token, length) ? &b : nullptr;
}

}  // namespace ZTData
