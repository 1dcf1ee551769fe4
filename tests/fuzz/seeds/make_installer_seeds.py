#!/usr/bin/env python3
"""Writes the seeds of the setup program's extraction fuzzer into installer_extract/, with Python's
zipfile: mixed.zip (a directory entry, a stored file in it, a deflated file, an empty file),
link.zip (a symbolic-link entry made on Unix) and climb.zip (an entry named "a/../../x").

Usage: python3 make_installer_seeds.py (from this directory)
"""
import os
import zipfile

os.makedirs('installer_extract', exist_ok=True)
with zipfile.ZipFile('installer_extract/mixed.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('dir/'), b'')
    i = zipfile.ZipInfo('dir/stored.txt')
    i.compress_type = zipfile.ZIP_STORED
    z.writestr(i, b'stored text\n')
    i = zipfile.ZipInfo('deflated.txt')
    i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, b'deflated ' * 40)
    z.writestr('empty', b'')
with zipfile.ZipFile('installer_extract/link.zip', 'w') as z:
    i = zipfile.ZipInfo('x')
    i.create_system = 3
    i.external_attr = 0o120777 << 16
    z.writestr(i, b'../../x')
with zipfile.ZipFile('installer_extract/climb.zip', 'w') as z:
    z.writestr('a/../../x', b'outside')
