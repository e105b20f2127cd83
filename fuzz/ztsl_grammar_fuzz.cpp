// The ZTSL front end on programs that always parse: the input bytes drive a
// generator that writes structs, globals, prototypes and functions from the
// grammar's productions, so the semantic checks (redefinitions, refused
// declarations used later, recursion, overloads, conversions, l-values,
// returns) see nearly every input instead of the parser stopping it. Names
// come from a small pool shared with the built-ins, so declarations collide
// with each other and with what the language predefines.
//
// Set ZTSL_GRAMMAR_PRINT=1 to print each generated program and its log (for
// reading a reproducer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shadertool/front_end.h"
#include "shadertool/shader_targets.h"
#include "shadertool/syntax_tree.h"
#include "shadertool/translation_log.h"
#include "shadertool_fuzz_support.h"

namespace {

// Hands out the fuzzer's bytes as choices; zeros once they run out, which
// always picks the shortest production, so generation ends.
class Choices {
 public:
  Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  unsigned Pick(unsigned count) { return count ? Byte() % count : 0; }
  // One time in `in`; never once the bytes run out.
  bool Chance(unsigned in) { return in > 1 && Pick(in) == in - 1; }
  bool Exhausted() const { return position_ >= size_; }

 private:
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : (position_++, 0); }
  const uint8_t *data_;
  size_t size_;
  size_t position_ = 0;
};

template <size_t N>
const char *PickFrom(Choices &c, const char *const (&names)[N]) {
  return names[c.Pick(N)];
}

const char *const kTypes[] = {"float", "float2", "float3", "float4", "int",      "int2",     "int4",
                              "uint",  "uint2",  "bool",   "void",   "float2x2", "float4x4", "float3x3"};
const char *const kFunctionNames[] = {"f", "g", "main", "max", "dot", "S", "input", "h", "sampleTexture", "lerp"};
const char *const kVariableNames[] = {"a", "b", "v", "f", "S", "output", "texture", "i", "sin", "main"};
const char *const kStructNames[] = {"S", "T", "f", "sin", "float5"};
const char *const kMembers[] = {"x", "xy", "xyz", "xyzw", "rgba", "zz", "color", "position", "a", "m", "diffuse"};
const char *const kRoots[] = {"input", "output", "constants", "texture", "a", "b", "v", "i", "s"};
const char *const kBinary[] = {
    "+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||", "&", "|", "^", "<<", ">>"};
const char *const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", "&=", "|="};
const char *const kUnary[] = {"-", "!", "~", "++", "--", "+"};
const char *const kLiterals[] = {"0",  "1",           "1.0",  "0.5",        "2u",         "true", "false",
                                 "-1", "4294967295u", "1e39", "2147483648", "0x7fffffff", "3"};
const char *const kArraySizes[] = {"", "1", "3", "4", "65"};
const char *const kBadArraySizes[] = {"0", "2147483648", "4294967296u"};
const char *const kJumps[] = {"break", "continue", "discard"};
const char *const kOutputs[] = {"color", "position", "glow", "texture_coordinate"};
const char *const kCallees[] = {"f",     "g",      "h",         "main",          "max",
                                "dot",   "float4", "float2",    "int",           "S",
                                "lerp",  "clamp",  "normalize", "sampleTexture", "loadIndices",
                                "trace", "float",  "T",         "uint",          "floatBitsToUint"};

class Generator {
 public:
  explicit Generator(Choices &c) : c_(c) {}

  std::string Program() {
    // At most a dozen external declarations, with a definition of main in
    // any position (or, now and then, none).
    const unsigned count = 1 + c_.Pick(12);
    const bool with_main = !c_.Chance(10);
    const unsigned main_at = c_.Pick(count + 1);
    for (unsigned i = 0; i < count && !c_.Exhausted(); ++i) {
      if (with_main && i == main_at) MainDefinition();
      External();
    }
    if (with_main && main_at >= count) MainDefinition();
    return out_;
  }

 private:
  void External() {
    switch (c_.Pick(6)) {
      case 0: Struct(); break;
      case 1:
        Declaration();
        out_ += ";\n";
        break;
      case 2:
        FunctionHeader();
        out_ += ";\n";
        break;
      default:
        FunctionHeader();
        Block(0);
        out_ += "\n";
        break;
    }
  }

