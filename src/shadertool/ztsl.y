/* The ZTSL grammar. Actions build the syntax tree and hand each construct
   to the semantic analyser as it is reduced. */
%require "3.6"
%define api.pure full
%define api.prefix {ztsl}
%define api.value.type {ShaderTool::ZtslSemantic}
%parse-param {ShaderTool::ParseContext *ctx}
%lex-param {ShaderTool::ParseContext *ctx}
/* else binds to the nearest if */
%expect 1

%code top {
/* A parser stack deeper than this ends with "memory exhausted". */
#define YYMAXDEPTH 10000
}

%code requires {
#include "shadertool/parser.h"
}

%code {
#include "shadertool/translation_log.h"
using ShaderTool::Node;
using ShaderTool::NodeKind;
using ShaderTool::Operator;
static int ztsllex(ZTSLSTYPE *value, ShaderTool::ParseContext *ctx) { return ctx->Lex(*value); }
static void ztslerror(ShaderTool::ParseContext *ctx, const char *message) { ctx->SyntaxError(message); }
#define S (ctx->analyzer)
#define MAKE(kind, at) ctx->Make(NodeKind::kind, at)

static Node *MakeUnary(ShaderTool::ParseContext *ctx, const ZTSLSTYPE &at, Operator op, Node *operand) {
  // A node is placed at its first token: the operator, or the operand of a
  // postfix operator.
  const bool postfix = op == Operator::kPostIncrement || op == Operator::kPostDecrement;
  Node *node = postfix ? ctx->tree.Make(NodeKind::kUnary, operand->line, operand->column, operand->file)
                       : ctx->Make(NodeKind::kUnary, at);
  node->op = op;
  node->Add(operand);
  return ctx->analyzer.Unary(node);
}
static Node *MakeBinary(ShaderTool::ParseContext *ctx, const ZTSLSTYPE &, Operator op, Node *left, Node *right) {
  Node *node = ctx->tree.Make(NodeKind::kBinary, left->line, left->column, left->file);
  node->op = op;
  node->Add(left);
  node->Add(right);
  return ctx->analyzer.Binary(node);
}
static Node *MakeLiteral(ShaderTool::ParseContext *ctx, const ZTSLSTYPE &token, ShaderTool::LiteralKind kind) {
  Node *node = ctx->Make(NodeKind::kLiteral, token);
  node->literal_kind = kind;
  node->text = token.text;
  node->int_value = token.int_value;
  node->float_value = token.float_value;
  node->bool_value = token.bool_value;
  return ctx->analyzer.Literal(node);
}
static Node *Statement(ShaderTool::ParseContext *ctx, Node *node) { return ctx->analyzer.Track(node); }
}

