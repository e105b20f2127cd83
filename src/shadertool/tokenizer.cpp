/*
 * Turns ZTSL source text into tokens one at a time. Start resets the state, optionally blanks
 * comments while keeping positions, and interns the file name. Each Next call skips blanks and
 * "@f" line markers, then hands off to number, name, string or operator scanning from the current
 * position. Line, column and file are tracked by Advance and ScanLineMarker and copied into each
 * token by BeginToken. Problems go to the log, if one is set, and scanning always goes on. The
 * keyword table is built once and shared by all tokenizers.
 */
#include "shadertool/tokenizer.h"

#include <cstdlib>

#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// The order must follow TokenKind exactly; the static_assert below only checks the count.
const char *const kTokenNames[] = {
    "end of text",
#define ZT_TOKEN_NAME(name) #name,
    ZTSL_TOKEN_KINDS(ZT_TOKEN_NAME)
#undef ZT_TOKEN_NAME
        "string",
    "unknown character",
    "PP_DEFINE",
    "PP_ELIF",
    "PP_ELSE",
    "PP_ENDIF",
    "PP_IF",
    "PP_INCLUDE",
    "PP_DEFINED_OP",
    "PP_HASH",
    "PP_NON_PREPROCESSOR_LINE",
    "PP_RESERVED",
};
static_assert(sizeof kTokenNames / sizeof kTokenNames[0] == size_t(TokenKind::kCount));

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// These map to ZTSL_RESERVED; ScanName reports an error for them but still returns the token.
constexpr const char *kReservedWords[] = {"bool2",
                                          "bool3",
                                          "bool4",
                                          "Buffer",
                                          "case",
                                          "default",
                                          "Image2D",
                                          "in",
                                          "inout",
                                          "out",
                                          "sample",
                                          "switch",
                                          "Texture2D",
                                          "Texture3D",
                                          "TextureCube",
                                          "triangle",
                                          "viewport_dimensions"};

struct Operator {
  const char *spelling;
  TokenKind kind;
};
// Longest spellings first so that "<<=" wins over "<<" and "<=".
constexpr Operator kOperators[] = {
    {"<<=", TokenKind::ZTSL_ASSIGN_LEFT_SHIFT},
    {">>=", TokenKind::ZTSL_ASSIGN_RIGHT_SHIFT},
    {"++", TokenKind::ZTSL_INCREASE_OP},
    {"--", TokenKind::ZTSL_DECREASE_OP},
    {"<<", TokenKind::ZTSL_LEFT_SHIFT_OP},
    {">>", TokenKind::ZTSL_RIGHT_SHIFT_OP},
    {"<=", TokenKind::ZTSL_LESS_THAN_EQUAL_OP},
    {">=", TokenKind::ZTSL_GREATER_THAN_EQUAL_OP},
    {"==", TokenKind::ZTSL_EQUAL_OP},
    {"!=", TokenKind::ZTSL_NOT_EQUAL_OP},
    {"&&", TokenKind::ZTSL_LOGICAL_AND_OP},
    {"||", TokenKind::ZTSL_LOGICAL_OR_OP},
    {"+=", TokenKind::ZTSL_ASSIGN_ADD},
    {"-=", TokenKind::ZTSL_ASSIGN_SUBTRACT},
    {"*=", TokenKind::ZTSL_ASSIGN_MULTIPLY},
    {"/=", TokenKind::ZTSL_ASSIGN_DIVIDE},
    {"%=", TokenKind::ZTSL_ASSIGN_MODULO},
    {"&=", TokenKind::ZTSL_ASSIGN_AND},
    {"|=", TokenKind::ZTSL_ASSIGN_OR},
    {"^=", TokenKind::ZTSL_ASSIGN_XOR},
    {"&", TokenKind::ZTSL_AMPERSAND},
    {"*", TokenKind::ZTSL_ASTERISK},
    {"^", TokenKind::ZTSL_CARET},
    {":", TokenKind::ZTSL_COLON},
    {",", TokenKind::ZTSL_COMMA},
    {"-", TokenKind::ZTSL_DASH},
    {"=", TokenKind::ZTSL_EQUAL},
    {"!", TokenKind::ZTSL_EXCLAMATION},
    {"%", TokenKind::ZTSL_PERCENT},
    {".", TokenKind::ZTSL_PERIOD},
    {"+", TokenKind::ZTSL_PLUS},
    {"?", TokenKind::ZTSL_QUESTION},
    {";", TokenKind::ZTSL_SEMICOLON},
    {"/", TokenKind::ZTSL_SLASH},
    {"~", TokenKind::ZTSL_TILDE},
    {"|", TokenKind::ZTSL_VERTICAL_BAR},
    {"{", TokenKind::ZTSL_LEFT_BRACE},
    {"}", TokenKind::ZTSL_RIGHT_BRACE},
    {"[", TokenKind::ZTSL_LEFT_BRACKET},
    {"]", TokenKind::ZTSL_RIGHT_BRACKET},
    {"<", TokenKind::ZTSL_LEFT_CHEVRON},
    {">", TokenKind::ZTSL_RIGHT_CHEVRON},
    {"(", TokenKind::ZTSL_LEFT_PARENTHESIS},
    {")", TokenKind::ZTSL_RIGHT_PARENTHESIS},
};

}  // namespace