  void MainDefinition() {
    out_ += c_.Chance(8) ? "float4 main()" : "void main()";
    Block(0);
    out_ += "\n";
  }

  void Struct() {
    // Mostly a new name: a struct name is a type from then on, so declaring
    // it again does not parse.
    const char *name = PickFrom(c_, kStructNames);
    for (const std::string &taken : structs_)
      if (taken == name && !c_.Chance(8)) return;
    out_ += "struct ";
    out_ += name;
    out_ += " {";
    for (unsigned n = 1 + c_.Pick(4); n > 0; --n) {
      out_ += " ";
      Type();
      out_ += " ";
      out_ += PickFrom(c_, kMembers);
      out_ += ";";
    }
    out_ += " };\n";
    // From here on the tokenizer reads the name as a type.
    structs_.push_back(name);
  }

  void Type() {
    if (!structs_.empty() && c_.Chance(4)) {
      out_ += structs_[c_.Pick(unsigned(structs_.size()))];
    } else {
      out_ += PickFrom(c_, kTypes);
    }
  }

  // Array sizes are integer literals or nothing; the grammar itself turns
  // away sizes out of range, so those come rarely.
  bool ArraySuffix() {
    if (!c_.Chance(6)) return false;
    out_ += "[";
    out_ += c_.Chance(16) ? PickFrom(c_, kBadArraySizes) : PickFrom(c_, kArraySizes);
    out_ += "]";
    return true;
  }

  void FunctionHeader() {
    Type();
    out_ += " ";
    out_ += PickFrom(c_, kFunctionNames);
    out_ += "(";
    const unsigned count = c_.Pick(4);
    if (count == 3 && c_.Chance(2)) {
      out_ += "void";
    } else {
      for (unsigned i = 0; i < count; ++i) {
        if (i) out_ += ", ";
        if (c_.Chance(5)) out_ += "const ";
        Type();
        if (!c_.Chance(6)) {
          out_ += " ";
          out_ += PickFrom(c_, kVariableNames);
        }
        ArraySuffix();
      }
    }
    out_ += ")";
  }

  void Declaration() {
    if (c_.Chance(4)) out_ += "const ";
    Type();
    for (unsigned n = 1 + c_.Pick(2), first = 1; n > 0; --n, first = 0) {
      out_ += " ";
      out_ += PickFrom(c_, kVariableNames);
      // Only the first name of a list can be an array.
      const bool array = first && ArraySuffix();
      if (c_.Chance(2)) {
        out_ += " = ";
        // An array takes only a (non-empty) list, and only an array takes one.
        if (array) {
          out_ += "{ ";
          for (unsigned k = 1 + c_.Pick(4); k > 0; --k) {
            Expression(2);
            out_ += k > 1 ? ", " : " ";
          }
          out_ += "}";
        } else {
          Expression(3);
        }
      }
      if (n > 1) out_ += ",";
    }
  }

  void Block(int depth) {
    out_ += "\n{\n";
    for (unsigned n = c_.Pick(depth > 2 ? 2 : 6); n > 0 && !c_.Exhausted(); --n) Statement(depth + 1);
    out_ += "}";
  }

  void Statement(int depth) {
    switch (c_.Pick(depth > 3 ? 4 : 13)) {
      case 0: Declaration(); break;
      case 1:
        Postfix(2);
        out_ += " ";
        out_ += PickFrom(c_, kAssign);
        out_ += " ";
        Expression(3);
        break;
      case 2: Expression(3); break;
      case 3:
        out_ += "return";
        if (c_.Chance(2)) {
          out_ += " ";
          Expression(3);
        }
        break;
      case 4:
        out_ += "if (";
        Expression(3);
        out_ += ")";
        Block(depth);
        if (c_.Chance(2)) {
          out_ += " else";
          Block(depth);
        }
        out_ += "\n";
        return;
      case 5:
        out_ += "for (";
        if (c_.Chance(4)) Declaration();
        out_ += "; ";
        if (!c_.Chance(4)) Expression(2);
        out_ += "; ";
        if (!c_.Chance(4)) Expression(2);
        out_ += ")";
        Block(depth);
        out_ += "\n";
        return;
      case 6:
        out_ += "while (";
        Expression(2);
        out_ += ")";
        Block(depth);
        out_ += "\n";
        return;
      case 7:
        out_ += "do";
        Block(depth);
        out_ += " while (";
        Expression(2);
        out_ += ")";
        break;
      case 8: out_ += PickFrom(c_, kJumps); break;
      case 9:
        Block(depth);
        out_ += "\n";
        return;
      case 10:
        out_ += "output.";
        out_ += PickFrom(c_, kOutputs);
        out_ += " = ";
        Expression(3);
        break;
      default: Call(3); break;
    }
    out_ += ";\n";
  }