%token ZTSL_BOOL ZTSL_FLOAT ZTSL_FLOAT2 ZTSL_FLOAT3 ZTSL_FLOAT4 ZTSL_FLOAT2X2 ZTSL_FLOAT3X3 ZTSL_FLOAT4X4
%token ZTSL_INT ZTSL_INT2 ZTSL_INT3 ZTSL_INT4 ZTSL_UINT ZTSL_UINT2 ZTSL_UINT3 ZTSL_UINT4 ZTSL_VOID
%token ZTSL_TEXTURE2D ZTSL_TEXTURE3D ZTSL_TEXTURECUBE ZTSL_USER_TYPE
%token ZTSL_BREAK ZTSL_CONST ZTSL_CONTINUE ZTSL_DISCARD ZTSL_DO ZTSL_ELSE ZTSL_FOR ZTSL_IF ZTSL_RETURN
%token ZTSL_STRUCT ZTSL_WHILE
%token ZTSL_BOOL_CONSTANT ZTSL_INT_CONSTANT ZTSL_UINT_CONSTANT ZTSL_FLOAT_CONSTANT ZTSL_IDENTIFIER
%token ZTSL_INCREASE_OP ZTSL_DECREASE_OP ZTSL_LEFT_SHIFT_OP ZTSL_RIGHT_SHIFT_OP
%token ZTSL_LESS_THAN_EQUAL_OP ZTSL_GREATER_THAN_EQUAL_OP ZTSL_EQUAL_OP ZTSL_NOT_EQUAL_OP
%token ZTSL_LOGICAL_AND_OP ZTSL_LOGICAL_OR_OP
%token ZTSL_ASSIGN_ADD ZTSL_ASSIGN_SUBTRACT ZTSL_ASSIGN_MULTIPLY ZTSL_ASSIGN_DIVIDE ZTSL_ASSIGN_MODULO
%token ZTSL_ASSIGN_LEFT_SHIFT ZTSL_ASSIGN_RIGHT_SHIFT ZTSL_ASSIGN_AND ZTSL_ASSIGN_OR ZTSL_ASSIGN_XOR
%token ZTSL_AMPERSAND ZTSL_ASTERISK ZTSL_CARET ZTSL_COLON ZTSL_COMMA ZTSL_DASH ZTSL_EQUAL ZTSL_EXCLAMATION
%token ZTSL_PERCENT ZTSL_PERIOD ZTSL_PLUS ZTSL_QUESTION ZTSL_SEMICOLON ZTSL_SLASH ZTSL_TILDE ZTSL_VERTICAL_BAR
%token ZTSL_LEFT_BRACE ZTSL_RIGHT_BRACE ZTSL_LEFT_BRACKET ZTSL_RIGHT_BRACKET ZTSL_LEFT_CHEVRON
%token ZTSL_RIGHT_CHEVRON ZTSL_LEFT_PARENTHESIS ZTSL_RIGHT_PARENTHESIS
%token ZTSL_RESERVED

%start translation_unit

%%

variable_identifier
  : ZTSL_IDENTIFIER { Node *n = MAKE(kVariable, $1); n->text = $1.text; $$.node = S.Reference(n); }
  ;

primary_expression
  : variable_identifier { $$ = $1; }
  | ZTSL_INT_CONSTANT { $$.node = MakeLiteral(ctx, $1, ShaderTool::LiteralKind::kInt); }
  | ZTSL_UINT_CONSTANT { $$.node = MakeLiteral(ctx, $1, ShaderTool::LiteralKind::kUint); }
  | ZTSL_FLOAT_CONSTANT { $$.node = MakeLiteral(ctx, $1, ShaderTool::LiteralKind::kFloat); }
  | ZTSL_BOOL_CONSTANT { $$.node = MakeLiteral(ctx, $1, ShaderTool::LiteralKind::kBool); }
  | ZTSL_LEFT_PARENTHESIS expression ZTSL_RIGHT_PARENTHESIS {
      $$ = $2;
      $$.node->parenthesized = true;
    }
  ;

postfix_expression
  : primary_expression { $$ = $1; }
  | postfix_expression ZTSL_LEFT_BRACKET integer_expression ZTSL_RIGHT_BRACKET {
      $$.node = S.Index($1.node, $3.node, MAKE(kIndex, $2));
    }
  | function_call { $$ = $1; }
  | postfix_expression ZTSL_PERIOD ZTSL_IDENTIFIER {
      Node *n = MAKE(kMember, $3);
      n->text = $3.text;
      $$.node = S.Member($1.node, n);
    }
  | postfix_expression ZTSL_INCREASE_OP { $$.node = MakeUnary(ctx, $2, Operator::kPostIncrement, $1.node); }
  | postfix_expression ZTSL_DECREASE_OP { $$.node = MakeUnary(ctx, $2, Operator::kPostDecrement, $1.node); }
  ;

integer_expression
  : expression { $$ = $1; }
  ;

function_call
  : function_call_or_method { $$.node = S.Call($1.node); }
  ;

function_call_or_method
  : function_call_generic { $$ = $1; }
  ;

function_call_generic
  : function_call_header_with_parameters ZTSL_RIGHT_PARENTHESIS { $$ = $1; }
  | function_call_header_no_parameters ZTSL_RIGHT_PARENTHESIS { $$ = $1; }
  ;

function_call_header_no_parameters
  : function_call_header { $$ = $1; }
  ;

