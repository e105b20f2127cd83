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
// valid only until the next ReadNextBlock.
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
  std::string text_;  // the document; std::string keeps a NUL after it
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  std::unique_ptr<char[]> token_;
  bool valid_ = false;
  XmlBlock block_;
};

}  // namespace ZTData
