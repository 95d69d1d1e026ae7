#!/usr/bin/python3
"""Prints a DBF's records as python3-dbf or pgdbf reads them.

One line per record: the deletion mark ("*" or " ") and then each C, N, D
and M field, tab-separated, in the canonical form of xbase_rows.pl (character
values without trailing blanks, numbers as %.15g, dates as YYYYMMDD, empty
values empty, control bytes escaped). pgdbf leaves deleted records out.

Usage: py_rows.py dbf|pgdbf FILE.dbf
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def esc(raw: bytes) -> str:
    out = []
    for b in raw:
        c = chr(b)
        if c == '\\':
            out.append('\\\\')
        elif c == '\t':
            out.append('\\t')
        elif c == '\r':
            out.append('\\r')
        elif c == '\n':
            out.append('\\n')
        elif b < 0x20 or b == 0x7f:
            out.append('\\x%02X' % b)
        else:
            out.append(c)
    return ''.join(out)


def number(v) -> str:
    return '' if v is None else '%.15g' % float(v)


def memo_file(dbf_path: str):
    """The memo file beside the table, whatever the case of its extension."""
    base = os.path.splitext(os.path.basename(dbf_path))[0].lower()
    folder = os.path.dirname(dbf_path) or '.'
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if stem.lower() == base and ext.lower() == '.fpt':
            return os.path.join(folder, name)
    return None


def python_dbf_rows(path: str, out):
    import dbf
    # python3-dbf only finds a lower-case ".fpt"; give it a copy so named.
    with tempfile.TemporaryDirectory() as tmp:
        local = os.path.join(tmp, 'table.dbf')
        shutil.copyfile(path, local)
        memo = memo_file(path)
        if memo:
            shutil.copyfile(memo, os.path.join(tmp, 'table.fpt'))
        table = dbf.Table(local, codepage='cp437')
        table.open(dbf.READ_ONLY)
        kinds = []
        for name in table.field_names:
            kinds.append((name, chr(table.field_info(name)[0])))
        for record in table:
            fields = ['*' if dbf.is_deleted(record) else ' ']
            for name, kind in kinds:
                v = record[name]
                if kind == 'C':
                    fields.append(esc(v.encode('cp437').rstrip(b' ')))
                elif kind in 'NF':
                    fields.append(number(v))
                elif kind == 'D':
                    fields.append('' if not v else v.strftime('%Y%m%d'))
                elif kind == 'M':
                    fields.append(esc((v or '').encode('cp437')))
            out.write('\t'.join(fields).encode('latin-1') + b'\n')
        table.close()


def unescape_copy(text: bytes) -> bytes:
    """PostgreSQL COPY text format to raw bytes."""
    simple = {ord('n'): b'\n', ord('r'): b'\r', ord('t'): b'\t',
              ord('\\'): b'\\', ord('b'): b'\b', ord('f'): b'\f',
              ord('v'): b'\v'}
    out = bytearray()
    i = 0
    while i < len(text):
        b = text[i]
        if b == ord('\\') and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt in simple:
                out += simple[nxt]
                i += 2
                continue
        out.append(b)
        i += 1
    return bytes(out)


def pgdbf_rows(path: str, out):
    cmd = ['pgdbf']
    memo = memo_file(path)
    if memo:
        cmd += ['-m', memo]
    cmd.append(path)
    sql = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    lines = sql.split(b'\n')
    kinds = None
    in_copy = False
    for line in lines:
        if kinds is None and line.startswith(b'CREATE TABLE'):
            columns = line[line.index(b'(') + 1:line.rindex(b')')]
            # "name TYPE" or "name TYPE(w)" or "name TYPE(w, d)", comma-separated.
            kinds = [{b'VARCHAR': 'C', b'NUMERIC': 'N', b'DATE': 'D', b'TEXT': 'M'}.get(t)
                     for t in re.findall(rb'\w+ (\w+)(?:\([^)]*\))?(?:, |$)', columns)]
            continue
        if line.startswith(b'\\COPY'):
            in_copy = True
            continue
        if not in_copy:
            continue
        if line == b'\\.' or line.startswith(b'COMMIT'):
            break
        values = line.split(b'\t')
        if len(values) != len(kinds):
            sys.exit('pgdbf row has %d values for %d columns' % (len(values), len(kinds)))
        fields = [' ']
        for kind, v in zip(kinds, values):
            if kind is None:
                continue
            raw = b'' if v == b'\\N' else unescape_copy(v)
            if kind == 'C':
                fields.append(esc(raw.rstrip(b' ')))
            elif kind == 'N':
                fields.append(number(float(raw)) if raw.strip() else '')
            elif kind == 'D':
                fields.append(raw.decode().replace('-', ''))
            else:
                fields.append(esc(raw))
        out.write('\t'.join(fields).encode('latin-1') + b'\n')


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('dbf', 'pgdbf'):
        sys.exit(__doc__)
    reader = python_dbf_rows if sys.argv[1] == 'dbf' else pgdbf_rows
    reader(sys.argv[2], sys.stdout.buffer)


if __name__ == '__main__':
    main()