function_call_header_with_parameters
  : function_call_header assignment_expression { $$ = $1; $$.node->Add($2.node); }
  | function_call_header_with_parameters ZTSL_COMMA assignment_expression { $$ = $1; $$.node->Add($3.node); }
  ;

function_call_header
  : function_identifier ZTSL_LEFT_PARENTHESIS { $$ = $1; }
  ;

function_identifier
  : type_specifier {
      Node *n = MAKE(kCall, $1.declared);
      n->callee = ShaderTool::CalleeKind::kConstructor;
      n->type = $1.declared.type;
      $$.node = n;
    }
  | ZTSL_IDENTIFIER {
      Node *n = MAKE(kCall, $1);
      n->text = $1.text;
      $$.node = n;
    }
  ;

unary_expression
  : postfix_expression { $$ = $1; }
  | ZTSL_INCREASE_OP unary_expression { $$.node = MakeUnary(ctx, $1, Operator::kPreIncrement, $2.node); }
  | ZTSL_DECREASE_OP unary_expression { $$.node = MakeUnary(ctx, $1, Operator::kPreDecrement, $2.node); }
  | unary_operator unary_expression { $$.node = MakeUnary(ctx, $1, $1.op, $2.node); }
  ;

unary_operator
  : ZTSL_PLUS { $$ = $1; $$.op = Operator::kPlus; }
  | ZTSL_DASH { $$ = $1; $$.op = Operator::kMinus; }
  | ZTSL_EXCLAMATION { $$ = $1; $$.op = Operator::kNot; }
  | ZTSL_TILDE { $$ = $1; $$.op = Operator::kBitNot; }
  ;

multiplicative_expression
  : unary_expression { $$ = $1; }
  | multiplicative_expression ZTSL_ASTERISK unary_expression { $$.node = MakeBinary(ctx, $2, Operator::kMultiply, $1.node, $3.node); }
  | multiplicative_expression ZTSL_SLASH unary_expression { $$.node = MakeBinary(ctx, $2, Operator::kDivide, $1.node, $3.node); }
  | multiplicative_expression ZTSL_PERCENT unary_expression { $$.node = MakeBinary(ctx, $2, Operator::kModulo, $1.node, $3.node); }
  ;

additive_expression
  : multiplicative_expression { $$ = $1; }
  | additive_expression ZTSL_PLUS multiplicative_expression { $$.node = MakeBinary(ctx, $2, Operator::kAdd, $1.node, $3.node); }
  | additive_expression ZTSL_DASH multiplicative_expression { $$.node = MakeBinary(ctx, $2, Operator::kSubtract, $1.node, $3.node); }
  ;

shift_expression
  : additive_expression { $$ = $1; }
  | shift_expression ZTSL_LEFT_SHIFT_OP additive_expression { $$.node = MakeBinary(ctx, $2, Operator::kLeftShift, $1.node, $3.node); }
  | shift_expression ZTSL_RIGHT_SHIFT_OP additive_expression { $$.node = MakeBinary(ctx, $2, Operator::kRightShift, $1.node, $3.node); }
  ;

relational_expression
  : shift_expression { $$ = $1; }
  | relational_expression ZTSL_LEFT_CHEVRON shift_expression { $$.node = MakeBinary(ctx, $2, Operator::kLess, $1.node, $3.node); }
  | relational_expression ZTSL_RIGHT_CHEVRON shift_expression { $$.node = MakeBinary(ctx, $2, Operator::kGreater, $1.node, $3.node); }
  | relational_expression ZTSL_LESS_THAN_EQUAL_OP shift_expression { $$.node = MakeBinary(ctx, $2, Operator::kLessEqual, $1.node, $3.node); }
  | relational_expression ZTSL_GREATER_THAN_EQUAL_OP shift_expression { $$.node = MakeBinary(ctx, $2, Operator::kGreaterEqual, $1.node, $3.node); }
  ;

