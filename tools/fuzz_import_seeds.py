#!/usr/bin/env python3
"""Copies the inputs the tests use into the fuzz corpora.

Shader XML files and their sources, ZTSL texts from the shader tool's unit
tests, XML and CSV texts from the data tests, and the example program's
sounds. Each seed is named after its content, so running this again adds
only what is new. Run from the repository root after adding test inputs.
"""
import glob
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, 'fuzz', 'corpus')
ZTSL_TARGETS = ['ztsl_front_end', 'ztsl_translate', 'ztsl_glslang', 'ztsl_preprocessor']
SHADER_TYPES = {'vertex': 0, 'pixel': 1, 'rchit': 2, 'rgen': 3, 'rmiss': 4}
added = 0


def existing(target):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    digests = set()
    for path in glob.glob(os.path.join(folder, '*')):
        with open(path, 'rb') as f:
            digests.add(hashlib.sha1(f.read()).hexdigest())
    return digests


known = {}


def add(target, data):
    global added
    if target not in known:
        known[target] = existing(target)
    digest = hashlib.sha1(data).hexdigest()
    if digest in known[target]:
        return
    known[target].add(digest)
    with open(os.path.join(CORPUS, target, 'test_' + digest[:12]), 'wb') as f:
        f.write(data)
    added += 1


def c_literal(body):
    return body.encode('utf-8').decode('unicode_escape').encode('latin-1')


def shader_type_of(code):
    if b'trace(' in code or b'dispatch_id' in code:
        return SHADER_TYPES['rgen']
    if b'hit_attribute' in code:
        return SHADER_TYPES['rchit']
    if b'ray_payloads' in code:
        return SHADER_TYPES['rmiss']
    if b'output.position' in code or b'input.position' in code:
        return SHADER_TYPES['vertex']
    return SHADER_TYPES['pixel']


counter = 0


def add_ztsl(code, shader_type=None):
    # The first byte picks the shader type (high nibble) and the target (low
    # nibble, modulo the nine targets); spread the seeds over the targets.
    global counter
    if shader_type is None:
        shader_type = shader_type_of(code)
    counter += 1
    data = bytes([(shader_type << 4) | (counter % 9)]) + code
    for target in ZTSL_TARGETS:
        add(target, data)


for path in sorted(glob.glob(os.path.join(ROOT, 'tests', 'fixtures', 'shaders', '**', '*.xml'), recursive=True)):
    with open(path, 'rb') as f:
        text = f.read()
    add('shader_xml', text)
    add('xml_blocks', text)
    for m in re.finditer(rb'<node type="(\w+)"[^>]*><!\[CDATA\[(.*?)\]\]>', text, re.S):
        add_ztsl(m.group(2), SHADER_TYPES.get(m.group(1).decode()))
for path in sorted(glob.glob(os.path.join(ROOT, 'tests', 'fixtures', 'shaders', '**', '*.ztsl'), recursive=True)):
    with open(path, 'rb') as f:
        add_ztsl(f.read())

RAW = re.compile(r'R"(\w*)\((.*?)\)\1"', re.S)
PIXEL_CALL = re.compile(r'Pixel\(((?:\s*"(?:[^"\\\n]|\\.)*")+)\)')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
for path in sorted(glob.glob(os.path.join(ROOT, 'tests', 'unit', 'shadertool', '*.cpp'))):
    with open(path, encoding='utf-8') as f:
        source = f.read()
    for m in RAW.finditer(source):
        text = m.group(2).encode()
        if b'<root' in text or b'<?xml' in text:
            add('shader_xml', text)
        elif b'main' in text or b'#' in text:
            add_ztsl(text)
    for m in PIXEL_CALL.finditer(source):
        body = b''.join(c_literal(x) for x in LITERAL.findall(m.group(1)))
        add_ztsl(b'void main()\n{\n' + body + b'\n  output.color = float4(0.0, 0.0, 0.0, 1.0);\n}\n', 1)
    # Whole programs written as concatenated literals.
    for m in re.finditer(r'((?:"(?:[^"\\\n]|\\.)*"\s*){2,})', source):
        body = b''.join(c_literal(x) for x in LITERAL.findall(m.group(1)))
        if b'main(' in body and b'{' in body:
            add_ztsl(body)

for path in sorted(glob.glob(os.path.join(ROOT, 'tests', 'unit', 'data', '*.cpp'))):
    with open(path, encoding='utf-8') as f:
        source = f.read()
    texts = [m.group(2).encode() for m in RAW.finditer(source)]
    texts += [b''.join(c_literal(x) for x in LITERAL.findall(m.group(1)))
              for m in re.finditer(r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)', source)]
    for text in texts:
        if b'<' in text and (b'<root' in text or b'<array' in text or b'<?xml' in text):
            add('database_memory', text)
            add('xml_blocks', text)
        elif path.endswith('csv_test.cpp') and b',' in text:
            add('csv_loader', text)

for path in sorted(glob.glob(os.path.join(ROOT, 'examples', '**', '*.wav'), recursive=True)):
    with open(path, 'rb') as f:
        add('wav_reader', f.read())
for path in sorted(glob.glob(os.path.join(ROOT, 'examples', '**', '*.ogg'), recursive=True)):
    with open(path, 'rb') as f:
        add('ogg_reader', f.read())

print('%d seeds added' % added, file=sys.stderr)
