#!/usr/bin/env python3
"""Writes the byte-built seeds of the reader fuzzers: TGA headers that state a gigabyte of pixels
(uncompressed with no pixels or with one row of them, and run-length encoded), a file short by more than a row
and one short by less; WAV formats whose block alignment or byte rate does not fit its field, and
the largest that fit; image lists that name themselves, fan out past the bound of opens, or chain
ten deep (the lists they name are placed by ifl_fuzz.cpp).

Usage: python3 make_reader_seeds.py (from this directory)
"""
import struct


def tga(image_type, width, height, depth, pixels=b''):
    return struct.pack('<BBB5sHHHHBB', 0, 0, image_type, b'', 0, 0, width, height, depth, 0) + pixels


def wav(channels, bits, rate):
    align = channels * bits // 8
    fmt = struct.pack('<HHIIHH', 1, channels, rate, (rate * align) & 0xFFFFFFFF, align & 0xFFFF, bits)
    data = bytes(range(40))
    chunks = b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks


seeds = {
    'tga/huge_header.tga': tga(2, 16384, 16384, 32),
    'tga/huge_one_row.tga': tga(2, 1024, 65535, 32, b'\x7f' * 1024 * 4),
    'tga/huge_rle.tga': tga(10, 16384, 16384, 32, b'\xff\x01\x02\x03\x04'),
    'tga/short_by_rows.tga': tga(2, 4, 4, 24, bytes(range(20))),
    'tga/short_last_row.tga': tga(2, 4, 4, 24, bytes(range(40))),
    'wav/block_too_wide.wav': wav(65535, 64, 268435455),
    'wav/byte_rate_too_high.wav': wav(2, 16, 1 << 30),
    'wav/largest_block.wav': wav(65535, 8, 65537),
    'ifl/self_one.ifl': b'input.ifl\n',
    'ifl/self_ten.ifl': b'input.ifl\n' * 10,
    'ifl/fan.ifl': b'fan64.ifl\n' * 2,
    'ifl/chain.ifl': b'chain1.ifl\n',
}
for name, data in seeds.items():
    with open(name, 'wb') as f:
        f.write(data)
