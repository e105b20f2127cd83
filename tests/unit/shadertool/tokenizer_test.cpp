/*
 * Tests the ZTSL tokenizer: numeric literal forms and their values; keyword, reserved word and
 * user type classification; the token length limit; operator matching; line and column tracking,
 * including @f line markers; and comment stripping. Tokens drives a new Tokenizer up to the end
 * token. One test steps a single tokenizer by hand so it can register a user type between tokens.
 * Logs are compared as whole texts, with positions given as file(line:column) counted from 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shadertool/tokenizer.h"
#include "shadertool/translation_log.h"

using namespace ShaderTool;

namespace {

// Tokens name their file through the tokenizer, which must outlive them.
std::vector<Token> Tokens(const std::string &text, TranslationLog &log, bool strict = true) {
  // Static, so every tokenizer lives until the program ends, and each call adds one more.
  static std::vector<std::unique_ptr<Tokenizer>> tokenizers;
  tokenizers.push_back(std::make_unique<Tokenizer>(&log));
  Tokenizer &tokenizer = *tokenizers.back();
  tokenizer.SetStrict(strict);
  tokenizer.Start("t.ztsl", text, 1, false);
  std::vector<Token> tokens;
  Token token;
  do {
    tokenizer.Next(token);
    tokens.push_back(token);
  } while (token.kind != TokenKind::kEnd);
  return tokens;
}

TEST(Tokenizer, NumericLiterals) {
  const struct {
    const char *text;
    TokenKind kind;
    uint32_t int_value;
    float float_value;
    const char *log;
  } cases[] = {
      {"42", TokenKind::ZTSL_INT_CONSTANT, 42, 0, ""},
      {"012", TokenKind::ZTSL_INT_CONSTANT, 10, 0, ""},
      {"019", TokenKind::ZTSL_INT_CONSTANT, 0, 0, "t.ztsl(1:1) error: unexpected digit in octal literal.\n"},
      {"0x1Fu", TokenKind::ZTSL_UINT_CONSTANT, 31, 0, ""},
      {"0X1f", TokenKind::ZTSL_INT_CONSTANT, 31, 0, ""},
      {"7U", TokenKind::ZTSL_UINT_CONSTANT, 7, 0, ""},
      {"4294967295u", TokenKind::ZTSL_UINT_CONSTANT, 4294967295u, 0, ""},
      {"0", TokenKind::ZTSL_INT_CONSTANT, 0, 0, ""},
      {"1.5f", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 1.5f, ""},
      {".5", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 0.5f, ""},
      {"2e-3", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 2e-3f, ""},
      {"3.", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 3.0f, ""},
      {"0.25F", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 0.25f, ""},
      {"09.5", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 9.5f, ""},
      {"1e", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 1.0f,
       "t.ztsl(1:3) error: unexpected character in floating point literal.\n"},
      {"1e+", TokenKind::ZTSL_FLOAT_CONSTANT, 0, 1.0f,
       "t.ztsl(1:4) error: unexpected character in floating point literal.\n"},
  };
  // A leading 0 means octal, so 012 is 10 and 019 is an error, but 09.5 is a valid float. An
  // incomplete exponent is reported at the column just past the text, and the value read so far is
  // kept.
  for (const auto &c : cases) {
    TranslationLog log;
    const auto tokens = Tokens(c.text, log);
    ASSERT_EQ(tokens.size(), 2u) << c.text;
    EXPECT_EQ(tokens[0].kind, c.kind) << c.text;
    if (c.kind == TokenKind::ZTSL_FLOAT_CONSTANT) {
      EXPECT_FLOAT_EQ(tokens[0].float_value, c.float_value) << c.text;
    } else if (*c.log == '\0') {
      EXPECT_EQ(tokens[0].int_value, c.int_value) << c.text;
    }
    // The token text keeps the literal exactly as written, prefix and suffix included.
    EXPECT_EQ(tokens[0].text, c.text) << c.text;
    EXPECT_EQ(log.Text(), c.log) << c.text;
  }
}

TEST(Tokenizer, NamesKeywordsReservedWordsAndUserTypes) {
  TranslationLog log;
  Tokenizer tokenizer(&log);
  tokenizer.SetStrict(true);
  tokenizer.Start("t.ztsl", "float4x4 Light true in switch _hidden Light x", 1, false);
  Token token;
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_FLOAT4X4);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_IDENTIFIER);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_BOOL_CONSTANT);
  EXPECT_TRUE(token.bool_value);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_RESERVED);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_RESERVED);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_IDENTIFIER);
  // A struct declared by now turns its name into a type.
  tokenizer.AddUserType("Light");
  // The first Light, read before AddUserType, came out as an identifier; only tokens after the
  // call see the new type.
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_USER_TYPE);
  tokenizer.Next(token);
  EXPECT_EQ(token.kind, TokenKind::ZTSL_IDENTIFIER);
  // An underscore name still comes out as an identifier, with an error. Columns count from 1, so
  // in starts at 21, after "float4x4 Light true ".
  EXPECT_EQ(log.Text(),
            "t.ztsl(1:21) error: 'in' is a reserved word.\n"
            "t.ztsl(1:24) error: 'switch' is a reserved word.\n"
            "t.ztsl(1:31) error: identifiers must not start with an underscore.\n");

  TranslationLog relaxed;
  // Non-strict mode drops the underscore error.
  Tokens("_internal", relaxed, false);
  EXPECT_EQ(relaxed.Text(), "");
}

TEST(Tokenizer, OverlongTokensAreCutWithOneMessage) {
  TranslationLog log;
  // The 129 a's are cut to 128 but still make a single token, so the rest of an overlong run is
  // consumed with one message. The b run starts at column 131, after the 129 a's and a space.
  const auto tokens = Tokens(std::string(129, 'a') + " " + std::string(200, 'b'), log);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text.size(), 128u);
  EXPECT_EQ(log.Text(),
            "t.ztsl(1:1) error: too many characters in token (maximum is 128).\n"
            "t.ztsl(1:131) error: too many characters in token (maximum is 128).\n");
}

TEST(Tokenizer, OperatorsPositionsAndLineMarkers) {
  TranslationLog log;
  // Operators match the longest form first: <<= before <<, before <=, before <. $ gives kUnknown.
  // A line @f "file" n makes the next line line n of that file and yields no token.
  const auto tokens = Tokens("<<= << <= <\n\t>>= ++ $\n@f \"inc.ztsl\" 7\nx\n@f \"t.ztsl\" 3\ny", log);
  const TokenKind kinds[] = {TokenKind::ZTSL_ASSIGN_LEFT_SHIFT,
                             TokenKind::ZTSL_LEFT_SHIFT_OP,
                             TokenKind::ZTSL_LESS_THAN_EQUAL_OP,
                             TokenKind::ZTSL_LEFT_CHEVRON,
                             TokenKind::ZTSL_ASSIGN_RIGHT_SHIFT,
                             TokenKind::ZTSL_INCREASE_OP,
                             TokenKind::kUnknown,
                             TokenKind::ZTSL_IDENTIFIER,
                             TokenKind::ZTSL_IDENTIFIER,
                             TokenKind::kEnd};
  ASSERT_EQ(tokens.size(), sizeof kinds / sizeof kinds[0]);
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].kind, kinds[i]) << i;
  EXPECT_EQ(tokens[4].line, 2);
  EXPECT_EQ(tokens[4].column, 5);  // a tab counts four columns
  EXPECT_EQ(*tokens[7].file, "inc.ztsl");
  EXPECT_EQ(tokens[7].line, 7);
  EXPECT_EQ(*tokens[8].file, "t.ztsl");
  EXPECT_EQ(tokens[8].line, 3);
}

TEST(Tokenizer, CommentStrippingKeepsPositions) {
  // Block comments become spaces of the same length and keep their newlines, so later positions do
  // not move. An unclosed block comment blanks the rest of the text.
  EXPECT_EQ(StripComments("a/*b\n\tc*/d//e\r\nf"), "a   \n\t   d  \nf");
  EXPECT_EQ(StripComments("a /* open"), "a        ");
  // ClassifySingleToken accepts only text that forms exactly one valid token. Two tokens, or a
  // literal with an error, give kUnknown.
  EXPECT_EQ(Tokenizer::ClassifySingleToken("0x10"), TokenKind::ZTSL_INT_CONSTANT);
  EXPECT_EQ(Tokenizer::ClassifySingleToken("1 2"), TokenKind::kUnknown);
  EXPECT_EQ(Tokenizer::ClassifySingleToken("019"), TokenKind::kUnknown);
}

}  // namespace