equality_expression
  : relational_expression { $$ = $1; }
  | equality_expression ZTSL_EQUAL_OP relational_expression { $$.node = MakeBinary(ctx, $2, Operator::kEqual, $1.node, $3.node); }
  | equality_expression ZTSL_NOT_EQUAL_OP relational_expression { $$.node = MakeBinary(ctx, $2, Operator::kNotEqual, $1.node, $3.node); }
  ;

and_expression
  : equality_expression { $$ = $1; }
  | and_expression ZTSL_AMPERSAND equality_expression { $$.node = MakeBinary(ctx, $2, Operator::kBitAnd, $1.node, $3.node); }
  ;

exclusive_or_expression
  : and_expression { $$ = $1; }
  | exclusive_or_expression ZTSL_CARET and_expression { $$.node = MakeBinary(ctx, $2, Operator::kBitXor, $1.node, $3.node); }
  ;

inclusive_or_expression
  : exclusive_or_expression { $$ = $1; }
  | inclusive_or_expression ZTSL_VERTICAL_BAR exclusive_or_expression { $$.node = MakeBinary(ctx, $2, Operator::kBitOr, $1.node, $3.node); }
  ;

logical_and_expression
  : inclusive_or_expression { $$ = $1; }
  | logical_and_expression ZTSL_LOGICAL_AND_OP inclusive_or_expression { $$.node = MakeBinary(ctx, $2, Operator::kLogicalAnd, $1.node, $3.node); }
  ;

logical_or_expression
  : logical_and_expression { $$ = $1; }
  | logical_or_expression ZTSL_LOGICAL_OR_OP logical_and_expression { $$.node = MakeBinary(ctx, $2, Operator::kLogicalOr, $1.node, $3.node); }
  ;

conditional_expression
  : logical_or_expression { $$ = $1; }
  | logical_or_expression ZTSL_QUESTION expression ZTSL_COLON assignment_expression {
      Node *n = ctx->tree.Make(NodeKind::kConditional, $1.node->line, $1.node->column, $1.node->file);
      n->Add($1.node);
      n->Add($3.node);
      n->Add($5.node);
      $$.node = S.Conditional(n);
    }
  ;

assignment_expression
  : conditional_expression { $$ = $1; }
  | unary_expression assignment_operator assignment_expression {
      Node *n = ctx->tree.Make(NodeKind::kAssignment, $1.node->line, $1.node->column, $1.node->file);
      n->op = $2.op;
      n->Add($1.node);
      n->Add($3.node);
      $$.node = S.Assign(n);
    }
  ;

assignment_operator
  : ZTSL_EQUAL { $$ = $1; $$.op = Operator::kAssign; }
  | ZTSL_ASSIGN_MULTIPLY { $$ = $1; $$.op = Operator::kMultiplyAssign; }
  | ZTSL_ASSIGN_DIVIDE { $$ = $1; $$.op = Operator::kDivideAssign; }
  | ZTSL_ASSIGN_MODULO { $$ = $1; $$.op = Operator::kModuloAssign; }
  | ZTSL_ASSIGN_ADD { $$ = $1; $$.op = Operator::kAddAssign; }
  | ZTSL_ASSIGN_SUBTRACT { $$ = $1; $$.op = Operator::kSubtractAssign; }
  | ZTSL_ASSIGN_LEFT_SHIFT { $$ = $1; $$.op = Operator::kLeftShiftAssign; }
  | ZTSL_ASSIGN_RIGHT_SHIFT { $$ = $1; $$.op = Operator::kRightShiftAssign; }
  | ZTSL_ASSIGN_AND { $$ = $1; $$.op = Operator::kAndAssign; }
  | ZTSL_ASSIGN_XOR { $$ = $1; $$.op = Operator::kXorAssign; }
  | ZTSL_ASSIGN_OR { $$ = $1; $$.op = Operator::kOrAssign; }
  ;

expression
  : assignment_expression { $$ = $1; }
  ;

declaration
  : function_prototype ZTSL_SEMICOLON { S.DeclarePrototype($1.node); $$ = $1; }
  | init_declarator_list ZTSL_SEMICOLON {
      if ($1.node->children.empty()) S.CheckBareDeclaration($1.node);
      $$ = $1;
    }
  ;