const char *TokenKindName(TokenKind kind) {
  const int index = int(kind);
  // Out-of-range kinds give "?" instead of reading past the table.
  return index >= 0 && index < int(TokenKind::kCount) ? kTokenNames[index] : "?";
}

std::string StripComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      out += "  ";
      i += 2;
      while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
        const char inner = text[i++];
        if (inner == '\n' || inner == '\t')
          out += inner;
        else if (inner != '\r')
          out += ' ';
      }
      if (i < text.size()) {
        out += "  ";
        i += 2;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "  ";
      while (i < text.size() && text[i] != '\n') ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Tokens and nodes keep the returned pointer. A deque never moves its elements on push_back, so
// earlier pointers stay valid, and a repeated name returns the same pointer.
const std::string *Tokenizer::InternFile(const std::string &name) {
  for (const auto &known : file_names_)
    if (known == name) return &known;
  file_names_.push_back(name);
  return &file_names_.back();
}

void Tokenizer::Start(const std::string &file_name, std::string_view text, int first_line, bool strip_comments) {
  // Reset keeps file_names_, so file pointers held by earlier tokens survive a new Start; it
  // clears the user types, so those must be added after Start.
  Reset();
  text_ = strip_comments ? StripComments(text) : std::string(text);
  file_ = InternFile(file_name);
  line_ = first_line;
}

void Tokenizer::Reset() {
  text_.clear();
  position_ = 0;
  line_ = 1;
  column_ = 1;
  user_types_.clear();
}

const Tokenizer::KeywordTable &Tokenizer::Keywords() const {
  // Built once, on first use, by the lambda. The string_view keys point at string literals, which
  // live for the whole program.
  static const KeywordTable table = [] {
    KeywordTable t;
    t["bool"] = TokenKind::ZTSL_BOOL;
    t["float"] = TokenKind::ZTSL_FLOAT;
    t["float2"] = TokenKind::ZTSL_FLOAT2;
    t["float3"] = TokenKind::ZTSL_FLOAT3;
    t["float4"] = TokenKind::ZTSL_FLOAT4;
    t["float2x2"] = TokenKind::ZTSL_FLOAT2X2;
    t["float3x3"] = TokenKind::ZTSL_FLOAT3X3;
    t["float4x4"] = TokenKind::ZTSL_FLOAT4X4;
    t["int"] = TokenKind::ZTSL_INT;
    t["int2"] = TokenKind::ZTSL_INT2;
    t["int3"] = TokenKind::ZTSL_INT3;
    t["int4"] = TokenKind::ZTSL_INT4;
    t["uint"] = TokenKind::ZTSL_UINT;
    t["uint2"] = TokenKind::ZTSL_UINT2;
    t["uint3"] = TokenKind::ZTSL_UINT3;
    t["uint4"] = TokenKind::ZTSL_UINT4;
    t["void"] = TokenKind::ZTSL_VOID;
    t["break"] = TokenKind::ZTSL_BREAK;
    t["const"] = TokenKind::ZTSL_CONST;
    t["continue"] = TokenKind::ZTSL_CONTINUE;
    t["discard"] = TokenKind::ZTSL_DISCARD;
    t["do"] = TokenKind::ZTSL_DO;
    t["else"] = TokenKind::ZTSL_ELSE;
    t["for"] = TokenKind::ZTSL_FOR;
    t["if"] = TokenKind::ZTSL_IF;
    t["return"] = TokenKind::ZTSL_RETURN;
    t["struct"] = TokenKind::ZTSL_STRUCT;
    t["while"] = TokenKind::ZTSL_WHILE;
    t["true"] = TokenKind::ZTSL_BOOL_CONSTANT;
    t["false"] = TokenKind::ZTSL_BOOL_CONSTANT;
    for (const char *word : kReservedWords) t[word] = TokenKind::ZTSL_RESERVED;
    return t;
  }();
  return table;
}

void Tokenizer::Advance() {
  // At the end Advance does nothing, so position_ never passes the text size.
  if (AtEnd()) return;
  const char c = text_[position_++];
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if (c == '\t') {
    // A tab counts as four columns whatever its position, so in "\tx" the x is at column 5.
    column_ += 4;
  } else {
    ++column_;
  }
}

void Tokenizer::BeginToken(Token &token) {
  token.text.clear();
  token.line = line_;
  token.column = column_;
  token.file = file_;
  token.int_value = 0;
  token.float_value = 0;
  token.bool_value = false;
  // Cleared for each token, so the length error is reported at most once per token.
  reported_long_token_ = false;
}

void Tokenizer::Append(Token &token, char c) {
  // Characters past the limit are dropped, but the caller still advances past them, so the whole
  // token is consumed and only its text is cut short.
  if (token.text.size() < size_t(kMaxTokenLength)) {
    token.text += c;
  } else if (!reported_long_token_) {
    reported_long_token_ = true;
    Error(token.line, token.column, Format("too many characters in token (maximum is %i).", kMaxTokenLength));
  }
}

void Tokenizer::Error(int line, int column, const std::string &message) {
  if (log_) log_->CompilerError(file_ ? *file_ : std::string(), line, column, message);
}

void Tokenizer::ScanNumber(Token &token) {
  // Hexadecimal.
  if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
    Append(token, Peek()), Advance();
    Append(token, Peek()), Advance();
    uint32_t value = 0;
    while (IsHexDigit(Peek())) {
      const char c = Peek();
      // "| 0x20" lowercases a hex letter. For "0x1F": 1 * 16 + 15 = 31. Values wrap modulo 2^32.
      value = value * 16 + uint32_t(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      Append(token, c), Advance();
    }
    token.int_value = value;
    token.kind = TokenKind::ZTSL_INT_CONSTANT;
    if (Peek() == 'u' || Peek() == 'U') {
      Append(token, Peek()), Advance();
      token.kind = TokenKind::ZTSL_UINT_CONSTANT;
    }
    return;
  }
  // A zero followed by a digit starts an octal number: "017" is 1 * 8 + 7 = 15. A lone "0" is
  // decimal.
  const bool leading_zero = Peek() == '0' && IsDigit(Peek(1));
  const int start_line = line_, start_column = column_;
  bool bad_octal_digit = false;
  uint32_t value = 0;
  while (IsDigit(Peek())) {
    const char c = Peek();
    if (c >= '8') bad_octal_digit = true;
    // Digits 8 and 9 are still added in base 8, so "018" gives 16 along with the error below.
    value = leading_zero ? value * 8 + uint32_t(c - '0') : value * 10 + uint32_t(c - '0');
    Append(token, c), Advance();
  }
  const bool fraction = Peek() == '.';
  const bool exponent = Peek() == 'e' || Peek() == 'E';
  // A fraction or exponent makes the token a float, so "09.5" is never checked as octal. A leading
  // "." arrives here with no digits before it.
  if (fraction || exponent) {
    // Floats: digits, ".", digits, an optional exponent, an optional "f".
    if (fraction) {
      Append(token, '.'), Advance();
      while (IsDigit(Peek())) Append(token, Peek()), Advance();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      Append(token, Peek()), Advance();
      if (Peek() == '+' || Peek() == '-') Append(token, Peek()), Advance();
      // The error is logged, but the token stays a float.
      if (!IsDigit(Peek())) Error(line_, column_, "unexpected character in floating point literal.");
      while (IsDigit(Peek())) Append(token, Peek()), Advance();
    }
    // Converted before the "f" suffix is appended.
    token.float_value = strtof(token.text.c_str(), nullptr);
    if (Peek() == 'f' || Peek() == 'F') Append(token, Peek()), Advance();
    token.kind = TokenKind::ZTSL_FLOAT_CONSTANT;
    return;
  }
  // Reported at the number's first character, which was saved before scanning moved on.
  if (leading_zero && bad_octal_digit) Error(start_line, start_column, "unexpected digit in octal literal.");
  token.int_value = value;
  token.kind = TokenKind::ZTSL_INT_CONSTANT;
  // The "u" suffix turns the kind into a uint constant; int_value keeps the same bits.
  if (Peek() == 'u' || Peek() == 'U') {
    Append(token, Peek()), Advance();
    token.kind = TokenKind::ZTSL_UINT_CONSTANT;
  }
}

void Tokenizer::ScanName(Token &token) {
  while (IsNameChar(Peek())) Append(token, Peek()), Advance();
  const auto &keywords = Keywords();
  const auto found = keywords.find(token.text);
  if (found != keywords.end()) {
    token.kind = found->second;
    if (token.kind == TokenKind::ZTSL_RESERVED)
      Error(token.line, token.column, Format("'%s' is a reserved word.", token.text.c_str()));
    if (token.kind == TokenKind::ZTSL_BOOL_CONSTANT) token.bool_value = token.text == "true";
    return;
  }
  // text[0] exists because ScanName runs only when the first character is a letter or '_'.
  if (strict_ && token.text[0] == '_')
    Error(token.line, token.column, "identifiers must not start with an underscore.");
  // Keywords are checked first, so a struct named like a keyword can never be a user type.
  token.kind =
      !user_types_.empty() && user_types_.count(token.text) ? TokenKind::ZTSL_USER_TYPE : TokenKind::ZTSL_IDENTIFIER;
}

// There are no escapes; the string ends at a quote, a newline or the end of the text. The quotes
// are not kept, and a missing closing quote is not reported.
void Tokenizer::ScanString(Token &token) {
  Advance();  // the opening quote
  while (!AtEnd() && Peek() != '"' && Peek() != '\n') Append(token, Peek()), Advance();
  if (Peek() == '"') Advance();
  token.kind = TokenKind::kString;
}

void Tokenizer::ScanLineMarker() {
  // @f "name" line
  Advance(), Advance();
  while (Peek() == ' ' || Peek() == '\t') Advance();
  std::string name;
  if (Peek() == '"') {
    Advance();
    while (!AtEnd() && Peek() != '"' && Peek() != '\n') name += Peek(), Advance();
    if (Peek() == '"') Advance();
  }
  while (Peek() == ' ' || Peek() == '\t') Advance();
  long next_line = 0;
  while (IsDigit(Peek())) {
    // Accumulation stops once the value reaches 100000000, so it stays below 2^31 and the int
    // conversion below cannot overflow; the remaining digits are still consumed.
    if (next_line < 100000000) next_line = next_line * 10 + (Peek() - '0');
    Advance();
  }
  while (!AtEnd() && Peek() != '\n') Advance();
  file_ = InternFile(name);
  if (!AtEnd()) Advance();
  line_ = int(next_line);
  column_ = 1;
}

void Tokenizer::Next(Token &token) {
  while (true) {
    const char c = Peek();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      Advance();
    } else if (c == '@' && Peek(1) == 'f') {
      ScanLineMarker();
    } else {
      break;
    }
  }
  BeginToken(token);
  if (AtEnd()) {
    token.kind = TokenKind::kEnd;
    return;
  }
  const char c = Peek();
  // "." followed by a digit starts a number such as ".5"; otherwise it is the period operator.
  if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return ScanNumber(token);
  if (IsLetter(c) || c == '_') return ScanName(token);
  if (c == '"') return ScanString(token);
  // The first full match in table order wins. For "<=", the "<<=" entry fails at its second
  // character and the "<=" entry then matches. Peek returns '\0' past the end, which matches no
  // spelling character, so matching never reads past the text.
  for (const auto &op : kOperators) {
    size_t length = 0;
    while (op.spelling[length] && Peek(length) == op.spelling[length]) ++length;
    if (op.spelling[length] == '\0') {
      for (size_t i = 0; i < length; ++i) Append(token, Peek()), Advance();
      token.kind = op.kind;
      return;
    }
  }
  // An unknown character becomes a one-character token and is not reported here.
  Append(token, c);
  Advance();
  token.kind = TokenKind::kUnknown;
}

TokenKind Tokenizer::ClassifySingleToken(std::string_view text, Token *out) {
  // Errors go to this local log and are only checked, never shown.
  TranslationLog quiet;
  Tokenizer tokenizer(&quiet);
  tokenizer.Start("", text, 1, false);
  Token token, after;
  tokenizer.Next(token);
  tokenizer.Next(after);
  // Any error, such as a reserved word or a bad octal digit, or any second token makes the text
  // unclassifiable: "12" gives an int constant, while "1 2" gives kUnknown.
  if (quiet.HasError() || after.kind != TokenKind::kEnd) return TokenKind::kUnknown;
  if (out) *out = token;
  return token.kind;
}

}  // namespace ShaderTool
