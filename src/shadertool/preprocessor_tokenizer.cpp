/*
 * Splits preprocessor input into tokens in two modes. At the start of a line, a line whose first
 * non-blank character is not '#' comes back whole as one token. A '#' switches to directive mode,
 * where the rest of the line is cut into names, keywords, numbers, strings and operators until its
 * newline brings back line-start mode. Included text is spliced into the buffer right after the
 * current line, and include_ends_ holds the end offsets of spliced texts that still enclose the
 * read position, which gives their nesting depth.
 */
#include "shadertool/preprocessor_tokenizer.h"

namespace ShaderTool {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

void PreprocessorTokenizer::Start(const std::string &file_name, std::string_view text, int first_line,
                                  bool strip_comments) {
  Tokenizer::Start(file_name, text, first_line, strip_comments);
  // Start leaves include_ends_ as it is; only Reset empties it.
  at_line_start_ = true;
}

void PreprocessorTokenizer::Reset() {
  Tokenizer::Reset();
  at_line_start_ = true;
  include_ends_.clear();
}

const Tokenizer::KeywordTable &PreprocessorTokenizer::Keywords() const {
  // The table applies to every name in a directive line, so "if" or "defined" inside a condition
  // also gets a directive kind rather than ZTSL_IDENTIFIER.
  static const KeywordTable table = {
      {"define", TokenKind::PP_DEFINE},      {"elif", TokenKind::PP_ELIF}, {"else", TokenKind::PP_ELSE},
      {"endif", TokenKind::PP_ENDIF},        {"if", TokenKind::PP_IF},     {"include", TokenKind::PP_INCLUDE},
      {"defined", TokenKind::PP_DEFINED_OP},
  };
  return table;
}

int PreprocessorTokenizer::IncludeDepth() {
  while (!include_ends_.empty() && include_ends_.back() <= position_) include_ends_.pop_back();
  return int(include_ends_.size());
}

void PreprocessorTokenizer::SpliceAtLineEnd(const std::string &text) {
  // Called only to drop ended texts before the shift below, so that texts the read position has
  // already left are not moved past the insertion.
  IncludeDepth();
  size_t at = text_.find('\n', position_);
  if (at == std::string::npos) at = text_.size();
  text_.insert(at, text);
  // The insertion lies inside every text still enclosing the read position, so each of them grows
  // by its length.
  for (auto &end : include_ends_) end += text.size();
  // For example, if the current line's newline is at 100 and the text is 40 characters long, the
  // text goes in at 100 and its end is recorded as 140.
  include_ends_.push_back(at + text.size());
}

void PreprocessorTokenizer::Next(Token &token) {
  while (true) {
    if (at_line_start_) {
      // Saved before the blanks are skipped, so a plain line's token starts at the line's true
      // first column.
      const size_t line_start = position_;
      const int line = line_, column = column_;
      while (Peek() == ' ' || Peek() == '\t') Advance();
      if (AtEnd()) {
        BeginToken(token);
        token.kind = TokenKind::kEnd;
        return;
      }
      if (Peek() == '#') {
        BeginToken(token);
        Advance();
        token.text = "#";
        token.kind = TokenKind::PP_HASH;
        at_line_start_ = false;
        return;
      }
      // The whole line, blanks included, so later columns stay right.
      const std::string *file = file_;
      size_t end = text_.find('\n', position_);
      // The newline belongs to the line's token; a last line without a newline runs to the end of
      // the text.
      end = end == std::string::npos ? text_.size() : end + 1;
      token.kind = TokenKind::PP_NON_PREPROCESSOR_LINE;
      token.text.assign(text_, line_start, end - line_start);
      token.line = line;
      token.column = column;
      token.file = file;
      // The token still holds the whole marker line; only the position update differs.
      if (Peek() == '@' && Peek(1) == 'f') {
        ScanLineMarker();  // moves past the newline and takes the new file and line
      } else {
        position_ = end;
        ++line_;
        column_ = 1;
      }
      return;
    }
    // Directive mode: the line is split into tokens; its newline ends it.
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r') Advance();
    if (AtEnd()) {
      BeginToken(token);
      token.kind = TokenKind::kEnd;
      return;
    }
    if (Peek() == '\n') {
      Advance();
      at_line_start_ = true;
      // A directive's newline yields no token of its own; the loop reads the next line in
      // line-start mode.
      continue;
    }
    BeginToken(token);
    const char c = Peek();
    if (c == '"') return ScanString(token);
    if (IsDigit(c)) return ScanNumber(token);
    if (IsLetter(c) || c == '_') {
      while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_') Append(token, Peek()), Advance();
      const auto &keywords = Keywords();
      const auto found = keywords.find(token.text);
      token.kind = found != keywords.end() ? found->second : TokenKind::ZTSL_IDENTIFIER;
      return;
    }
    struct Operator {
      const char *spelling;
      TokenKind kind;
    };
    // Each two-character operator comes before its one-character prefix, so ">=" is taken before
    // ">" can match.
    static constexpr Operator kOperators[] = {
        {">=", TokenKind::ZTSL_GREATER_THAN_EQUAL_OP},
        {"<=", TokenKind::ZTSL_LESS_THAN_EQUAL_OP},
        {"==", TokenKind::ZTSL_EQUAL_OP},
        {"!=", TokenKind::ZTSL_NOT_EQUAL_OP},
        {"&&", TokenKind::ZTSL_LOGICAL_AND_OP},
        {"||", TokenKind::ZTSL_LOGICAL_OR_OP},
        {"*", TokenKind::ZTSL_ASTERISK},
        {",", TokenKind::ZTSL_COMMA},
        {"-", TokenKind::ZTSL_DASH},
        {"!", TokenKind::ZTSL_EXCLAMATION},
        {"#", TokenKind::PP_HASH},
        {"+", TokenKind::ZTSL_PLUS},
        {"/", TokenKind::ZTSL_SLASH},
        {"<", TokenKind::ZTSL_LEFT_CHEVRON},
        {">", TokenKind::ZTSL_RIGHT_CHEVRON},
        {"(", TokenKind::ZTSL_LEFT_PARENTHESIS},
        {")", TokenKind::ZTSL_RIGHT_PARENTHESIS},
    };
    for (const auto &op : kOperators) {
      // A one-character spelling has a zero second byte, so only its first character is compared.
      if (Peek() != op.spelling[0] || (op.spelling[1] && Peek(1) != op.spelling[1])) continue;
      for (const char *p = op.spelling; *p; ++p) Append(token, *p), Advance();
      token.kind = op.kind;
      return;
    }
    Append(token, c);
    Advance();
    // Any other single character comes back as PP_RESERVED and is left for the caller to judge.
    token.kind = TokenKind::PP_RESERVED;
    return;
  }
}

}  // namespace ShaderTool
