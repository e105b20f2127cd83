/*
 * Builds the operator table once as a flat list of entries, produced by loops over families of
 * types, and answers lookups against it. OperatorTable caches the list in a function-local static.
 * On its first run, FindOperator groups pointers into that list by operator. Lookups match both
 * operand types exactly, so a pair with no entry, such as a float vector with an int scalar, is
 * rejected rather than converted.
 */
#include "shadertool/operator_table.h"

#include <array>

namespace ShaderTool {

namespace {

Type Void() { return Type::Basic(BaseType::kVoid); }
Type Bool() { return Type::Basic(BaseType::kBool); }
Type Scalar(const Type &t) { return Type::Basic(t.base); }

// Starts at index 1, so the type at index 0 gets only the assignment, equality and conditional
// entries from the first loop in Build.
std::vector<Type> Numeric() {  // float, int and uint scalars and vectors, the float matrices
  std::vector<Type> types;
  for (int i = 1; i < kBasicTypeCount; ++i) types.push_back(BasicTypeAt(i));
  return types;
}
std::vector<Type> NonScalars() {  // vectors and matrices
  std::vector<Type> types;
  for (const Type &t : Numeric())
    if (t.size > 1) types.push_back(t);
  return types;
}
std::vector<Type> Integers() {
  std::vector<Type> types;
  for (int i = 1; i <= 4; ++i) types.push_back(Type::Basic(BaseType::kInt, i));
  for (int i = 1; i <= 4; ++i) types.push_back(Type::Basic(BaseType::kUint, i));
  return types;
}
// The float vector with as many components as the matrix size; indexing and vector-times-matrix
// use it as the row type.
Type RowOf(const Type &matrix) { return Type::Basic(BaseType::kFloat, matrix.size); }

std::vector<OperatorEntry> Build() {
  std::vector<OperatorEntry> table;
  auto add = [&table](Operator op, Type l, Type r, Type result) { table.push_back({op, l, r, result}); };

  for (Operator op : {Operator::kAssign, Operator::kEqual, Operator::kNotEqual, Operator::kQuestion, Operator::kColon})
    for (int i = 0; i < kBasicTypeCount; ++i) {
      const Type t = BasicTypeAt(i);
      // Equality yields bool; assignment and both halves of ?: yield the operand type, so the two
      // branches of a conditional must already agree.
      add(op, t, t, op == Operator::kEqual || op == Operator::kNotEqual ? Bool() : t);
    }
  add(Operator::kNot, Bool(), Void(), Bool());
  add(Operator::kLogicalAnd, Bool(), Bool(), Bool());
  add(Operator::kLogicalOr, Bool(), Bool(), Bool());
  // Ordering compares scalars only; two vectors find no entry.
  for (Operator op : {Operator::kLess, Operator::kGreater, Operator::kLessEqual, Operator::kGreaterEqual})
    for (BaseType base : {BaseType::kInt, BaseType::kUint, BaseType::kFloat})
      add(op, Type::Basic(base), Type::Basic(base), Bool());

  // Bitwise operators: integer scalars and vectors of one type.
  for (const Type &t : Integers()) add(Operator::kBitNot, t, Void(), t);
  for (Operator op : {Operator::kBitAnd, Operator::kBitOr, Operator::kBitXor, Operator::kLeftShift,
                      Operator::kRightShift, Operator::kAndAssign, Operator::kOrAssign, Operator::kXorAssign,
                      Operator::kLeftShiftAssign, Operator::kRightShiftAssign})
    for (const Type &t : Integers()) add(op, t, t, t);
  // Besides same-type pairs, an integer vector may take a scalar of its own base on the right;
  // there is no scalar-on-the-left form.
  for (Operator op : {Operator::kModulo, Operator::kModuloAssign}) {
    for (const Type &t : Integers()) add(op, t, t, t);
    for (const Type &t : Integers())
      if (t.size > 1) add(op, t, Scalar(t), t);
  }

  for (const Type &t : Numeric())
    if (t.base != BaseType::kUint) add(Operator::kMinus, t, Void(), t);
  for (int i = 1; i <= 4; ++i) add(Operator::kPlus, BasicTypeAt(i), Void(), BasicTypeAt(i));
  for (Operator op :
       {Operator::kPreIncrement, Operator::kPreDecrement, Operator::kPostIncrement, Operator::kPostDecrement})
    for (const Type &t : Numeric()) add(op, t, Void(), t);

  // Arithmetic: same type, or a vector or matrix with a scalar of its kind.
  for (Operator op : {Operator::kAdd, Operator::kSubtract, Operator::kMultiply, Operator::kDivide}) {
    for (const Type &t : Numeric()) add(op, t, t, t);
    for (const Type &t : NonScalars()) add(op, t, Scalar(t), t);
    // A scalar may stand left of a vector or matrix, except a scalar divided by a matrix.
    for (const Type &t : NonScalars())
      if (!(op == Operator::kDivide && t.matrix)) add(op, Scalar(t), t, t);
  }
  // Row vectors times matrices.
  for (int n = 2; n <= 4; ++n)
    add(Operator::kMultiply, RowOf(Type::Basic(BaseType::kFloat, n, true)), Type::Basic(BaseType::kFloat, n, true),
        Type::Basic(BaseType::kFloat, n));
  // No scalar-on-the-left form here, since the left operand receives the result.
  for (Operator op :
       {Operator::kAddAssign, Operator::kSubtractAssign, Operator::kDivideAssign, Operator::kMultiplyAssign}) {
    for (const Type &t : Numeric()) add(op, t, t, t);
    for (const Type &t : NonScalars()) add(op, t, Scalar(t), t);
  }
  for (int n = 2; n <= 4; ++n)
    add(Operator::kMultiplyAssign, Type::Basic(BaseType::kFloat, n), Type::Basic(BaseType::kFloat, n, true),
        Type::Basic(BaseType::kFloat, n));

  // A vector indexed by an int or uint scalar yields its scalar, and a matrix yields its RowOf
  // vector.
  for (const Type &t : NonScalars())
    for (BaseType index : {BaseType::kInt, BaseType::kUint})
      add(Operator::kIndex, t, Type::Basic(index), t.matrix ? RowOf(t) : Scalar(t));
  return table;
}

}  // namespace

const std::vector<OperatorEntry> &OperatorTable() {
  static const std::vector<OperatorEntry> table = Build();
  return table;
}

const OperatorEntry *FindOperator(Operator op, const Type &left, const Type &right) {
  // Entries grouped per operator, looked up by a linear scan of the group.
  static const auto groups = [] {
    // One bucket per Operator value; the pointers stay valid because the static table is never
    // changed after Build.
    std::array<std::vector<const OperatorEntry *>, size_t(Operator::kCount)> g;
    for (const auto &entry : OperatorTable()) g[size_t(entry.op)].push_back(&entry);
    return g;
  }();
  // The first match wins, so a duplicate added later in Build would never be found.
  for (const OperatorEntry *entry : groups[size_t(op)])
    if (entry->left == left && entry->right == right) return entry;
  return nullptr;
}

}  // namespace ShaderTool
