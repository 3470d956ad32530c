#!/usr/bin/env python3
"""make_seeds.py <folder>: writes the seed bodies of fuzz_inflate (gzip, zlib, two gzip
members, an empty member, a truncated body) into <folder>."""
import gzip
import os
import sys
import zlib

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
text = b'<?xml version="1.0"?><GetItemResponse><Ack>Success</Ack></GetItemResponse>' * 8
seeds = {
    "gzip": gzip.compress(text),
    "zlib": zlib.compress(text),
    "members": gzip.compress(b"first ") + gzip.compress(b"second"),
    "empty": gzip.compress(b""),
    "truncated": gzip.compress(text)[:-9],
}
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
