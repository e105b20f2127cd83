/* Directive grammar of the ZTSL preprocessor. Values are computed while the
   rules are reduced; there is no tree. */
%require "3.6"
%define api.pure full
%define api.prefix {pp}
%define api.value.type {ShaderTool::PPSemantic}
%parse-param {ShaderTool::ShaderPreprocessor *pp}
%lex-param {ShaderTool::ShaderPreprocessor *pp}

%code top {
/* The directive parser's stack is as deep as the ZTSL parser's. */
#define YYMAXDEPTH 10000
}

%code requires {
#include "shadertool/preprocessor.h"
}

%code {
static int pplex(PPSTYPE *value, ShaderTool::ShaderPreprocessor *pp) { return pp->Lex(*value); }
static void pperror(ShaderTool::ShaderPreprocessor *pp, const char *message) { pp->SyntaxError(message); }
}

%token PP_DEFINE PP_ELIF PP_ELSE PP_ENDIF PP_IF PP_INCLUDE PP_DEFINED_OP
%token PP_FLOAT_CONSTANT PP_INT_CONSTANT PP_STRING_LITERAL PP_IDENTIFIER
%token PP_GREATER_THAN_EQUAL_OP PP_LESS_THAN_EQUAL_OP PP_EQUAL_OP PP_NOT_EQUAL_OP
%token PP_LOGICAL_AND_OP PP_LOGICAL_OR_OP
%token PP_ASTERISK PP_COMMA PP_DASH PP_EXCLAMATION PP_HASH PP_PLUS PP_SLASH
%token PP_LEFT_CHEVRON PP_RIGHT_CHEVRON PP_LEFT_PARENTHESIS PP_RIGHT_PARENTHESIS
%token PP_NON_PREPROCESSOR_LINE PP_RESERVED

%start translation_unit

%%

constant
  : PP_FLOAT_CONSTANT { $$ = $1; }
  | PP_IDENTIFIER { $$ = pp->Constant($1); }
  | PP_INT_CONSTANT { $$ = $1; }
  ;

primary_expression
  : constant { $$ = $1; }
  | PP_LEFT_PARENTHESIS expression PP_RIGHT_PARENTHESIS { $$ = $2; $$.line = $1.line; $$.column = $1.column; }
  ;

postfix_expression
  : primary_expression { $$ = $1; }
  | function_call { $$ = $1; }
  ;

function_call
  : function_call_header_with_parameters PP_RIGHT_PARENTHESIS { $$ = pp->Call($1); }
  | function_call_header_no_parameters PP_RIGHT_PARENTHESIS { $$ = pp->Call($1); }
  ;

function_call_header_no_parameters
  : function_call_header { $$ = $1; }
  ;

function_call_header_with_parameters
  : function_call_header PP_STRING_LITERAL { $$ = pp->CallArgument($1, $2); }
  | function_call_header logical_or_expression { $$ = pp->CallArgument($1, $2); }
  | function_call_header_with_parameters PP_COMMA PP_STRING_LITERAL { $$ = pp->CallArgument($1, $3); }
  | function_call_header_with_parameters PP_COMMA logical_or_expression { $$ = pp->CallArgument($1, $3); }
  ;

function_call_header
  : PP_IDENTIFIER PP_LEFT_PARENTHESIS { $$ = $1; $$.argument_count = 0; }
  ;

unary_expression
  : postfix_expression { $$ = $1; }
  | PP_DEFINED_OP PP_LEFT_PARENTHESIS PP_IDENTIFIER PP_RIGHT_PARENTHESIS { $$ = pp->Defined($3); }
  | PP_DASH unary_expression { $$ = pp->Unary('-', $2, $1); }
  | PP_EXCLAMATION unary_expression { $$ = pp->Unary('!', $2, $1); }
  ;

multiplicative_expression
  : unary_expression { $$ = $1; }
  | multiplicative_expression PP_ASTERISK unary_expression { $$ = pp->Binary("*", $1, $3, $2); }
  | multiplicative_expression PP_SLASH unary_expression { $$ = pp->Binary("/", $1, $3, $2); }
  ;

additive_expression
  : multiplicative_expression { $$ = $1; }
  | additive_expression PP_PLUS multiplicative_expression { $$ = pp->Binary("+", $1, $3, $2); }
  | additive_expression PP_DASH multiplicative_expression { $$ = pp->Binary("-", $1, $3, $2); }
  ;

relational_expression
  : additive_expression { $$ = $1; }
  | relational_expression PP_LEFT_CHEVRON additive_expression { $$ = pp->Binary("<", $1, $3, $2); }
  | relational_expression PP_RIGHT_CHEVRON additive_expression { $$ = pp->Binary(">", $1, $3, $2); }
  | relational_expression PP_LESS_THAN_EQUAL_OP additive_expression { $$ = pp->Binary("<=", $1, $3, $2); }
  | relational_expression PP_GREATER_THAN_EQUAL_OP additive_expression { $$ = pp->Binary(">=", $1, $3, $2); }
  ;

equality_expression
  : relational_expression { $$ = $1; }
  | equality_expression PP_EQUAL_OP relational_expression { $$ = pp->Binary("==", $1, $3, $2); }
  | equality_expression PP_NOT_EQUAL_OP relational_expression { $$ = pp->Binary("!=", $1, $3, $2); }
  ;

logical_and_expression
  : equality_expression { $$ = $1; }
  | logical_and_expression PP_LOGICAL_AND_OP equality_expression { $$ = pp->Binary("&&", $1, $3, $2); }
  ;

logical_or_expression
  : logical_and_expression { $$ = $1; }
  | logical_or_expression PP_LOGICAL_OR_OP logical_and_expression { $$ = pp->Binary("||", $1, $3, $2); }
  ;

expression
  : logical_or_expression { $$ = $1; }
  ;

define_directive_declaration
  : PP_HASH PP_DEFINE PP_IDENTIFIER { pp->Define($1, $3, nullptr); }
  | PP_HASH PP_DEFINE PP_IDENTIFIER PP_STRING_LITERAL { pp->Define($1, $3, &$4); }
  | PP_HASH PP_DEFINE PP_IDENTIFIER expression { pp->Define($1, $3, &$4); }
  ;

elif_directive_declaration
  : PP_HASH PP_ELIF expression { pp->Elif($1, $3); }
  ;

else_directive_declaration
  : PP_HASH PP_ELSE { pp->Else($1); }
  ;

endif_directive_declaration
  : PP_HASH PP_ENDIF { pp->Endif($1); }
  ;

if_directive_declaration
  : PP_HASH PP_IF expression { pp->If($1, $3); }
  ;

include_declaration
  : PP_HASH PP_INCLUDE PP_STRING_LITERAL { pp->Include($1, $3); }
  | PP_HASH PP_INCLUDE constant { pp->Include($1, $3); }
  ;

directive_declaration
  : define_directive_declaration
  | elif_directive_declaration
  | else_directive_declaration
  | endif_directive_declaration
  | if_directive_declaration
  | include_declaration
  ;

non_preprocessor_line
  : PP_NON_PREPROCESSOR_LINE { pp->Line($1); }
  ;

declaration
  : directive_declaration
  | non_preprocessor_line
  ;

translation_unit
  : %empty
  | translation_unit declaration
  ;

%%