function_prototype
  : function_declarator ZTSL_RIGHT_PARENTHESIS { $$ = $1; }
  ;

function_declarator
  : function_header { $$ = $1; }
  | function_header_with_parameters { $$ = $1; }
  ;

function_header_with_parameters
  : function_header parameter_declaration { $$ = $1; $$.node->Add($2.node); }
  | function_header_with_parameters ZTSL_COMMA parameter_declaration { $$ = $1; $$.node->Add($3.node); }
  ;

function_header
  : fully_specified_type ZTSL_IDENTIFIER ZTSL_LEFT_PARENTHESIS {
      Node *n = MAKE(kFunctionDefinition, $1.declared);
      n->text = $2.text;
      $$.node = S.FunctionHeader($1.declared, n);
    }
  ;

parameter_declarator
  : type_specifier ZTSL_IDENTIFIER {
      Node *n = MAKE(kParameter, $1.declared);
      n->type = $1.declared.type;
      n->text = $2.text;
      $$.node = n;
    }
  | type_specifier ZTSL_IDENTIFIER array_specifier {
      Node *n = MAKE(kParameter, $1.declared);
      n->type = $1.declared.type;
      n->text = $2.text;
      n->array_size = $3.array_size;
      if ($3.array_size > 0) n->type.array = $3.array_size;
      else ctx->log.CompilerError(*n->file, n->line, n->column, $3.array_size == -1 ? "invalid declaration." : "array size must be larger than 0.");
      $$.node = n;
    }
  ;

parameter_declaration
  : type_qualifier parameter_declarator { $$ = $2; $$.node->is_const = true; }
  | parameter_declarator { $$ = $1; }
  | type_qualifier parameter_type_specifier { $$ = $2; $$.node->is_const = true; }
  | parameter_type_specifier { $$ = $1; }
  ;

parameter_type_specifier
  : type_specifier {
      Node *n = MAKE(kParameter, $1.declared);
      n->type = $1.declared.type;
      $$.node = n;
    }
  ;

init_declarator_list
  : single_declaration { $$ = $1; }
  | init_declarator_list ZTSL_COMMA ZTSL_IDENTIFIER {
      Node *d = MAKE(kDeclarator, $3);
      d->text = $3.text;
      S.DeclareVariable($1.node, d, false);
      $$ = $1;
    }
  | init_declarator_list ZTSL_COMMA ZTSL_IDENTIFIER ZTSL_EQUAL initializer {
      Node *d = MAKE(kDeclarator, $3);
      d->text = $3.text;
      d->Add($5.node);
      S.DeclareVariable($1.node, d, false);
      $$ = $1;
    }
  ;

single_declaration
  : fully_specified_type {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      if ($1.declared.struct_specifier && !$1.declared.type.IsError()) list->struct_type = $1.declared.type.structure;
      $$.node = list;
    }
  | fully_specified_type ZTSL_IDENTIFIER {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      if ($1.declared.struct_specifier && !$1.declared.type.IsError()) list->struct_type = $1.declared.type.structure;
      Node *d = MAKE(kDeclarator, $2);
      d->text = $2.text;
      S.DeclareVariable(list, d, false);
      $$.node = list;
    }
  | fully_specified_type ZTSL_IDENTIFIER array_specifier {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      if ($1.declared.struct_specifier && !$1.declared.type.IsError()) list->struct_type = $1.declared.type.structure;
      Node *d = MAKE(kDeclarator, $2);
      d->text = $2.text;
      d->array_size = $3.array_size;
      S.DeclareVariable(list, d, false);
      $$.node = list;
    }
  | fully_specified_type ZTSL_IDENTIFIER array_specifier ZTSL_EQUAL ZTSL_LEFT_BRACE initializer_list ZTSL_RIGHT_BRACE {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      if ($1.declared.struct_specifier && !$1.declared.type.IsError()) list->struct_type = $1.declared.type.structure;
      Node *d = MAKE(kDeclarator, $2);
      d->text = $2.text;
      d->array_size = $3.array_size;
      d->Add($6.node);
      S.DeclareVariable(list, d, true);
      $$.node = S.Track(list);
    }
  | fully_specified_type ZTSL_IDENTIFIER ZTSL_EQUAL initializer {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      if ($1.declared.struct_specifier && !$1.declared.type.IsError()) list->struct_type = $1.declared.type.structure;
      Node *d = MAKE(kDeclarator, $2);
      d->text = $2.text;
      d->Add($4.node);
      S.DeclareVariable(list, d, false);
      $$.node = list;
    }
  ;

