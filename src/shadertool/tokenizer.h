// ZTSL tokens: literals, keywords and reserved words, struct names used as
// types, operators, and the "@f" line markers that name the file a line
// came from.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ShaderTool {

class TranslationLog;

// clang-format off
#define ZTSL_TOKEN_KINDS(X)                                                                                   \
  X(ZTSL_BOOL) X(ZTSL_FLOAT) X(ZTSL_FLOAT2) X(ZTSL_FLOAT3) X(ZTSL_FLOAT4) X(ZTSL_FLOAT2X2) X(ZTSL_FLOAT3X3)    \
  X(ZTSL_FLOAT4X4) X(ZTSL_INT) X(ZTSL_INT2) X(ZTSL_INT3) X(ZTSL_INT4) X(ZTSL_UINT) X(ZTSL_UINT2) X(ZTSL_UINT3) \
  X(ZTSL_UINT4) X(ZTSL_VOID) X(ZTSL_TEXTURE2D) X(ZTSL_TEXTURE3D) X(ZTSL_TEXTURECUBE) X(ZTSL_USER_TYPE)         \
  X(ZTSL_BREAK) X(ZTSL_CONST) X(ZTSL_CONTINUE) X(ZTSL_DISCARD) X(ZTSL_DO) X(ZTSL_ELSE) X(ZTSL_FOR) X(ZTSL_IF) \
  X(ZTSL_RETURN) X(ZTSL_STRUCT) X(ZTSL_WHILE) X(ZTSL_BOOL_CONSTANT) X(ZTSL_INT_CONSTANT) X(ZTSL_UINT_CONSTANT) \
  X(ZTSL_FLOAT_CONSTANT) X(ZTSL_IDENTIFIER) X(ZTSL_INCREASE_OP) X(ZTSL_DECREASE_OP) X(ZTSL_LEFT_SHIFT_OP)      \
  X(ZTSL_RIGHT_SHIFT_OP) X(ZTSL_LESS_THAN_EQUAL_OP) X(ZTSL_GREATER_THAN_EQUAL_OP) X(ZTSL_EQUAL_OP)            \
  X(ZTSL_NOT_EQUAL_OP) X(ZTSL_LOGICAL_AND_OP) X(ZTSL_LOGICAL_OR_OP) X(ZTSL_ASSIGN_ADD) X(ZTSL_ASSIGN_SUBTRACT) \
  X(ZTSL_ASSIGN_MULTIPLY) X(ZTSL_ASSIGN_DIVIDE) X(ZTSL_ASSIGN_MODULO) X(ZTSL_ASSIGN_LEFT_SHIFT)               \
  X(ZTSL_ASSIGN_RIGHT_SHIFT) X(ZTSL_ASSIGN_AND) X(ZTSL_ASSIGN_OR) X(ZTSL_ASSIGN_XOR) X(ZTSL_AMPERSAND)        \
  X(ZTSL_ASTERISK) X(ZTSL_CARET) X(ZTSL_COLON) X(ZTSL_COMMA) X(ZTSL_DASH) X(ZTSL_EQUAL) X(ZTSL_EXCLAMATION)   \
  X(ZTSL_PERCENT) X(ZTSL_PERIOD) X(ZTSL_PLUS) X(ZTSL_QUESTION) X(ZTSL_SEMICOLON) X(ZTSL_SLASH) X(ZTSL_TILDE)  \
  X(ZTSL_VERTICAL_BAR) X(ZTSL_LEFT_BRACE) X(ZTSL_RIGHT_BRACE) X(ZTSL_LEFT_BRACKET) X(ZTSL_RIGHT_BRACKET)      \
  X(ZTSL_LEFT_CHEVRON) X(ZTSL_RIGHT_CHEVRON) X(ZTSL_LEFT_PARENTHESIS) X(ZTSL_RIGHT_PARENTHESIS) X(ZTSL_RESERVED)
// clang-format on

enum class TokenKind : int {
  kEnd = 0,
#define ZT_TOKEN_ENUM(name) name,
  ZTSL_TOKEN_KINDS(ZT_TOKEN_ENUM)
#undef ZT_TOKEN_ENUM
      kString,  // "text" (the preprocessor's; markers)
  kUnknown,     // a character no rule knows
  // The preprocessor's own kinds.
  PP_DEFINE,
  PP_ELIF,
  PP_ELSE,
  PP_ENDIF,
  PP_IF,
  PP_INCLUDE,
  PP_DEFINED_OP,
  PP_HASH,
  PP_NON_PREPROCESSOR_LINE,
  PP_RESERVED,
  kCount
};

const char *TokenKindName(TokenKind kind);

// Longest text a token keeps.
constexpr int kMaxTokenLength = 128;

struct Token {
  TokenKind kind = TokenKind::kEnd;
  int line = 0, column = 0;
  const std::string *file = nullptr;
  std::string text;
  uint32_t int_value = 0;  // int and uint literals (int as its bit pattern)
  float float_value = 0;
  bool bool_value = false;
};

// Comments become blanks so that every other character stays at its line and
// column; carriage returns go.
std::string StripComments(std::string_view text);

class Tokenizer {
 public:
  using KeywordTable = std::unordered_map<std::string_view, TokenKind>;

  explicit Tokenizer(TranslationLog *log) : log_(log) {}
  virtual ~Tokenizer() = default;

  virtual void Start(const std::string &file_name, std::string_view text, int first_line, bool strip_comments);
  virtual void Reset();
  // Fills `token`; kind kEnd at the end of the text.
  virtual void Next(Token &token);
  virtual const KeywordTable &Keywords() const;

  void SetLog(TranslationLog *log) { log_ = log; }
  void SetStrict(bool strict) { strict_ = strict; }
  void AddUserType(const std::string &name) { user_types_.insert(name); }
  bool IsUserType(std::string_view name) const { return user_types_.count(std::string(name)) != 0; }
  const std::string *CurrentFile() const { return file_; }
  const std::string *InternFile(const std::string &name);
  int Line() const { return line_; }
  int Column() const { return column_; }

  // Reads `text` as exactly one token (for definition values): the kind, or
  // kUnknown when the text is not one clean token.
  static TokenKind ClassifySingleToken(std::string_view text, Token *token = nullptr);

 protected:
  char Peek(size_t ahead = 0) const { return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0'; }
  bool AtEnd() const { return position_ >= text_.size(); }
  void Advance();  // one character, keeping line and column
  void BeginToken(Token &token);
  void Append(Token &token, char c);  // with the length limit
  void ScanNumber(Token &token);
  void ScanName(Token &token);
  void ScanString(Token &token);
  // After "@f": takes the file name and line of the next line.
  void ScanLineMarker();
  void Error(int line, int column, const std::string &message);

  TranslationLog *log_;
  std::string text_;
  size_t position_ = 0;
  int line_ = 1, column_ = 1;
  const std::string *file_ = nullptr;
  bool strict_ = false;
  bool reported_long_token_ = false;
  std::unordered_set<std::string> user_types_;
  std::deque<std::string> file_names_;
};

}  // namespace ShaderTool
