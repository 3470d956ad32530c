#!/usr/bin/env python3
"""Writes small seed archives for fuzz_zip into the folder given: the layouts the reader meets."""
import os
import struct
import sys
import zlib

DOS_TIME = 0x5A8B6C21


def deflate(data):
    c = zlib.compressobj(1, zlib.DEFLATED, -15, 9)
    return c.compress(data) + c.flush()


def archive(entries, prefix=b"", central=True, comment=b""):
    """entries: dicts with name, content, and optionally method, extra, descriptor, data."""
    out = bytearray(prefix)
    records = []
    for e in entries:
        content = e.get("content", b"")
        method = e.get("method", 8)
        data = e.get("data", deflate(content) if method == 8 else content)
        crc = zlib.crc32(content) & 0xFFFFFFFF
        extra = e.get("extra", b"")
        descriptor = e.get("descriptor", False)
        flags = 8 if descriptor else 0
        offset = len(out)
        sizes = (0, 0, 0) if descriptor else (crc, len(data), len(content))
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flags, method, DOS_TIME, *sizes,
                           len(e["name"]), len(extra))
        out += e["name"] + extra + data
        if descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(data), len(content))
        records.append((e, flags, method, crc, len(data), len(content), extra, offset))
    if not central:
        return bytes(out)
    start = len(out)
    for e, flags, method, crc, csize, usize, extra, offset in records:
        out += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, flags, method, DOS_TIME, crc, csize,
                           usize, len(e["name"]), len(extra), len(comment), 0, 0, 0x20, offset)
        out += e["name"] + extra + comment
    size = len(out) - start
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), size, start, 0)
    return bytes(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    text = b"".join(b"line %d of the seed\n" % i for i in range(40))
    seeds = {
        "abc.zip": archive([{"name": b"abc.txt", "content": b"abc"}]),
        "empty.zip": archive([]),
        "two.zip": archive([{"name": b"dir/one.txt", "content": text, "extra": b"UT\x05\x00\x01\x21\x6c\x8b\x5a"},
                            {"name": b"dir/one.txt", "content": b"duplicate name"}], comment=b"note"),
        "stored.zip": archive([{"name": b"s.bin", "content": bytes(range(64)), "method": 0},
                               {"name": b"dir/", "content": b"", "method": 0}]),
        "descriptor.zip": archive([{"name": b"d.txt", "content": text, "descriptor": True},
                                   {"name": b"plain", "content": b"after"}]),
        "zero_size.zip": archive([{"name": b"none", "content": b"", "data": b""},
                                  {"name": b"next", "content": b"next one"}]),
        "junk_prefix.zip": archive([{"name": b"j", "content": b"behind junk"}], prefix=b"JUNK"),
        "no_central.zip": archive([{"name": b"n", "content": text}], central=False),
        "zeros.zip": archive([{"name": b"z", "content": bytes(20000)}]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