fully_specified_type
  : type_specifier { $$ = $1; $$.declared.is_const = false; }
  | type_qualifier type_specifier {
      $$ = $2;
      $$.declared.is_const = true;
      $$.declared.line = $1.line;
      $$.declared.column = $1.column;
      $$.declared.file = $1.file;
      S.CheckDeclaredType($$.declared);
    }
  ;

type_qualifier
  : single_type_qualifier { $$ = $1; }
  ;

single_type_qualifier
  : storage_qualifier { $$ = $1; }
  ;

storage_qualifier
  : ZTSL_CONST { $$ = $1; }
  ;

type_specifier
  : type_specifier_nonarray { $$ = $1; }
  ;

array_specifier
  : ZTSL_LEFT_BRACKET ZTSL_RIGHT_BRACKET { $$ = $1; $$.array_size = -1; }
  | ZTSL_LEFT_BRACKET ZTSL_INT_CONSTANT ZTSL_RIGHT_BRACKET {
      $$ = $1;
      $$.array_size = $2.int_value >= 1 && $2.int_value <= 0x7fffffffu ? int($2.int_value) : -2;
    }
  ;

type_specifier_nonarray
  : ZTSL_VOID { $$ = $1; }
  | ZTSL_FLOAT { $$ = $1; }
  | ZTSL_INT { $$ = $1; }
  | ZTSL_UINT { $$ = $1; }
  | ZTSL_BOOL { $$ = $1; }
  | ZTSL_FLOAT2 { $$ = $1; }
  | ZTSL_FLOAT3 { $$ = $1; }
  | ZTSL_FLOAT4 { $$ = $1; }
  | ZTSL_INT2 { $$ = $1; }
  | ZTSL_INT3 { $$ = $1; }
  | ZTSL_INT4 { $$ = $1; }
  | ZTSL_UINT2 { $$ = $1; }
  | ZTSL_UINT3 { $$ = $1; }
  | ZTSL_UINT4 { $$ = $1; }
  | ZTSL_FLOAT2X2 { $$ = $1; }
  | ZTSL_FLOAT3X3 { $$ = $1; }
  | ZTSL_FLOAT4X4 { $$ = $1; }
  | ZTSL_TEXTURE2D { $$ = $1; }
  | ZTSL_TEXTURE3D { $$ = $1; }
  | ZTSL_TEXTURECUBE { $$ = $1; }
  | struct_specifier { $$ = $1; }
  | ZTSL_USER_TYPE { $$ = $1; $$.declared.type = S.UserType($1.text); }
  ;

struct_specifier
  : ZTSL_STRUCT ZTSL_IDENTIFIER ZTSL_LEFT_BRACE struct_declaration_list ZTSL_RIGHT_BRACE {
      $$ = $1;
      Node *at = MAKE(kDeclarationList, $2);
      const ShaderTool::StructType *type = S.DeclareStruct(at, $2.text, $4.node);
      ctx->tokenizer.AddUserType($2.text);
      $$.declared.type = type ? ShaderTool::Type::Struct(type) : ShaderTool::Type::Error();
      $$.declared.struct_specifier = type != nullptr;
    }
  ;

struct_declaration_list
  : struct_declaration { $$ = $1; }
  | struct_declaration_list struct_declaration {
      $$ = $1;
      for (Node *member : $2.node->children) $$.node->Add(member);
    }
  ;

struct_declaration
  : type_specifier struct_declarator_list ZTSL_SEMICOLON {
      $$ = $2;
      for (Node *member : $$.node->children) member->type = $1.declared.type;
    }
  ;