  void Expression(int depth) {
    if (depth <= 0) {
      Primary();
      return;
    }
    switch (c_.Pick(8)) {
      case 0:
        Expression(depth - 1);
        out_ += " ";
        out_ += PickFrom(c_, kBinary);
        out_ += " ";
        Expression(depth - 1);
        break;
      case 1:
        out_ += PickFrom(c_, kUnary);
        Postfix(depth - 1);
        break;
      case 2:
        Expression(depth - 1);
        out_ += " ? ";
        Expression(depth - 1);
        out_ += " : ";
        Expression(depth - 1);
        break;
      case 3: Call(depth - 1); break;
      case 4:
        out_ += "(";
        Expression(depth - 1);
        out_ += ")";
        break;
      case 5:
        // An assignment is no operand without its parentheses.
        out_ += "(";
        Postfix(depth - 1);
        if (c_.Chance(2)) {
          out_ += "++";
        } else {
          out_ += " = ";
          Expression(depth - 1);
        }
        out_ += ")";
        break;
      default: Postfix(depth - 1); break;
    }
  }

  void Postfix(int depth) {
    const unsigned count = c_.Pick(3);
    // "1.x" would read as the number "1." followed by a name.
    if (count) out_ += "(";
    Primary();
    if (count) out_ += ")";
    for (unsigned n = count; n > 0; --n) {
      if (c_.Chance(3)) {
        out_ += "[";
        Expression(depth > 0 ? depth - 1 : 0);
        out_ += "]";
      } else {
        out_ += ".";
        out_ += PickFrom(c_, kMembers);
      }
    }
  }

  void Primary() {
    if (c_.Chance(2)) {
      out_ += PickFrom(c_, kLiterals);
    } else {
      out_ += PickFrom(c_, kRoots);
    }
  }

  void Call(int depth) {
    out_ += PickFrom(c_, kCallees);
    out_ += "(";
    for (unsigned n = c_.Pick(5), i = 0; i < n; ++i) {
      if (i) out_ += ", ";
      Expression(depth > 0 ? depth - 1 : 0);
    }
    out_ += ")";
  }

  Choices &c_;
  std::string out_;
  std::vector<std::string> structs_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  if (size == 0) return 0;
  static const ShaderTool::ShaderDescription raster = FuzzDescription(false);
  static const ShaderTool::ShaderDescription ray = FuzzDescription(true);
  static ShaderTool::ShaderFrontEnd front_end;
  static const bool print = std::getenv("ZTSL_GRAMMAR_PRINT") != nullptr;
  Choices choices(data + 1, size - 1);
  ShaderTool::ShaderSource source;
  source.type = ShaderTool::ShaderType((data[0] >> 4) % ShaderTool::kShaderTypeCount);
  source.file_name = "shaders/grammar.ztsl";
  source.code = Generator(choices).Program();
  if (print) std::fprintf(stderr, "---\n%s", source.code.c_str());
  EchoReader reader(source.code);
  ShaderTool::FrontEndOptions options;
  options.reader = &reader;
  ShaderTool::TranslationLog log;
  const auto &description = ShaderTool::IsRayTracingType(source.type) ? ray : raster;
  const bool ok = front_end.Check(description, source, 1u << (data[0] % 9), options, log);
  if (print) std::fprintf(stderr, "%s", log.Text().c_str());
  if (ok == log.HasError()) __builtin_trap();
  if (ok && ShaderTool::DumpTree(front_end.Program().Root()).empty()) __builtin_trap();
  return 0;
}
