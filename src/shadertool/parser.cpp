/*
 * Feeds tokens from the tokenizer to the generated ZTSL parser and runs one parse with semantic
 * checks. Parse sets up a fresh ParseContext; the parser pulls tokens through Lex and reports
 * through SyntaxError. The analyzer checks the program only after a successful parse.
 */
#include "shadertool/parser.h"

#include "shadertool/translation_log.h"
#include "ztsl_parser.hpp"

namespace ShaderTool {

namespace {

// Token kinds of the tokenizer to those of the generated parser.
const int kParserTokens[] = {ZTSLEOF,
#define ZT_PARSER_TOKEN(name) name,
                             ZTSL_TOKEN_KINDS(ZT_PARSER_TOKEN)
#undef ZT_PARSER_TOKEN
};

}  // namespace

int ParseContext::Lex(ZtslSemantic &value) {
  // After a nesting error the parse ends quietly: the error token with no
  // rule to recover makes the parser give up.
  if (analyzer.NestingExceeded()) return ZTSLerror;
  tokenizer.Next(token);
  // Reset so that nothing from the previous token's semantic value carries over.
  value = ZtslSemantic{};
  value.line = token.line;
  value.column = token.column;
  value.file = token.file;
  value.token = int(token.kind);
  value.int_value = token.int_value;
  value.float_value = token.float_value;
  value.bool_value = token.bool_value;
  value.declared.type = analyzer.BasicTypeOf(int(token.kind));
  value.declared.is_const = false;
  value.declared.struct_specifier = false;
  value.declared.line = token.line;
  value.declared.column = token.column;
  value.declared.file = token.file;
  switch (token.kind) {
    case TokenKind::ZTSL_IDENTIFIER:
    case TokenKind::ZTSL_USER_TYPE:
    case TokenKind::ZTSL_INT_CONSTANT:
    case TokenKind::ZTSL_UINT_CONSTANT:
    case TokenKind::ZTSL_FLOAT_CONSTANT:
    case TokenKind::ZTSL_BOOL_CONSTANT:
      // The text is kept in the context so that value.text does not point into token, which the
      // next Lex call overwrites.
      strings.push_back(token.text);
      value.text = strings.back().c_str();
      break;
    default: value.text = ""; break;
  }
  const int kind = int(token.kind);
  // Entry 0 is end of input and the rest follow ZTSL_TOKEN_KINDS order, so a kind indexes the
  // table directly; any other kind becomes the undefined token.
  if (kind >= 0 && kind < int(sizeof kParserTokens / sizeof kParserTokens[0])) return kParserTokens[kind];
  return ZTSLUNDEF;
}

void ParseContext::SyntaxError(const char *message) {
  // A token with no file is reported with an empty file name.
  log.CompilerError(token.file ? *token.file : std::string(), token.line, token.column, message);
}

bool ShaderProgram::Parse(const ShaderDescription &description, ShaderType shader_type, const std::string &file_name,
                          std::string_view preprocessed, int first_line, TranslationLog &log) {
  tree_.Clear();
  context_ = std::make_unique<ParseContext>(tree_, log);
  const int errors_before = log.ErrorCount();
  context_->tokenizer.SetStrict(true);
  context_->tokenizer.Start(file_name, preprocessed, first_line, false);
  context_->analyzer.Begin(description, shader_type, file_name);
  const int result = ztslparse(context_.get());
  if (result == 0) context_->analyzer.CheckProgram();
  // Only errors logged during this call count: with 2 already in the log, a clean parse whose
  // check adds one gives 3 != 2, so this returns false.
  return result == 0 && log.ErrorCount() == errors_before;
}

}  // namespace ShaderTool
