#!/usr/bin/env python3
"""Writes a libFuzzer dictionary for one fuzz target.

  fuzz_dictionary.py OUT --target NAME
  fuzz_dictionary.py OUT [--part FILE.dict]... [--names SOURCE]... [--macro SOURCE]...

--target takes the target's parts from fuzz/dictionaries.txt.
--part copies a hand-written dictionary; --names takes every short string
literal without blanks from a C++ source (keywords, directive names, array
ids, attribute and semantic names, error-free spellings); --macro takes the
entries of the X-macro lists in a header. Reading the front end's own
sources at build time keeps the dictionary in step with the language.
"""
import os
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MACRO_ENTRY = re.compile(r'\bX\((\w+)\)')
SIMPLE_ESCAPES = {'n': 10, 't': 9, 'r': 13, '0': 0, '\\': 92, '"': 34, "'": 39, '?': 63}


def decode(text):
    """The bytes of a C string literal's body, or None for one we skip."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        e = text[i + 1]
        if e == 'x':
            digits = re.match(r'[0-9a-fA-F]+', text[i + 2:]).group(0)
            out.append(int(digits, 16) & 0xFF)
            i += 2 + len(digits)
        elif e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        else:
            return None
    return bytes(out)


def wanted(token):
    # Messages have blanks or end in a period; format strings have '%';
    # include paths end in ".h".
    if not token or len(token) > 48:
        return False
    # The tokenizer's own kind names ("ZTSL_FLOAT", "PP_DEFINE") are
    # spelled by no source.
    if re.fullmatch(rb'(ZTSL|PP)_[A-Z0-9_]+', token):
        return False
    if any(b in b' \t%' for b in token) or token.endswith(b'.') or token.endswith((b'.h', b'.hpp')):
        return False
    return True


def encode(token):
    out = []
    for b in token:
        if 32 <= b < 127 and b not in (34, 92):
            out.append(chr(b))
        else:
            out.append('\\x%02x' % b)
    return '"' + ''.join(out) + '"'


def target_arguments(name):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, 'fuzz', 'dictionaries.txt'), encoding='utf-8') as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith('#') or fields[0] != name:
                continue
            args = []
            for part in fields[1:]:
                kind, _, value = part.partition(':')
                if kind == 'part':
                    args += ['--part', os.path.join(root, 'fuzz', 'dictionaries', value + '.dict')]
                else:
                    args += ['--' + kind, os.path.join(root, 'src', value)]
            return args
    sys.exit('fuzz/dictionaries.txt has no line for ' + name)


def main(argv):
    out_path = argv[1]
    lines = []
    seen = set()

    def add(token):
        if token not in seen:
            seen.add(token)
            lines.append(encode(token))

    args = argv[2:]
    if args[:1] == ['--target']:
        args = target_arguments(args[1])
    for kind, path in zip(args[0::2], args[1::2]):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        if kind == '--part':
            lines.append('# ' + path.rsplit('/', 1)[-1])
            lines.extend(line for line in text.splitlines() if line.strip() and not line.startswith('#'))
            seen.update(decode(m.group(1)) for m in LITERAL.finditer(text))
            continue
        lines.append('# names from ' + path.rsplit('/', 1)[-1])
        if kind == '--macro':
            for m in MACRO_ENTRY.finditer(text):
                add(m.group(1).encode())
        elif kind == '--names':
            # Comments carry prose, not vocabulary.
            code = re.sub(r'//[^\n]*', '', text)
            for m in LITERAL.finditer(code):
                token = decode(m.group(1))
                if token is not None and wanted(token):
                    add(token)
        else:
            sys.exit('unknown option ' + kind)
    with open(out_path, 'w', encoding='ascii') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(sys.argv)
