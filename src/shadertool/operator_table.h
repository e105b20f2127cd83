// Which operand types each ZTSL operator accepts and what it yields. Built
// once from families of entries (same-type arithmetic, vector with scalar,
// vector times matrix, ...).
#pragma once
#include <vector>

#include "shadertool/syntax_tree.h"
#include "shadertool/types.h"

namespace ShaderTool {

struct OperatorEntry {
  Operator op;
  Type left;
  Type right;  // void for unary operators
  Type result;
};

const std::vector<OperatorEntry> &OperatorTable();
// The entry for these operand types, or null. Unary operators pass a void
// right operand.
const OperatorEntry *FindOperator(Operator op, const Type &left, const Type &right);

}  // namespace ShaderTool
