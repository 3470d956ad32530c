#!/usr/bin/env python3
"""make_seeds.py <corpus folder> <seed folder>: copies the JSON answers of the corpus folder into
the seed folder, and writes a UTF-16LE copy (after the FF FE mark) of the first of them."""
import os
import sys

corpus, seeds = sys.argv[1], sys.argv[2]
os.makedirs(seeds, exist_ok=True)
files = sorted(f for f in os.listdir(corpus) if f.endswith(".json")) if os.path.isdir(corpus) else []
for name in files:
    with open(os.path.join(corpus, name), "rb") as f:
        data = f.read()
    with open(os.path.join(seeds, name), "wb") as f:
        f.write(data)
if files:
    with open(os.path.join(corpus, files[0]), "rb") as f:
        text = f.read().decode("utf-8")
    with open(os.path.join(seeds, "utf16le-" + files[0]), "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
print(f"{len(files)} seed answers of the corpus in {seeds}")
