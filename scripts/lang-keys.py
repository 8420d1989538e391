#!/usr/bin/env python3
"""Lists the ResText(res, "ClassId", "Key", "default") calls of source files as
ClassId<TAB>Key<TAB>default (escaped as lang/*.tsv writes texts), and checks tsv files:
four columns, no (ClassId, ResID) twice, the placeholders of English equal to
Simplified's, and every key of the given sources present with the code's default.

  lang-keys.py scan FILE...             print the keys used by the sources
  lang-keys.py check TSV... -- FILE...  check the tables against the sources
"""
import re
import sys

CALL = re.compile(r'ResText\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*'
                  r'((?:"(?:[^"\\]|\\.)*"\s*)+)\)', re.S)
LIT = re.compile(r'"((?:[^"\\]|\\.)*)"')
PRINTF = re.compile(r'%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?[hlLqjzt]*[diouxXeEfgGcsp%]')
QT_ARG = re.compile(r'%\d+')
BRACKET = re.compile(r'\[[^\]]*\]')


def c_unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '\\' and i + 1 < len(s):
            out.append({'n': '\n', 't': '\t', '\\': '\\', '"': '"'}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)


def tsv_escape(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')


def scan(files):
    keys = []
    for f in files:
        text = open(f, encoding='utf-8').read()
        for m in CALL.finditer(text):
            default = ''.join(c_unescape(x) for x in LIT.findall(m.group(3)))
            keys.append((m.group(1) or '-', m.group(2), default, f))
    return keys


def placeholders(s):
    return (PRINTF.findall(s), sorted(QT_ARG.findall(s)), sorted(BRACKET.findall(s)))


def check(tsvs, files):
    errors, table = [], {}
    for t in tsvs:
        for n, line in enumerate(open(t, encoding='utf-8').read().split('\n'), 1):
            if not line.strip() or line.startswith('#'):
                continue
            cols = line.split('\t')
            where = f'{t}:{n}'
            if len(cols) != 4 or not all(cols):
                errors.append(f'{where}: want 4 non-empty columns')
                continue
            key = (cols[0].lower(), cols[1].lower())
            if key in table:
                errors.append(f'{where}: {cols[0]}/{cols[1]} again (first at {table[key][2]})')
            table[key] = (cols[2], cols[3], where)
            if placeholders(cols[2]) != placeholders(cols[3]):
                errors.append(f'{where}: placeholders differ: {cols[2]!r} / {cols[3]!r}')
            if re.search('[\u3400-\u9fff\uff00-\uffef\u3000-\u303f]', cols[3]):
                errors.append(f'{where}: English has CJK: {cols[3]!r}')
    for cls, key, default, f in scan(files):
        hit = table.get((cls.lower(), key.lower()))
        if not hit:
            errors.append(f'{f}: {cls}/{key} has no line')
        elif hit[0] != tsv_escape(default):
            errors.append(f'{f}: {cls}/{key}: code says {tsv_escape(default)!r}, table {hit[0]!r}')
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    if len(sys.argv) > 2 and sys.argv[1] == 'scan':
        for cls, key, default, _ in scan(sys.argv[2:]):
            print(f'{cls}\t{key}\t{tsv_escape(default)}')
    elif len(sys.argv) > 2 and sys.argv[1] == 'check' and '--' in sys.argv:
        i = sys.argv.index('--')
        sys.exit(check(sys.argv[2:i], sys.argv[i + 1:]))
    else:
        print(__doc__)
        sys.exit(2)