struct_declarator_list
  : struct_declarator {
      Node *list = MAKE(kDeclarationList, $1);
      list->Add($1.node);
      $$ = $1;
      $$.node = list;
    }
  | struct_declarator_list ZTSL_COMMA struct_declarator { $$ = $1; $$.node->Add($3.node); }
  ;

struct_declarator
  : ZTSL_IDENTIFIER {
      Node *member = MAKE(kDeclarator, $1);
      member->text = $1.text;
      $$ = $1;
      $$.node = member;
    }
  ;

initializer
  : assignment_expression { $$ = $1; }
  ;

initializer_list
  : initializer {
      Node *list = MAKE(kInitializerList, $1);
      list->Add($1.node);
      $$.node = list;
    }
  | initializer_list ZTSL_COMMA initializer { $$ = $1; $$.node->Add($3.node); }
  ;

declaration_statement
  : declaration { $$ = $1; }
  ;

statement
  : compound_statement { $$ = $1; }
  | simple_statement { $$ = $1; }
  ;

simple_statement
  : declaration_statement { $$ = $1; }
  | expression_statement { $$ = $1; }
  | selection_statement { $$ = $1; }
  | iteration_statement { $$ = $1; }
  | jump_statement { $$ = $1; }
  ;

compound_statement
  : ZTSL_LEFT_BRACE ZTSL_RIGHT_BRACE { $$.node = MAKE(kBlock, $1); $$.node->scoped = true; }
  | ZTSL_LEFT_BRACE { S.OpenScope(); } statement_list ZTSL_RIGHT_BRACE {
      S.CloseScope();
      $$ = $3;
      $$.node->line = $1.line;
      $$.node->column = $1.column;
      $$.node->file = $1.file;
      $$.node->scoped = true;
    }
  ;

statement_no_new_scope
  : compound_statement_no_new_scope { $$ = $1; }
  | simple_statement { $$ = $1; }
  ;

statement_scoped
  : compound_statement { $$ = $1; }
  | { S.OpenScope(); } simple_statement { S.CloseScope(); $$ = $2; }
  ;

compound_statement_no_new_scope
  : ZTSL_LEFT_BRACE ZTSL_RIGHT_BRACE { $$.node = MAKE(kBlock, $1); }
  | ZTSL_LEFT_BRACE statement_list ZTSL_RIGHT_BRACE {
      $$ = $2;
      $$.node->line = $1.line;
      $$.node->column = $1.column;
      $$.node->file = $1.file;
    }
  ;

statement_list
  : statement {
      Node *block = MAKE(kBlock, $1);
      if ($1.node) block->Add($1.node);
      $$.node = Statement(ctx, block);
    }
  | statement_list statement {
      $$ = $1;
      if ($2.node) $$.node->Add($2.node);
      Statement(ctx, $$.node);
    }
  ;

expression_statement
  : ZTSL_SEMICOLON { $$.node = MAKE(kEmptyStatement, $1); }
  | expression ZTSL_SEMICOLON {
      Node *n = MAKE(kExpressionStatement, $1);
      n->line = $1.node->line;
      n->column = $1.node->column;
      n->file = $1.node->file;
      n->Add($1.node);
      if (n->children[0]->type.base == ShaderTool::BaseType::kIndexBuffer)
        ctx->log.CompilerError(*n->file, n->line, n->column, "buffers of type 'INDEX' must be accessed via loadIndices() only.");
      $$.node = Statement(ctx, n);
    }
  ;

selection_statement
  : ZTSL_IF ZTSL_LEFT_PARENTHESIS expression ZTSL_RIGHT_PARENTHESIS selection_rest_statement {
      Node *n = MAKE(kSelection, $1);
      S.CheckCondition($3.node);
      n->Add($3.node);
      for (Node *branch : $5.node->children) n->Add(branch);
      $$.node = Statement(ctx, n);
    }
  ;

