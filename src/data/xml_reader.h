// The engine's XML reader: the subset its database files use (a declaration,
// elements with name="value" attributes, text, CDATA sections, comments),
// handed out one item at a time. Protected database files are unscrambled
// before parsing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZTData {

inline constexpr int kXmlMaxAttributes = 512;
inline constexpr size_t kXmlTokenSize = 16384;  // a token holds 16383 bytes and a NUL

// One item of the document. Its strings point into the reader and stay
// valid only until the next ReadNextBlock, except those that point into the
// document itself (InText): they stay valid as long as the document, which
// TakeText hands over.
struct XmlBlock {
  const char *tag;    // null for a text item
  bool closing;       // </name> and <name/>
  bool self_closing;  // <name/> only
  int count;          // attribute pairs; 1 for a text item
  const char *names[kXmlMaxAttributes];
  const char *values[kXmlMaxAttributes];
};

class XmlReader {
 public:
  XmlReader();
  ~XmlReader();
  XmlReader(const XmlReader &) = delete;
  XmlReader &operator=(const XmlReader &) = delete;

  bool LoadFromFile(const char *path);
  bool LoadFromMemory(const void *bytes, size_t length);

  // The next item, or null at the end of the text or after a parse error.
  XmlBlock *ReadNextBlock();

  bool HasTextLeft() const { return position_ < length_; }

  // Whether a block string points into the document rather than the work
  // buffer: attribute values that escapes did not change and CDATA contents
  // are handed out in place, ended by a NUL where their closing quote or
  // "]]>" was.
  bool InText(const char *p) const {
    const char *text = text_->data();
    return p >= text && p < text + length_;
  }
  // The document, for a caller that keeps the in-place strings; the reader
  // has no text afterwards.
  std::unique_ptr<std::string> TakeText();
  bool valid() const { return valid_; }
  const char *file_name() const { return file_name_.c_str(); }
  const char *encoding() const { return has_encoding_ ? encoding_.c_str() : nullptr; }

 private:
  bool ReadHeader();
  bool ScanToken(char *&token, size_t &length, bool &cdata);
  bool ParseElement(char *token, size_t length);
  void ParseError(const char *reason, char character);
  void Forget();

  std::string file_name_;
  std::string encoding_;
  bool has_encoding_ = false;
  // The document; std::string keeps a NUL after it. Held by pointer so that
  // it can be handed over without moving its bytes.
  std::unique_ptr<std::string> text_;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  std::unique_ptr<char[]> token_;
  // Where each quoted run of the current token starts, in the token and in
  // the text, so unchanged values can be handed out in place. Not usable
  // when the token lost bytes to its size limit.
  struct QuotedRun {
    uint32_t token_at, text_at;
  };
  static constexpr int kMaxQuotedRuns = kXmlMaxAttributes + 1;
  std::unique_ptr<QuotedRun[]> runs_;
  int run_count_ = 0;
  bool truncated_ = false;
  bool valid_ = false;
  XmlBlock block_;
};

}  // namespace ZTData