selection_rest_statement
  : statement_scoped ZTSL_ELSE statement_scoped {
      Node *pair = MAKE(kBlock, $1);
      pair->Add($1.node);
      pair->Add($3.node);
      $$.node = pair;
    }
  | statement_scoped {
      Node *pair = MAKE(kBlock, $1);
      pair->Add($1.node);
      $$.node = pair;
    }
  ;

condition
  : expression { $$ = $1; }
  | fully_specified_type ZTSL_IDENTIFIER ZTSL_EQUAL initializer {
      Node *list = MAKE(kDeclarationList, $1.declared);
      list->type = $1.declared.type;
      list->is_const = $1.declared.is_const;
      Node *d = MAKE(kDeclarator, $2);
      d->text = $2.text;
      d->Add($4.node);
      S.DeclareVariable(list, d, false);
      $$.node = list;
    }
  ;

iteration_statement
  : ZTSL_WHILE ZTSL_LEFT_PARENTHESIS { S.OpenScope(); } condition ZTSL_RIGHT_PARENTHESIS statement_no_new_scope {
      S.CloseScope();
      Node *n = MAKE(kWhile, $1);
      S.CheckCondition($4.node);
      n->Add($4.node);
      n->Add($6.node);
      $$.node = Statement(ctx, n);
    }
  | ZTSL_DO statement ZTSL_WHILE ZTSL_LEFT_PARENTHESIS expression ZTSL_RIGHT_PARENTHESIS ZTSL_SEMICOLON {
      Node *n = MAKE(kDoWhile, $1);
      S.CheckCondition($5.node);
      n->Add($2.node);
      n->Add($5.node);
      $$.node = Statement(ctx, n);
    }
  | ZTSL_FOR ZTSL_LEFT_PARENTHESIS { S.OpenScope(); } for_init_statement for_rest_statement ZTSL_RIGHT_PARENTHESIS statement_no_new_scope {
      S.CloseScope();
      Node *n = MAKE(kFor, $1);
      n->Add($4.node);
      S.CheckCondition($5.node->Child(0));
      n->Add($5.node->Child(0));
      n->Add($5.node->Child(1));
      n->Add($7.node);
      $$.node = Statement(ctx, n);
    }
  ;

for_init_statement
  : expression_statement { $$ = $1; }
  | declaration_statement { $$ = $1; }
  ;

conditionopt
  : condition { $$ = $1; }
  | %empty { $$.node = nullptr; }
  ;

for_rest_statement
  : conditionopt ZTSL_SEMICOLON {
      Node *pair = MAKE(kBlock, $2);
      pair->children = {$1.node, nullptr};
      $$.node = pair;
    }
  | conditionopt ZTSL_SEMICOLON expression {
      Node *pair = MAKE(kBlock, $2);
      pair->children = {$1.node, $3.node};
      $$.node = pair;
    }
  ;

jump_statement
  : ZTSL_CONTINUE ZTSL_SEMICOLON { $$.node = MAKE(kContinue, $1); }
  | ZTSL_BREAK ZTSL_SEMICOLON { $$.node = MAKE(kBreak, $1); }
  | ZTSL_RETURN ZTSL_SEMICOLON { $$.node = S.Return(MAKE(kReturn, $1)); }
  | ZTSL_RETURN expression ZTSL_SEMICOLON {
      Node *n = MAKE(kReturn, $1);
      n->Add($2.node);
      $$.node = Statement(ctx, S.Return(n));
    }
  | ZTSL_DISCARD ZTSL_SEMICOLON { $$.node = S.Discard(MAKE(kDiscard, $1)); }
  ;

translation_unit
  : external_declaration {
      Node *unit = MAKE(kTranslationUnit, $1);
      unit->Add($1.node);
      ctx->tree.root = unit;
      $$.node = unit;
    }
  | translation_unit external_declaration { $$ = $1; $$.node->Add($2.node); }
  ;

external_declaration
  : function_definition { $$ = $1; }
  | declaration { $$ = $1; }
  ;

function_definition
  : function_prototype { S.BeginFunctionDefinition($1.node); } compound_statement_no_new_scope {
      $1.node->Add($3.node);
      S.EndFunctionDefinition($1.node);
      $$ = $1;
    }
  ;

%%
